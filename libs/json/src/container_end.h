#pragma once
// Where an object or array of a JSON text ends, found 64 bytes at a time: the bytes'
// quotes, backslashes and brackets as bit masks, the escaped quotes and the strings'
// insides taken out of them by bit arithmetic, and only the brackets left counted. Nothing
// is checked; a backslash is taken as an escape wherever it stands.

#include <cstddef>
#include <string_view>

namespace zorva::json::detail {

// The place just after the bracket that closes the object or array whose opening bracket
// stands at `at`; none (npos) when the text ends first.
std::size_t container_end(std::string_view text, std::size_t at);

}  // namespace zorva::json::detail
