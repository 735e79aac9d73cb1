// The escapes of a "file:" URL.
#include <array>

#include "quarn/docpath/docpath.h"
#include "text.h"

namespace quarn::docpath {
namespace {

// What the WHATWG's Windows-1252 decoder gives for 0x80 to 0x9F; other bytes keep their value.
constexpr std::array<char16_t, 32> WINDOWS_1252_80_9F = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Both digits must lie inside the text, so a "%" with fewer than two characters after it is no
// escape and stays as written.
bool escape_at(std::string_view text, std::size_t i) noexcept {
    return i + 2 < text.size() && text[i] == '%' && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!escape_at(text, i)) {
            out += text[i++];
            continue;
        }
        // Adjacent escapes are gathered and judged as one run, because a character may span
        // several: "%C3%A9" is one "é", while each byte alone would fail the check and be read as
        // Windows-1252.
        std::string run;
        while (escape_at(text, i)) {
            run += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 3;
        }
        if (text::is_valid_utf8(run)) {
            out += run;
            continue;
        }
        // One bad byte sends the whole run here: "%C3%A9%E9" gives "Ã©é". 0x80 becomes U+20AC
        // through the table, 0xE9 becomes U+00E9 directly.
        for (const char b : run) {
            const auto byte = static_cast<unsigned char>(b);
            text::append_utf8(out, byte >= 0x80 && byte <= 0x9F ? WINDOWS_1252_80_9F[byte - 0x80] : char32_t{byte});
        }
    }
    return out;
}

}  // namespace quarn::docpath
