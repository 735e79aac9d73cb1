// Word handling for camera make and model texts: words split at Unicode whitespace, full
// Unicode upper-casing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::raw::words {

// The non-empty words of a text.
std::vector<std::string_view> split(std::string_view text);

// The text without leading and trailing whitespace.
std::string_view trim(std::string_view text);

// Where the first whitespace character starts and its length in bytes; none when there is none.
struct Space {
    std::size_t at;
    std::size_t length;
};
std::optional<Space> first_space(std::string_view text);

// Full, language-independent upper-case mapping.
std::string upper(std::string_view text);

}  // namespace zorva::raw::words
