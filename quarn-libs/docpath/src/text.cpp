/*
 * Checks, decodes and encodes UTF-8, compares ASCII without regard to case, and turns a parsed
 * path back into text. The functions share no state, but their order matters to callers:
 * is_valid_utf8 must have accepted a text before next_code_point walks it, as the walk does not
 * check lead bytes. For output, writer_of picks a prefix and a separator from the root, and write
 * puts the components behind them.
 */
#include "text.h"

namespace quarn::docpath::text {

// Only A to Z are folded; other bytes must match exactly, so "É" and "é" differ.
bool equal_nocase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            // Without these bounds E0 80 80 would pass as an overlong U+0000 and ED A0 80 as the
            // surrogate U+D800. For four bytes the bounds keep values within U+10000 to U+10FFFF.
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // A character cut off by the end of the text is refused before its later bytes are read.
        if (bytes.size() - i < len) return false;
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if (b < 0x80 || b > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

char32_t next_code_point(std::string_view utf8, std::size_t& at) noexcept {
    const auto b0 = static_cast<unsigned char>(utf8[at]);
    const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    // The lead byte's payload bits come first, then six per following byte: E2 82 AC gives 0x2,
    // 0x82, 0x20AC.
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < len && at + k < utf8.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
    at += len;
    return c;
}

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

namespace {

// The prefix of an absolute root ends in its separator, so write adds one only between components.
struct Writer {
    std::string prefix;
    char separator;
};

Writer writer_of(const Root& root) {
    struct Visit {
        Writer operator()(const Relative&) const { return {"", '/'}; }
        Writer operator()(const Rooted&) const { return {"/", '/'}; }
        // No separator after the colon: "C:\x" would start at the drive's root instead of its
        // current folder.
        Writer operator()(const DriveRelative& d) const { return {std::string{d.letter, ':'}, '\\'}; }
        Writer operator()(const Drive& d) const { return {std::string{d.letter, ':', '\\'}, '\\'}; }
        Writer operator()(const VerbatimDrive& d) const { return {std::string{'\\', '\\', '?', '\\', d.letter, ':', '\\'}, '\\'}; }
        Writer operator()(const Share& s) const {
            return {(s.verbatim ? std::string("\\\\?\\UNC\\") : std::string("\\\\")) + s.server + '\\' + s.share + '\\', '\\'};
        }
    };
    return std::visit(Visit{}, root);
}

}  // namespace

std::string write(const Parsed& parsed) {
    const Writer w = writer_of(parsed.root);
    // Without this "a/.." would come out as empty text.
    if (std::holds_alternative<Relative>(parsed.root) && parsed.components.empty()) return ".";
    std::string out = w.prefix;
    for (std::size_t i = 0; i < parsed.components.size(); ++i) {
        if (i > 0) out += w.separator;
        out += parsed.components[i];
    }
    return out;
}

}  // namespace quarn::docpath::text
