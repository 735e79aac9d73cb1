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

// ASCII white space: the only Unicode white space among ASCII characters.
inline bool ascii_white(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

std::string_view trim_white_ends(std::string_view s);

// The text without Unicode white space at either end. Bytes that are not
// well-formed UTF-8 count as non-white.
inline std::string_view trim_white(std::string_view s) {
    // Most texts start and end with an ASCII character that is not white.
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && !ascii_white(c); };
    if (s.empty() || (plain(s.front()) && plain(s.back()))) return s;
    return trim_white_ends(s);
}

// The runs of characters between Unicode white space, in order.
std::vector<std::string_view> split_white(std::string_view s);

}  // namespace zorva::catalog::detail
