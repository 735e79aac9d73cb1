// Shared by the encoders' entry points.
#pragma once

#include <cstddef>
#include <string_view>

#include "zorva/codecs/error.h"

namespace zorva::codecs::encode::detail {

// What an exception escaping the encode of a width x height picture into `format` (e.g.
// "JPEG") becomes: a failed allocation is "not enough memory".
Error encode_failure(std::string_view format, std::size_t width, std::size_t height, base::ErrorKind kind,
                     std::string_view what);

}  // namespace zorva::codecs::encode::detail
