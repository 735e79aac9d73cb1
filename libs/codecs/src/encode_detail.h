// Shared by the encoders' entry points.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/codecs/error.h"

namespace zorva::codecs::encode::detail {

// What an exception escaping the encode of a width x height picture into `format` (e.g.
// "JPEG") becomes: a failed allocation is "not enough memory".
Error encode_failure(std::string_view format, std::size_t width, std::size_t height, base::ErrorKind kind,
                     std::string_view what);

// What an encoder returns when it refuses a picture or its library fails.
inline std::unexpected<Error> failure(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid) {
    return std::unexpected(Error::encode(std::move(message), kind));
}

}  // namespace zorva::codecs::encode::detail
