// A small, forgiving reader of XML property lists: only the property-list elements, no
// attributes, no entities beyond the five named ones and character references, and the
// binary form refused.

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/foreign/plist.h"

namespace zorva::foreign {
namespace {

using PlistRead = std::expected<Plist, base::ErrorCause>;
using PlistFail = std::unexpected<base::ErrorCause>;

// Reads an XML property list into a tree of Plist nodes. parse_plist refuses the binary form,
// makes the bytes valid UTF-8, drops byte order marks and starts PlistParser::value, which guards
// the depth around element. element reads one tag and either recurses for containers or takes the
// raw text up to the closing tag, which plist_decode_text and plist_decimal turn into strings and
// numbers. The parser methods share one cursor, pos_, and the first error ends the read.
PlistFail plist_malformed(std::string text) { return PlistFail(base::ErrorCause{base::ErrorKind::Malformed, std::move(text)}); }

// The length of the UTF-8 sequence at `at` of well-formed text, and its scalar value.
char32_t plist_point(std::string_view s, std::size_t at, std::size_t& len) {
    // The index must lie inside the text, and the lead byte alone decides the length, so the text
    // has to be converted to valid UTF-8 beforehand.
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) {
        len = 1;
        return b;
    }
    len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
    if (at + len > s.size()) {
        len = 1;
        return 0xfffd;
    }
    // The mask keeps the lead byte's payload: for C3 A9 the length is 2, the mask 0x1f leaves 3,
    // and 3 << 6 | 0x29 gives U+00E9.
    char32_t c = b & (0x3f >> (len - 1));
    for (std::size_t i = 1; i < len; ++i) c = c << 6 | (static_cast<unsigned char>(s[at + i]) & 0x3f);
    return c;
}

std::string quoted_number(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", c);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// A decimal float over the whole text: one optional sign, fractions, exponents, and the
// words inf, infinity and nan in any case; no hexadecimal.
std::optional<double> plist_decimal(std::string_view text) {
    // std::from_chars takes no leading plus, so it is removed first.
    if (text.starts_with('+')) text.remove_prefix(1);
    // The parenthesis rules out the form nan(...), which std::from_chars would accept.
    if (text.empty() || text.front() == '+' || text.find_first_of("(xX") != std::string_view::npos) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // This test can come before the error code: for a number out of range, end still points behind
    // the whole number, while for text that is no number it stays at the start.
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large is infinite, too small zero: the sign and the exponent tell which.
        const bool negative = text.front() == '-';
        const auto e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && text.substr(e + 1).starts_with('-');
        // "1e-400" gives 0 and "-1e400" gives minus infinity.
        return tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}

// Takes the digits of a reference without "&#", "x" or ";". Surrogates and values above 0x10ffff
// are no characters and give none, as do stray bytes and overflow; the caller then keeps the
// reference as written.
std::optional<char32_t> numeric_reference(std::string_view body, int base) {
    if (body.starts_with('+')) body.remove_prefix(1);
    if (body.empty()) return std::nullopt;
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), n, base);
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    if ((n >= 0xd800 && n <= 0xdfff) || n > 0x10ffff) return std::nullopt;
    return static_cast<char32_t>(n);
}

// Character references decoded left to right. The ";" found for one "&" serves every "&"
// before it, so a text of many "&" and one ";" is read in one pass.
std::string plist_decode_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t semi = 0;
    bool semi_known = false;
    std::size_t i = 0;
    // Decoded output is never scanned again, so "&amp;lt;" ends as "&lt;" and not as "<".
    while (i < raw.size()) {
        const auto amp = raw.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(raw.substr(i, amp - i));
        // Search again only when the known ";" lies behind this "&".
        if (!semi_known || semi < amp) {
            semi = raw.find(';', amp + 1);
            semi_known = true;
        }
        // With no ";" ahead nothing further can be a reference, so the remainder is copied as it
        // stands.
        if (semi == std::string_view::npos) {
            i = amp;
            break;
        }
        const auto name = raw.substr(amp + 1, semi - amp - 1);
        const auto named = name == "lt" ? "<" : name == "gt" ? ">" : name == "amp" ? "&" : name == "quot" ? "\"" : name == "apos" ? "'" : nullptr;
        if (named) {
            out += named;
            i = semi + 1;
        } else if (name.starts_with('#')) {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            if (const auto c = numeric_reference(name.substr(hex ? 2 : 1), hex ? 16 : 10))
                base::append_utf8(out, *c);
            else
                out.append(raw.substr(amp, semi + 1 - amp));
            i = semi + 1;
        } else {
            // Only the "&" is consumed, because a real reference may follow before the same ";".
            // In "a & b &lt; c" the first "&" sees the name " b &lt" and is copied; the second
            // then sees "lt" and gives "<".
            out += '&';
            i = amp + 1;
        }
    }
    out.append(raw.substr(i));
    return out;
}

// One tag without its attributes. Both flags come from slashes at the ends of the tag's inside,
// before these are stripped from the name.
struct PlistTag {
    std::string name;
    bool closing = false;
    bool self_closing = false;
};

class PlistParser {
public:
    explicit PlistParser(std::string_view text) : text_(text) {}

    PlistRead value() {
        if (depth_ >= PLIST_MAX_DEPTH) {
            // Moves to the element itself, so that the error names its place and not the white
            // space before it.
            skip();
            return fail("nested too deeply", base::ErrorKind::TooLarge);
        }
        ++depth_;
        PlistRead out = element();
        --depth_;
        return out;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    // Counts open elements, the outer plist element included, to bound the recursion.
    int depth_ = 0;

    PlistFail fail(std::string_view problem, base::ErrorKind kind = base::ErrorKind::Malformed) const {
        return fail_at(problem, pos_, kind);
    }
    static PlistFail fail_at(std::string_view problem, std::size_t at, base::ErrorKind kind = base::ErrorKind::Malformed) {
        return PlistFail(base::ErrorCause{kind, fmt::format("property list: {} at byte {}", problem, at)});
    }
    std::string_view rest() const { return text_.substr(pos_); }

    void skip_white() {
        while (pos_ < text_.size()) {
            std::size_t len = 1;
            // White space is judged by character, not by byte, since some of it takes several
            // bytes in UTF-8.
            const char32_t c = plist_point(text_, pos_, len);
            if (!base::is_white_space(c)) return;
            pos_ += len;
        }
    }

    // White space, comments, processing instructions and declarations.
    void skip() {
        for (;;) {
            skip_white();
            if (text_.size() - pos_ < 2) return;
            std::string_view end_marker;
            if (rest().starts_with("<?")) {
                end_marker = "?>";
            } else if (rest().starts_with("<!--")) {
                // Tested before "<!", which also matches a comment but would end it at the first
                // ">" inside.
                end_marker = "-->";
            } else if (rest().starts_with("<!")) {
                end_marker = ">";
            } else {
                return;
            }
            const auto end = text_.find(end_marker, pos_);
            if (end == std::string_view::npos) {
                // An unclosed construct swallows the rest, and the next tag then fails with
                // "expected a tag".
                pos_ = text_.size();
                return;
            }
            pos_ = end + end_marker.size();
        }
    }

    // Reads any tag, opening or closing, and leaves the cursor behind its ">"; on failure the
    // cursor stays at the place reported.
    std::expected<PlistTag, base::ErrorCause> tag() {
        skip();
        if (pos_ >= text_.size() || text_[pos_] != '<') return fail("expected a tag");
        const auto gt = text_.find('>', pos_ + 1);
        if (gt == std::string_view::npos) return fail("unterminated tag");
        std::string_view inner = text_.substr(pos_ + 1, gt - pos_ - 1);
        PlistTag t;
        t.closing = inner.starts_with('/');
        t.self_closing = inner.ends_with('/');
        while (inner.starts_with('/')) inner.remove_prefix(1);
        while (inner.ends_with('/')) inner.remove_suffix(1);
        std::size_t at = 0;
        // The name ends at the first white space, so <plist version="1.0"> is "plist" and the
        // attributes are ignored.
        while (at < inner.size()) {
            std::size_t len = 1;
            if (base::is_white_space(plist_point(inner, at, len))) break;
            at += len;
        }
        t.name = std::string(inner.substr(0, at));
        pos_ = gt + 1;
        return t;
    }

    // Consumes the closing tag only if it is the next thing, written exactly so. White space and
    // comments before it are consumed either way.
    bool peek_close(std::string_view name) {
        skip();
        const std::string close = "</" + std::string(name) + ">";
        if (!rest().starts_with(close)) return false;
        pos_ += close.size();
        return true;
    }

    // Must be called with the cursor right behind the opening tag. Everything up to the first
    // matching closing tag counts as text, so comments or tags inside become part of it.
    std::expected<std::string, base::ErrorCause> text(std::string_view name) {
        const std::string close = "</" + std::string(name) + ">";
        const auto end = text_.find(close, pos_);
        if (end == std::string_view::npos) return fail("missing " + close);
        const auto raw = text_.substr(pos_, end - pos_);
        pos_ = end + close.size();
        return plist_decode_text(raw);
    }

    // Serves both real and integer, so integers are held as doubles and are exact only up to 2^53.
    // A self-closing element leaves the text empty, which is a bad number.
    PlistRead number(std::string_view name, bool self_closing) {
        std::string raw;
        if (!self_closing) {
            auto t = text(name);
            if (!t) return PlistFail(std::move(t.error()));
            raw = std::move(*t);
        }
        const auto trimmed = base::trim_white(raw);
        const auto v = plist_decimal(trimmed);
        if (!v) return plist_malformed("property list: bad number " + quoted_number(trimmed));
        Plist out;
        out.kind = Plist::Kind::Number;
        out.number = *v;
        return out;
    }

    PlistRead element() {
        auto t = tag();
        if (!t) return PlistFail(std::move(t.error()));
        if (t->closing) return fail("unexpected </" + t->name + ">");
        const std::string& name = t->name;
        // A dict never sets the kind: the default-constructed node stands for it, and an empty
        // plist element returns the same.
        Plist out;
        if (name == "plist") {
            if (t->self_closing) return out;
            PlistRead inner = value();
            if (!inner) return inner;
            // The result is ignored, so a missing </plist> is no error.
            peek_close("plist");
            return inner;
        }
        if (name == "dict") {
            if (t->self_closing) return out;
            // At the end of the text peek_close says no and tag fails, which keeps an unclosed
            // dict from looping.
            while (!peek_close("dict")) {
                auto key_tag = tag();
                if (!key_tag) return PlistFail(std::move(key_tag.error()));
                if (key_tag->name != "key" || key_tag->closing) return fail("expected <key>");
                std::string key;
                if (!key_tag->self_closing) {
                    auto k = text("key");
                    if (!k) return PlistFail(std::move(k.error()));
                    key = std::move(*k);
                }
                PlistRead v = value();
                if (!v) return v;
                // Key and value are pushed together: keys[i] names items[i], and Plist::get relies
                // on that. Repeated keys are all kept.
                out.keys.push_back(std::move(key));
                out.items.push_back(std::move(*v));
            }
            return out;
        }
        if (name == "array") {
            out.kind = Plist::Kind::Array;
            if (t->self_closing) return out;
            while (!peek_close("array")) {
                PlistRead v = value();
                if (!v) return v;
                out.items.push_back(std::move(*v));
            }
            return out;
        }
        // Dates are not interpreted; their text is kept as a string.
        if (name == "string" || name == "date") {
            out.kind = Plist::Kind::String;
            if (t->self_closing) return out;
            auto s = text(name);
            if (!s) return PlistFail(std::move(s.error()));
            out.text = std::move(*s);
            return out;
        }
        if (name == "real" || name == "integer") return number(name, t->self_closing);
        if (name == "true" || name == "false" || name == "data") {
            // The long form <true></true> is accepted too. Its content is dropped, and so is that
            // of data, which leaves only the kind.
            if (!t->self_closing) {
                auto ignored = text(name);
                if (!ignored) return PlistFail(std::move(ignored.error()));
            }
            out.kind = name == "data" ? Plist::Kind::Data : Plist::Kind::Bool;
            out.flag = name == "true";
            return out;
        }
        return fail("unknown element <" + name + ">");
    }
};

}  // namespace

// The first of several equal keys wins. The pointer leads into items and is valid only while this
// node stays unchanged.
const Plist* Plist::get(std::string_view key) const {
    if (kind != Kind::Dict) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

std::optional<double> Plist::num() const {
    if (kind != Kind::Number) return std::nullopt;
    return number;
}

// One item that is no number voids the whole list. The node's own kind is not checked, so a node
// without items gives an empty list, not none.
std::optional<std::vector<double>> Plist::nums() const {
    std::vector<double> out;
    out.reserve(items.size());
    for (const Plist& item : items) {
        if (item.kind != Kind::Number) return std::nullopt;
        out.push_back(item.number);
    }
    return out;
}

std::expected<Plist, base::ErrorCause> parse_plist(std::string_view bytes) {
    if (bytes.size() >= 6 && bytes.starts_with("bplist"))
        return PlistFail(base::ErrorCause{base::ErrorKind::Unsupported, "binary property lists are not supported"});
    // Conversion comes before parsing because plist_point relies on it. Byte positions in errors
    // therefore count in the converted text without its marks, not in the caller's bytes.
    std::string text = base::to_valid_utf8(bytes);
    std::size_t marks = 0;
    while (std::string_view(text).substr(marks).starts_with("\xEF\xBB\xBF")) marks += 3;
    text.erase(0, marks);
    // The parser only views the local text; the returned nodes hold strings of their own. Whatever
    // follows the first element is not read.
    PlistParser parser(text);
    return parser.value();
}

}  // namespace zorva::foreign
