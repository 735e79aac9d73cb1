#include "utf8_scan.h"

#include "zorva/base/unicode.h"

namespace zorva::catalog::detail {
namespace {

// The code point of the well-formed sequence s[pos, end), or an impossible value.
char32_t decode(std::string_view s, std::size_t pos, std::size_t end) {
    if (!base::is_valid_utf8(s.substr(pos, end - pos))) return 0xFFFFFFFF;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t n = end - pos;
    if (n == 1) return b(pos);
    char32_t c = b(pos) & (0xFF >> (n + 1));
    for (std::size_t i = pos + 1; i < end; ++i) c = (c << 6) | (b(i) & 0x3F);
    return c;
}

std::size_t next_boundary(std::string_view s, std::size_t pos) {
    std::size_t end = pos + 1;
    while (end < s.size() && !on_boundary(s, end)) ++end;
    return end;
}

// Whether the character s[pos, next) is Unicode white space; ASCII bytes are decided
// without the property table.
bool white_at(std::string_view s, std::size_t pos, std::size_t next) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) return ascii_white(s[pos]);
    return base::is_white_space(decode(s, pos, next));
}

}  // namespace

std::string_view trim_white_ends(std::string_view s) { return base::trim_white(s); }

std::vector<std::string_view> split_white(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t start = 0, pos = 0;
    while (pos < s.size()) {
        const std::size_t next = next_boundary(s, pos);
        if (white_at(s, pos, next)) {
            if (pos > start) words.push_back(s.substr(start, pos - start));
            start = next;
        }
        pos = next;
    }
    if (pos > start) words.push_back(s.substr(start, pos - start));
    return words;
}

}  // namespace zorva::catalog::detail
