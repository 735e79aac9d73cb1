/*
 * Checks, repairs, trims, decodes and encodes UTF-8, reading it through sequence_at(), which
 * reports either a sequence's length or, for an ill-formed one, the bytes to step over. Decoding
 * and repair move on by that amount, at least 1, so bad input can't stall them. Both put one
 * U+FFFD for each maximal subpart, so they agree on where replacements go.
 */
#include <cstdint>
#include <cstring>
#include <utility>

#include "utf8_sequence.h"
#include "zorva/base/unicode.h"
#include "zorva/base/utf8_fault.h"

namespace zorva::base {

namespace {

using detail::scalar_of;
using detail::sequence_at;

// The scalar value starting at byte i and its length; U+FFFD over a maximal subpart.
std::pair<char32_t, std::size_t> next_scalar(std::string_view s, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t subpart = 1;
    const std::size_t len = sequence_at(p, s.size(), i, subpart);
    // For E2 82 41, sequence_at() accepts two bytes and fails on the third, so one U+FFFD covers
    // two bytes and 41 is read next.
    if (len == 0) return {U'\uFFFD', subpart};
    return {scalar_of(p + i, len), len};
}

bool white_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t subpart = 1;
    len = sequence_at(p, s.size(), i, subpart);
    if (len == 0) {
        // An ill-formed sequence isn't white; len still tells how far it reaches.
        len = subpart;
        return false;
    }
    return is_white_space(scalar_of(p + i, len));
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t subpart = 1;
    for (std::size_t i = 0; i < bytes.size();) {
        // Eight ASCII bytes at a time: most texts are mostly ASCII.
        if (i + 8 <= bytes.size()) {
            // Copied, not cast, because p + i may not be aligned for a 64-bit load.
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // ASCII bytes have bit 7 clear, so one mask tests all eight, in either byte order.
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t len = sequence_at(p, bytes.size(), i, subpart);
        if (len == 0) return i;
        i += len;
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !first_invalid_utf8(bytes); }

std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is enough room.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [c, len] = next_scalar(utf8, i);
        out.push_back(c);
        i += len;
    }
    return out;
}

std::string_view trim_white(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = 1;
        if (!white_at(text, begin, len)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // The start of the last character: back over continuation bytes, at most three.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t len = 1;
        // The character has to finish exactly at end. In the bytes 61 20 80, the step back over 80
        // lands on the space, whose length 1 doesn't reach end, so trimming stops and the stray
        // byte stays.
        if (!white_at(text, start, len) || start + len != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string to_valid_utf8(std::string_view bytes) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size());
    // Valid runs are found by the quick check and copied whole: packets of metadata text are
    // kilobytes long and almost always valid.
    std::size_t from = 0;
    while (from < bytes.size()) {
        const auto bad = first_invalid_utf8(bytes.substr(from));
        if (!bad) {
            out.append(bytes.substr(from));
            break;
        }
        const std::size_t at = from + *bad;
        out.append(bytes.substr(from, *bad));
        // first_invalid_utf8() gives only the place, so the sequence is read again for its
        // subpart. In 61 E2 82 62, bad is 1 and subpart 2: the output is 61, U+FFFD, 62.
        std::size_t subpart = 1;
        (void)sequence_at(p, bytes.size(), at, subpart);
        out += REPLACEMENT;
        from = at + subpart;
    }
    return out;
}

// Expects a scalar value; its size alone picks the length. U+20AC takes three bytes: 0xE0 | 2,
// 0x80 | 2, 0x80 | 0x2C, that is E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace zorva::base
