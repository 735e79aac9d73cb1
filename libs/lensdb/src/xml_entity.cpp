// References in attribute values and character data.

#include <cstdint>

#include "zorva/base/unicode.h"
#include "zorva/lensdb/xml.h"

namespace zorva::lensdb::xml {

namespace {

// The value of a digit in radix 10 or 16, or -1 for any other character.
int digit(char c, int radix) {
    if (c >= '0' && c <= '9') return c - '0';
    if (radix == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (radix == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a code point such as "41" in radix 16, which gives 65. One leading plus sign is accepted;
// an empty rest is not.
std::optional<char32_t> numeric(std::string_view digits, int radix) {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = digit(c, radix);
        if (d < 0) return std::nullopt;
        value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(d);
        // The value stays below 0x110000 before each multiplication, so even times 16 it fits 32
        // bits.
        if (value >= 0x110000) return std::nullopt;  // also stops any overflow
    }
    // Surrogates are not characters of their own and have no valid UTF-8 form.
    if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
    return static_cast<char32_t>(value);
}

}  // namespace

// Takes the name without "&" and ";". Case matters: "#x41" is hexadecimal, whereas "#X41" is tried
// as decimal and fails.
std::optional<char32_t> entity(std::string_view name) {
    if (name == "lt") return U'<';
    if (name == "gt") return U'>';
    if (name == "amp") return U'&';
    if (name == "quot") return U'"';
    if (name == "apos") return U'\'';
    if (name.starts_with("#x")) return numeric(name.substr(2), 16);
    if (name.starts_with("#")) return numeric(name.substr(1), 10);
    return std::nullopt;
}

// Replaces known references in one pass and leaves unknown ones as written. Replaced text is not
// scanned again, so "&amp;lt;" becomes "&lt;".
std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) break;
        out.append(text, pos, amp - pos);
        // A name never holds "&": stopping there keeps a run of bare ampersands linear.
        const std::size_t semi = text.find_first_of(";&", amp + 1);
        std::optional<char32_t> c;
        if (semi != std::string_view::npos && text[semi] == ';') c = entity(text.substr(amp + 1, semi - amp - 1));
        if (c) {
            base::append_utf8(out, *c);
            pos = semi + 1;
        } else {
            // Only the ampersand is consumed, so a reference right after it is still found:
            // "&&lt;" gives "&<".
            out += '&';
            pos = amp + 1;
        }
    }
    // Adds the rest after the last reference, or the whole text when there was none.
    out.append(text, pos);
    return out;
}

}  // namespace zorva::lensdb::xml
