/*
 * Repairs text to valid UTF-8 and trims white space from its end by decoding backwards, one code
 * point at a time.
 */
#include "utf8.h"

#include <cstdint>

#include "zorva/base/unicode.h"

namespace zorva::tiff::detail {

namespace {

// Decodes the last code point of valid UTF-8 ending at `end`; returns its start.
std::size_t last_code_point(const std::string& s, std::size_t end, char32_t& c) {
    // Needs end > 0 and valid UTF-8, since the length comes from the distance walked back over
    // continuation bytes. E3 80 80 gives n = 3 and c = 3, then 0xC0, then 0x3000.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) --start;
    const auto b0 = static_cast<std::uint8_t>(s[start]);
    const std::size_t n = end - start;
    c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<std::uint8_t>(s[start + k]) & 0x3F);
    return start;
}

}  // namespace

std::string utf8_lossy(std::string_view s) { return base::to_valid_utf8(s); }

std::string trim_end_white_space(std::string text) {
    std::size_t end = text.size();
    while (end > 0) {
        char32_t c = 0;
        const std::size_t start = last_code_point(text, end, c);
        if (!base::is_white_space(c)) break;
        end = start;
    }
    text.resize(end);
    return text;
}

}  // namespace zorva::tiff::detail
