// Attribute reading and references: the parts of the XML reader that work on the text of one
// tag or one value.

#include <cstdint>

#include "xml_chars.h"
#include "zorva/base/unicode.h"
#include "zorva/meta/xml.h"

namespace zorva::meta::xml {

namespace {

using detail::is_space;

bool is_quote(char c) { return c == '"' || c == '\''; }

// Gives -1 for a character that is no digit in this base; letters count only in base 16.
int digit_value(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v;
}

// Characters XML allows: TAB, LF, CR, and scalar values from U+0020 except U+FFFE and U+FFFF.
bool allowed_char(std::uint64_t c) {
    if (c == 0x9 || c == 0xA || c == 0xD) return true;
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF) return false;
    // The surrogate range is not made of characters, so a reference to it must not reach the UTF-8
    // encoder.
    return c < 0xD800 || c > 0xDFFF;
}

}  // namespace

// Tells whether the name came before, and records it if not. The first names sit in seen_ and are
// compared one by one, which is cheap for the usual short tag; once that is full, the set
// seen_many_ takes over and keeps tags with many attributes from costing quadratic time.
bool Attributes::repeated(std::string_view name) {
    if (seen_count_ < seen_.size()) {
        for (std::size_t i = 0; i < seen_count_; ++i)
            if (seen_[i] == name) return true;
        seen_[seen_count_++] = name;
        // The early names move over at the moment the array fills. Without this copy, a later
        // repeat of one of them would go unnoticed.
        if (seen_count_ == seen_.size()) seen_many_.insert(seen_.begin(), seen_.end());
        return false;
    }
    return !seen_many_.insert(name).second;
}

// Gives none at the end of the tag, otherwise an attribute or a message about a bad one. Each call
// that reports an error has also moved pos_ on, so a caller may keep reading after it and will
// still reach the end. The value is the raw text between the quotes, with references unresolved.
std::optional<std::expected<Attribute, std::string>> Attributes::next() {
    auto skip_space = [&] {
        while (pos_ < raw_.size() && is_space(raw_[pos_])) ++pos_;
    };
    auto bad = [](std::string what) { return std::optional<std::expected<Attribute, std::string>>(std::unexpected(std::move(what))); };

    skip_space();
    if (pos_ >= raw_.size()) return std::nullopt;
    const std::size_t name_start = pos_;
    while (pos_ < raw_.size() && !is_space(raw_[pos_]) && raw_[pos_] != '=' && !is_quote(raw_[pos_])) ++pos_;
    const std::string_view name = raw_.substr(name_start, pos_ - name_start);
    // The name as a message shows it, made only for a message.
    const auto shown = [name] { return base::to_valid_utf8(name); };
    skip_space();
    if (pos_ >= raw_.size() || raw_[pos_] != '=') {
        if (!name.empty()) return bad("attribute " + shown() + " without a value");
        // A stray quoted text: pass over it so that reading moves on.
        std::size_t q = raw_.find(raw_[pos_], pos_ + 1);
        // An empty name means that reading stopped at once on "=" or a quote, and "=" is excluded
        // here, so raw_[pos_] is a quote. Jumping past its partner, or to the end if it has none,
        // prevents reading the same spot forever.
        pos_ = q == std::string_view::npos ? raw_.size() : q + 1;
        return bad("attribute without a name");
    }
    ++pos_;
    skip_space();
    if (pos_ >= raw_.size()) return bad("attribute " + shown() + " without a value");
    const char quote = raw_[pos_];
    if (!is_quote(quote)) {
        while (pos_ < raw_.size() && !is_space(raw_[pos_])) ++pos_;
        return bad("unquoted value of attribute " + shown());
    }
    const std::size_t close = raw_.find(quote, pos_ + 1);
    if (close == std::string_view::npos) {
        pos_ = raw_.size();
        return bad("unclosed value of attribute " + shown());
    }
    const std::string_view value = raw_.substr(pos_ + 1, close - pos_ - 1);
    // Moved before the checks below, so that a rejected attribute is passed over whole.
    pos_ = close + 1;
    if (name.empty()) return bad("attribute without a name");
    if (value.find('<') != std::string_view::npos) return bad("'<' in the value of attribute " + shown());
    // Last of the checks because it also records the name: an attribute refused above does not
    // make a later one of the same name a repeat.
    if (repeated(name)) return bad("repeated attribute " + shown());
    return Attribute{name, value};
}

// Takes what stands between "&" and ";". The five predefined names are matched by exact case; a
// number is decimal after "#" and hexadecimal after "#x", so "#x41" gives 4 * 16 + 1 = 65, "A".
// Unknown names, missing or wrong digits and characters XML does not allow all give none.
std::optional<char32_t> resolve_entity(std::string_view name) {
    if (name == "lt") return U'<';
    if (name == "gt") return U'>';
    if (name == "amp") return U'&';
    if (name == "quot") return U'"';
    if (name == "apos") return U'\'';
    if (name.empty() || name[0] != '#') return std::nullopt;
    name.remove_prefix(1);
    int base = 10;
    if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
        base = 16;
        name.remove_prefix(1);
    }
    if (!name.empty() && name[0] == '+') name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : name) {
        int d = digit_value(c, base);
        if (d < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Tested after each digit, so value stays within 32 bits and the next multiplication by 16
        // fits in 64, however long the number is.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    if (!allowed_char(value)) return std::nullopt;
    return static_cast<char32_t>(value);
}


// Works in a single pass and never rereads its own output, so "&amp;lt;" becomes "&lt;" and not
// "<". What cannot be resolved stays as written.
std::string unescape(std::string_view raw) {
    std::string out;
    // Enough for the whole result: a reference that resolves has at least four characters, and a
    // character needs at most four bytes in UTF-8.
    out.reserve(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
        std::size_t amp = raw.find('&', pos);
        if (amp == std::string_view::npos) break;
        out.append(raw, pos, amp - pos);
        std::size_t semi = raw.find(';', amp + 1);
        std::optional<char32_t> c;
        if (semi != std::string_view::npos) c = resolve_entity(raw.substr(amp + 1, semi - amp - 1));
        if (c) {
            append_utf8(out, *c);
            pos = semi + 1;
        } else {
            out += '&';
            // Only the "&" is passed over, not the text up to the ";", since another reference may
            // begin in between: "&x&lt;" gives "&x<".
            pos = amp + 1;
        }
    }
    out.append(raw, pos);
    return out;
}

}  // namespace zorva::meta::xml
