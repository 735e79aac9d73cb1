/*
 * Splits, trims and upper-cases UTF-8 text. The scanning functions walk byte offsets through one
 * decoder, which reports each character's length, so cuts fall between characters. The views
 * returned by split and trim point into the caller's text, which must outlive them.
 */
#include "camera_words.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "zorva/base/unicode.h"

namespace zorva::raw::words {

namespace {

struct Char {
    bool space;
    std::size_t length;  // bytes; an ill-formed sequence counts as its maximal subpart
};

// U8_NEXT moves pos past the sequence and gives a negative c for ill-formed bytes, which therefore
// count as non-space and stay in the word. i must be below text.size().
Char char_at(std::string_view text, std::size_t i) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    auto pos = static_cast<std::int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(s, pos, n, c);
    return {c >= 0 && zorva::base::is_white_space(static_cast<char32_t>(c)), static_cast<std::size_t>(pos) - i};
}

}  // namespace

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    std::size_t start = 0;
    while (i < text.size()) {
        const Char c = char_at(text, i);
        i += c.length;
        if (c.space) {
            // i is already past the space, so the word ends at i - c.length. In "a  b" the second
            // space finds start at 2 and an end of 2, and adds nothing.
            if (i - c.length > start) out.push_back(text.substr(start, i - c.length - start));
            start = i;
        }
    }
    if (text.size() > start) out.push_back(text.substr(start));
    return out;
}

std::string_view trim(std::string_view text) {
    // Starting values that cross: empty or all-space text leaves begin >= end. For " ab " they
    // become 1 and 3.
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const Char c = char_at(text, i);
        if (!c.space) {
            begin = std::min(begin, i);
            end = i + c.length;
        }
        i += c.length;
    }
    if (begin >= end) return {};
    return text.substr(begin, end - begin);
}

std::optional<Space> first_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const Char c = char_at(text, i);
        if (c.space) return Space{i, c.length};
        i += c.length;
    }
    return std::nullopt;
}

std::string upper(std::string_view text) {
    // ICU replaces ill-formed sequences by U+FFFD on the way in.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale keeps the result independent of the process's default locale. The text can
    // grow: "ß" becomes "SS".
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace zorva::raw::words
