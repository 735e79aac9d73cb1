#pragma once
// Byte-level helpers for UTF-8 texts: character boundaries and white-space trimming.

#include <cstddef>
#include <string_view>
#include <vector>

namespace zorva::catalog::detail {

// True when `pos` starts a character or is the end of the text.
inline bool on_boundary(std::string_view s, std::size_t pos) {
    if (pos > s.size()) return false;
    return pos == s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80;
}

// The text without Unicode white space at either end. Bytes that are not
// well-formed UTF-8 count as non-white.
std::string_view trim_white(std::string_view s);

// The runs of characters between Unicode white space, in order.
std::vector<std::string_view> split_white(std::string_view s);

}  // namespace zorva::catalog::detail
