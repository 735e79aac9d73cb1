// A strict JSON reader (RFC 8259) for the weights header, with a bound on nesting so that a
// damaged file cannot exhaust the stack.

#include "header_json.h"

#include <charconv>

#include "zorva/base/utf8_fault.h"

namespace zorva::segment::header_json {
namespace {

// The outermost array or object sits at depth 0, so 128 nested containers are read and the 129th
// is refused.
constexpr int DEPTH_LIMIT = 128;

// A recursive-descent reader with one cursor, at_, over the borrowed text. Every parsing step
// returns false once fail has filled error_, and callers pass that straight up, so the first fault
// is the one reported and the half-built tree is dropped.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    std::expected<Value, std::string> document() {
        skip_space();
        Value v;
        if (!value(v, 0)) return std::unexpected(error_);
        skip_space();
        if (at_ < s_.size()) return fail("trailing characters"), std::unexpected(error_);
        return v;
    }

private:
    // The position is worked out from at_ only when something fails, so at_ must already stand on
    // the faulty byte. Columns count bytes from 1, not characters.
    bool fail(const char* what) {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < at_ && i < s_.size(); ++i) {
            if (s_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        error_ = std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(column);
        return false;
    }
    bool more() const { return at_ < s_.size(); }
    // Does no bounds check itself; call it only after more() has returned true.
    char peek() const { return s_[at_]; }
    void skip_space() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }
    bool word(std::string_view w) {
        // substr stops at the end of the input, so a cut-off "nul" simply compares unequal. The
        // cursor stays at the start of the word for the error position.
        if (s_.substr(at_, w.size()) != w) return fail("expected value");
        at_ += w.size();
        return true;
    }

    // The first byte decides the kind. Whatever matches no case goes to number, which answers
    // "expected value" if it is neither a minus nor a digit.
    bool value(Value& v, int depth) {
        if (!more()) return fail("EOF while parsing a value");
        switch (peek()) {
            case 'n': v.kind = Value::Kind::null; return word("null");
            case 't': v.kind = Value::Kind::boolean; v.text = "true"; return word("true");
            case 'f': v.kind = Value::Kind::boolean; v.text = "false"; return word("false");
            case '"': v.kind = Value::Kind::text; return text(v.text);
            case '[': return array(v, depth);
            case '{': return object(v, depth);
            default: v.kind = Value::Kind::number; return number(v.text);
        }
    }

    bool array(Value& v, int depth) {
        if (depth >= DEPTH_LIMIT) return fail("recursion limit exceeded");
        v.kind = Value::Kind::array;
        ++at_;
        skip_space();
        if (more() && peek() == ']') return ++at_, true;
        for (;;) {
            skip_space();
            // The element is read in place. The reference from back() stays valid, since the
            // nested call appends only to the element's own lists.
            v.items.emplace_back();
            if (!value(v.items.back(), depth + 1)) return false;
            skip_space();
            if (!more()) return fail("EOF while parsing a list");
            if (peek() == ']') return ++at_, true;
            if (peek() != ',') return fail("expected `,` or `]`");
            ++at_;
        }
    }

    bool object(Value& v, int depth) {
        if (depth >= DEPTH_LIMIT) return fail("recursion limit exceeded");
        v.kind = Value::Kind::object;
        ++at_;
        skip_space();
        if (more() && peek() == '}') return ++at_, true;
        for (;;) {
            skip_space();
            if (!more()) return fail("EOF while parsing an object");
            if (peek() != '"') return fail("key must be a string");
            // Each pass adds one key and then one item, so after a successful read keys[i] names
            // items[i]. Repeated names are not looked for.
            v.keys.emplace_back();
            if (!text(v.keys.back())) return false;
            skip_space();
            if (!more()) return fail("EOF while parsing an object");
            if (peek() != ':') return fail("expected `:`");
            ++at_;
            skip_space();
            v.items.emplace_back();
            if (!value(v.items.back(), depth + 1)) return false;
            skip_space();
            if (!more()) return fail("EOF while parsing an object");
            if (peek() == '}') return ++at_, true;
            if (peek() != ',') return fail("expected `,` or `}`");
            ++at_;
        }
    }

    bool digits() {
        const std::size_t start = at_;
        while (more() && peek() >= '0' && peek() <= '9') ++at_;
        return at_ > start;
    }

    bool number(std::string& out) {
        const std::size_t start = at_;
        if (more() && peek() == '-') ++at_;
        if (!more() || peek() < '0' || peek() > '9') return fail("expected value");
        // A leading zero must stand alone before any fraction or exponent: "0.5" is read, "012" is
        // refused.
        if (peek() == '0') {
            ++at_;
            if (more() && peek() >= '0' && peek() <= '9') return fail("invalid number");
        } else {
            digits();
        }
        if (more() && peek() == '.') {
            ++at_;
            if (!digits()) return fail("invalid number");
        }
        if (more() && (peek() == 'e' || peek() == 'E')) {
            ++at_;
            if (more() && (peek() == '+' || peek() == '-')) ++at_;
            if (!digits()) return fail("invalid number");
        }
        // The characters are kept as written, with no conversion that could round a large integer;
        // as_unsigned converts on demand.
        out.assign(s_.substr(start, at_ - start));
        return true;
    }

    // Reads exactly four hex digits of either case and moves past them; on a bad digit the cursor
    // stays on it.
    bool hex4(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            if (!more()) return fail("EOF while parsing a string");
            const char c = peek();
            const int d = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return fail("invalid escape");
            out = out * 16 + std::uint32_t(d);
        }
        return true;
    }

    // Encodes one code point in one to four bytes: 0x20ac becomes e2 82 ac. The caller has already
    // refused lone surrogates and joined pairs, so the value is at most 0x10ffff.
    static void put_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xc0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += char(0xe0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        } else {
            out += char(0xf0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3f));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        }
    }

    // Decodes a quoted string by appending to out, which the callers pass in empty. It must be
    // entered with the cursor on the opening quote.
    bool text(std::string& out) {
        ++at_;  // the opening quote
        const std::size_t start = at_;
        for (;;) {
            if (!more()) return fail("EOF while parsing a string");
            // Unsigned, because with a signed char the bytes from 0x80 up would be negative and
            // fail the control character test.
            const unsigned char c = static_cast<unsigned char>(peek());
            if (c == '"') break;
            if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
            if (c != '\\') {
                out += char(c);
                ++at_;
                continue;
            }
            ++at_;
            if (!more()) return fail("EOF while parsing a string");
            const char e = peek();
            ++at_;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xdc00 && cp <= 0xdfff) return fail("lone leading surrogate in hex escape");
                    if (cp >= 0xd800 && cp <= 0xdbff) {
                        std::uint32_t low = 0;
                        if (s_.substr(at_, 2) != "\\u") return fail("unexpected end of hex escape");
                        at_ += 2;
                        if (!hex4(low)) return false;
                        if (low < 0xdc00 || low > 0xdfff) return fail("lone leading surrogate in hex escape");
                        // Each half carries ten bits: d83d and de00 give 0x10000 + 0xf400 + 0x200
                        // = 0x1f600.
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                    }
                    put_utf8(out, cp);
                    break;
                }
                // The cursor has already passed the character, so it steps back for the error to
                // point at it.
                default: --at_; return fail("invalid escape");
            }
        }
        // The raw source is checked, not the decoded text, so the offset of a bad byte plus start
        // is its place in the input.
        if (const auto bad = base::first_invalid_utf8(s_.substr(start, at_ - start))) {
            at_ = start + *bad;
            return fail("invalid unicode code point");
        }
        ++at_;  // the closing quote
        return true;
    }

    std::string_view s_;
    std::size_t at_ = 0;
    std::string error_;
};

}  // namespace

std::expected<Value, std::string> parse(std::string_view text) { return Reader(text).document(); }

// Refuses other kinds and any sign, fraction or exponent, so "1e3" and "1.0" do not count as
// integers. 18446744073709551615 is the largest value accepted; one more makes from_chars report a
// range error.
bool as_unsigned(const Value& v, std::uint64_t& out) {
    if (v.kind != Value::Kind::number || v.text.empty() || v.text.find_first_of("-.eE") != std::string::npos)
        return false;
    const auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), out);
    return ec == std::errc() && end == v.text.data() + v.text.size();
}

}  // namespace zorva::segment::header_json
