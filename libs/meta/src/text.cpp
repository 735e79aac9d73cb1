/*
 * Text helpers for metadata: cleaning up UTF-8, converting UTF-16 and UTF-32 to UTF-8, and
 * trimming. xmp_text first asks wide_text whether the bytes look like a wide encoding and
 * otherwise treats them as UTF-8. Trimming works on whole code points in both directions, built on
 * one strict sequence decoder.
 */
#include "text.h"

#include <optional>

#include "zorva/base/unicode.h"

namespace zorva::meta::detail {

namespace {

// Length of the well-formed sequence at p (1 to 4), or 0 when it is ill-formed; `cp`
// receives its code point.
std::size_t sequence_at(std::string_view s, std::size_t p, char32_t& cp) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(p);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t n = 0;
    // Bounds for the second byte only. They are narrowed below to refuse overlong forms (after E0
    // and F0), surrogates (after ED) and values above 0x10FFFF (after F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (p + i >= s.size()) return 0;
        unsigned char d = b(p + i);
        if (d < (i == 1 ? lo : 0x80) || d > (i == 1 ? hi : 0xBF)) return 0;
        // Each further byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC. On failure
        // cp may hold a partial value, so check the returned length first.
        cp = (cp << 6) | (d & 0x3F);
    }
    return n;
}

// The code point that ends at `end` (exclusive), when the bytes before it form one.
std::optional<std::pair<char32_t, std::size_t>> last_code_point(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
        char32_t cp = 0;
        // The lengths must agree, or the sequence ends before or after `end`: for 'a' followed by
        // a stray 0x80, length 2 finds only the one-byte 'a' and is refused.
        if (sequence_at(s, end - len, cp) == len) return std::pair{cp, len};
    }
    return std::nullopt;
}

}  // namespace

std::string utf8_lossy(std::string_view s) { return base::to_valid_utf8(s); }

std::string utf8_lossy(std::span<const std::uint8_t> bytes) { return utf8_lossy(as_text(bytes)); }

namespace {

enum class Wide { None, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// The encoding of a packet: its byte-order mark, else where the NULs stand around "<".
std::pair<Wide, std::size_t> wide_encoding(std::string_view s) {
    // Past the end this gives 0x100, which equals no byte, so short texts match no pattern by
    // accident.
    const auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0x100u; };
    if (at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF) return {Wide::Utf32Be, 4};
    // Must come before the UTF-16 test, since this mark begins with the same FF FE. The tests
    // around "<" are ordered for the same reason.
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00) return {Wide::Utf32Le, 4};
    if (at(0) == 0xFE && at(1) == 0xFF) return {Wide::Utf16Be, 2};
    if (at(0) == 0xFF && at(1) == 0xFE) return {Wide::Utf16Le, 2};
    if (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0) return {Wide::Utf32Le, 0};
    if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<') return {Wide::Utf32Be, 0};
    if (at(0) == '<' && at(1) == 0) return {Wide::Utf16Le, 0};
    if (at(0) == 0 && at(1) == '<') return {Wide::Utf16Be, 0};
    return {Wide::None, 0};
}

std::string from_wide(std::string_view s, Wide w) {
    const bool be = w == Wide::Utf16Be || w == Wide::Utf32Be;
    const std::size_t unit = w == Wide::Utf16Le || w == Wide::Utf16Be ? 2 : 4;
    const auto read = [&](std::size_t i) {
        char32_t v = 0;
        for (std::size_t k = 0; k < unit; ++k) {
            const auto byte = static_cast<unsigned char>(s[i + (be ? k : unit - 1 - k)]);
            v = (v << 8) | byte;
        }
        return v;
    };
    std::string out;
    out.reserve(s.size() / unit * 3);
    // A cut unit at the end is dropped.
    for (std::size_t i = 0; i + unit <= s.size(); i += unit) {
        char32_t c = read(i);
        if (unit == 2 && c >= 0xD800 && c < 0xDC00 && i + 2 * unit <= s.size()) {
            const char32_t low = read(i + unit);
            if (low >= 0xDC00 && low < 0xE000) {
                // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600. The extra step then passes over the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += unit;
            }
        }
        // Halves without a partner, and UTF-32 values outside Unicode, become the replacement
        // character.
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
        base::append_utf8(out, c);
    }
    return out;
}

}  // namespace

// None means that no wide encoding was recognized, not that the text is bad. A byte-order mark is
// left out of the result.
std::optional<std::string> wide_text(std::string_view s) {
    const auto [wide, mark] = wide_encoding(s);
    if (wide == Wide::None) return std::nullopt;
    return from_wide(s.substr(mark), wide);
}

std::string xmp_text(std::string_view s) {
    auto wide = wide_text(s);
    return wide ? std::move(*wide) : utf8_lossy(s);
}

std::string xmp_text(std::span<const std::uint8_t> bytes) { return xmp_text(as_text(bytes)); }

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        char32_t cp = 0;
        std::size_t n = sequence_at(s, begin, cp);
        // Ill-formed bytes count as content and stop the trimming, so they stay in the result.
        if (n == 0 || !base::is_white_space(cp)) break;
        begin += n;
    }
    std::size_t end = s.size();
    // Stops at begin, so a text of white space alone gives an empty view.
    while (end > begin) {
        auto last = last_code_point(s, end);
        if (!last || !base::is_white_space(last->first)) break;
        end -= last->second;
    }
    return s.substr(begin, end - begin);
}

std::string_view trim_nul_end(std::string_view s) {
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    return s;
}

}  // namespace zorva::meta::detail
