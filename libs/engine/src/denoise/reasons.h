#pragma once
// Why the graphics card or the remote server is not used: plain texts shown as they are.

#include <string>

#include "zorva/base/error.h"

namespace zorva::engine::denoise {

inline base::ErrorCause not_used(std::string text) {
    return base::ErrorCause{base::ErrorKind::Unsupported, std::move(text)};
}

}  // namespace zorva::engine::denoise
