#pragma once
// How the overlay and title records refuse a value: a kind and the user's text.

#include <expected>
#include <string>
#include <utility>

#include "zorva/base/error.h"

namespace zorva::slideshow {

inline std::unexpected<base::ErrorCause> failure(base::ErrorKind kind, std::string message) {
    return std::unexpected(base::ErrorCause{kind, std::move(message)});
}

}  // namespace zorva::slideshow
