#pragma once
// The form in which file names are compared: each character replaced by its own
// lower-case mapping, with no context (a capital sigma always becomes the medial form).
// UTF-8 keeps code point order byte for byte.

#include <string>
#include <string_view>

namespace zorva::catalog::query::detail {

std::string lowered_by_character(std::string_view s);

}  // namespace zorva::catalog::query::detail
