#pragma once
// Where a text stops being well-formed UTF-8, for messages that name the place.

#include <cstddef>
#include <optional>
#include <string_view>

namespace zorva::base {

// The offset of the first byte that is not part of a well-formed sequence, or none.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

}  // namespace zorva::base
