/*
 * Trims text and turns it into numbers for the reader of lens documents. Trimming decodes UTF-8
 * from both ends and returns a view into its argument, so nothing is copied and the caller's text
 * must stay alive. Number parsing trims first and then demands that the whole remainder is used.
 */
#include "text.h"

#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>

#include "zorva/base/unicode.h"

namespace zorva::lensdb::text {

namespace {

// U+0009…U+000D and U+0020 are the ASCII white space; most texts start and end in ASCII.
bool white(UChar32 c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return base::is_white_space(static_cast<char32_t>(c));
}

}  // namespace

std::string_view trim(std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    std::int32_t begin = 0;
    while (begin < n) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(p, next, n, c);
        // U8_NEXT gives a negative value for an ill-formed sequence, which counts as text and
        // stops the trimming.
        if (c < 0 || !white(c)) break;
        begin = next;
    }
    std::int32_t end = n;
    while (end > begin) {
        std::int32_t prev = end;
        UChar32 c;
        // `begin` is the lower limit, so the backward scan cannot cross what the first loop
        // removed. Text of white space alone ends the first loop at n and gives an empty view.
        U8_PREV(p, begin, prev, c);
        if (c < 0 || !white(c)) break;
        end = prev;
    }
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::optional<double> number(std::string_view s) {
    s = trim(s);
    // from_chars takes a minus sign but no plus sign.
    if (s.starts_with('+') && !s.substr(1).starts_with('-')) s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Leftover characters refuse the text: "50mm" stops after "50" and gives none. Overflow is
    // reported through ec.
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace zorva::lensdb::text
