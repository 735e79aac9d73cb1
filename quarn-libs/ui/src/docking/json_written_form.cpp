// Layouts of string ids read in the form the writer gives, in one pass over the text. The
// record layer reads a value through a virtual call and a visitor per value, and the parser
// under it walks the text slower than a tree parse; for a layout at the limits (8,191 nodes)
// that came to two milliseconds. Here only a narrow form is taken: objects holding every
// member once under a known name, strings without escapes, numbers that are exact integers or
// convert to the nearest double. Anything else, and any doubt, answers none and is left to
// the record layer, which then reads it or names the fault: an answer given here is always
// the one the record layer gives.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <simdjson.h>

#include "quarn/ui/docking/json.h"
#include "zorva/json/read.h"

namespace quarn::ui::docking::model::detail {

namespace {

using Id = std::string;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Equal texts, compared in line: names are a few bytes long.
bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Whether any byte of `w` is a quote, a backslash or below 0x20.
bool special_byte(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
    const std::uint64_t zero_quote = (quote - ones) & ~quote;
    const std::uint64_t zero_backslash = (backslash - ones) & ~backslash;
    const std::uint64_t control = (w - ones * 0x20) & ~w;
    return ((zero_quote | zero_backslash | control) & highs) != 0;
}

// A number as the record layer sees it: an integer that fits 64 bits, or else a double.
struct Number {
    enum class Kind : std::uint8_t { Unsigned, Signed, Float } kind = Kind::Float;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;

    double as_double() const {
        switch (kind) {
            case Kind::Unsigned: return static_cast<double>(u);
            case Kind::Signed: return static_cast<double>(i);
            default: return f;
        }
    }
};

// Reads past the end as zero bytes, which no token takes.
class Scanner {
public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() {
        skip_space();
        return p_ == end_;
    }

    bool take(char c) {
        skip_space();
        if (peek() != c) return false;
        ++p_;
        return true;
    }

    bool take_null() { return take_word("null"); }

    bool boolean(bool& out) {
        if (take_word("true")) {
            out = true;
            return true;
        }
        if (take_word("false")) {
            out = false;
            return true;
        }
        return false;
    }

    // A string without escapes; the whole text's UTF-8 is checked beforehand.
    bool string(std::string_view& out) {
        skip_space();
        if (peek() != '"') return false;
        const char* start = ++p_;
        // Eight bytes at a time up to the first quote, backslash or control byte.
        for (std::uint64_t word; left() >= sizeof word; p_ += sizeof word) {
            std::memcpy(&word, p_, sizeof word);
            if (special_byte(word)) break;
        }
        for (;;) {
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') break;
            if (c == '\\' || c < 0x20) return false;  // the end reads as a zero byte
            ++p_;
        }
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
    }

    bool key(std::string_view& out) { return string(out) && take(':'); }

    // The key `name` and its colon, taken when they come next as the writer writes them.
    bool expected_key(std::string_view name) {
        skip_space();
        if (left() < name.size() + 3 || p_[0] != '"' || p_[name.size() + 1] != '"' || p_[name.size() + 2] != ':')
            return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (p_[i + 1] != name[i]) return false;
        p_ += name.size() + 3;
        return true;
    }

    bool number(Number& out) {
        skip_space();
        const char* start = p_;
        const bool negative = peek() == '-';
        if (negative) ++p_;
        // The digits, up to 19 of them, as an integer, and how many came after the point.
        std::uint64_t digits = 0;
        int count = 0, after_point = 0;
        auto take_digits = [&](int& counted) {
            for (; is_digit(peek()); ++p_, ++counted)
                if (count++ < 19) digits = digits * 10 + static_cast<std::uint64_t>(peek() - '0');
        };
        int before_point = 0;
        if (peek() == '0') {
            ++p_;
            ++count;
        } else if (is_digit(peek())) {
            take_digits(before_point);
        } else {
            return false;
        }
        bool integer = true;
        if (peek() == '.') {
            ++p_;
            if (!is_digit(peek())) return false;
            take_digits(after_point);
            integer = false;
        }
        int exponent = 0;
        if (peek() == 'e' || peek() == 'E') {
            ++p_;
            const bool down = peek() == '-';
            if (peek() == '+' || peek() == '-') ++p_;
            if (!is_digit(peek())) return false;
            for (; is_digit(peek()); ++p_)
                if (exponent < 1000) exponent = exponent * 10 + (peek() - '0');
            if (down) exponent = -exponent;
            integer = false;
        }
        if (integer && count <= 19) {
            if (!negative) {
                out.kind = Number::Kind::Unsigned;
                out.u = digits;
            } else if (digits == 0) {
                out.kind = Number::Kind::Unsigned;  // "-0" is the integer zero
                out.u = 0;
            } else {
                if (digits > std::uint64_t{1} << 63) return false;
                out.kind = Number::Kind::Signed;
                out.i = static_cast<std::int64_t>(0 - digits);
            }
            return true;
        }
        // Beyond 19 digits an integer may still fit 64 bits, or the record layer takes it
        // through a double: left to it.
        if (integer) return false;
        out.kind = Number::Kind::Float;
        // A mantissa and a power of ten both exact in a double give the nearest double in one
        // rounded operation.
        constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const int scale = exponent - after_point;
        if (count <= 15 && scale >= -22 && scale <= 22) {
            const double m = static_cast<double>(digits);
            out.f = scale < 0 ? m / powers[-scale] : m * powers[scale];
            if (negative) out.f = -out.f;
            return true;
        }
        // Out of range either way (an overflow, or an underflow to zero) is left to the record layer.
        return whole(std::from_chars(start, p_, out.f));
    }

private:
    // The conversion took the whole token.
    bool whole(std::from_chars_result r) const { return r.ec == std::errc{} && r.ptr == p_; }

    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    char peek() const { return p_ < end_ ? *p_ : '\0'; }

    bool take_word(std::string_view word) {
        skip_space();
        if (left() < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
        p_ += word.size();
        return true;
    }

    void skip_space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    const char* p_;
    const char* end_;
};

// An object of exactly the members `names`, each once, in any order; `take(i)` reads the
// value of names[i].
template <std::size_t N, class Take>
bool members(Scanner& in, const std::string_view (&names)[N], Take&& take) {
    static_assert(N <= 32);
    if (!in.take('{')) return false;
    std::uint32_t seen = 0;
    for (std::size_t n = 0; n < N; ++n) {
        if (n > 0 && !in.take(',')) return false;
        std::size_t i = n;
        if (!in.expected_key(names[n])) {
            std::string_view key;
            if (!in.key(key)) return false;
            i = 0;
            while (i < N && !same(names[i], key)) ++i;
        }
        if (i == N || (seen >> i & 1u) != 0) return false;
        seen |= 1u << i;
        if (!take(i)) return false;
    }
    return in.take('}');
}

// An object of one member named names[i]: `take(i)` reads its value.
template <std::size_t N, class Take>
bool one_of(Scanner& in, const std::string_view (&names)[N], Take&& take) {
    if (!in.take('{')) return false;
    std::size_t i = 0;
    while (i < N && !in.expected_key(names[i])) ++i;
    if (i == N || !take(i)) return false;
    return in.take('}');
}

// Each element of an array read into a new last item of `out`.
template <class T, class Read>
bool list(Scanner& in, std::vector<T>& out, Read&& read) {
    if (!in.take('[')) return false;
    if (in.take(']')) return true;
    do {
        if (!read(in, out.emplace_back())) return false;
    } while (in.take(','));
    return in.take(']');
}

bool read_id(Scanner& in, Id& out) {
    std::string_view text;
    if (!in.string(text)) return false;
    out.assign(text);
    return true;
}

bool read_f32(Scanner& in, float& out) {
    Number n;
    if (!in.number(n)) return false;
    out = static_cast<float>(n.as_double());
    return true;
}

bool read_index(Scanner& in, std::size_t& out) {
    Number n;
    if (!in.number(n) || n.kind != Number::Kind::Unsigned) return false;
    out = static_cast<std::size_t>(n.u);
    return true;
}

bool read_rect(Scanner& in, FloatRect& out) {
    if (!in.take('[')) return false;
    for (std::size_t i = 0; i < out.size(); ++i)
        if ((i > 0 && !in.take(',')) || !read_f32(in, out[i])) return false;
    return in.take(']');
}

bool read_height(Scanner& in, std::optional<float>& out) {
    if (in.take_null()) {
        out.reset();
        return true;
    }
    return read_f32(in, out.emplace());
}

bool read_axis(Scanner& in, SplitAxis& out) {
    std::string_view text;
    if (!in.string(text)) return false;
    if (same(text, "Horizontal")) {
        out = SplitAxis::Horizontal;
    } else if (same(text, "Vertical")) {
        out = SplitAxis::Vertical;
    } else {
        return false;
    }
    return true;
}

bool read_size(Scanner& in, SplitSize& out) {
    static constexpr std::string_view names[] = {"Ratio", "FixedFirst", "FixedSecond"};
    return one_of(in, names, [&](std::size_t i) {
        out.kind = static_cast<SizeKind>(i);
        return read_f32(in, out.value);
    });
}

bool read_entry(Scanner& in, StackEntry<Id>& out) {
    static constexpr std::string_view names[] = {"panel", "open", "height"};
    return members(in, names, [&](std::size_t i) {
        switch (i) {
            case 0: return read_id(in, out.panel);
            case 1: return in.boolean(out.open);
            default: return read_height(in, out.height);
        }
    });
}

// `depth` counts from the root node (1). Deeper than a valid layout goes is left to the
// record layer, whose nesting cap then decides.
bool read_node(Scanner& in, Node<Id>& out, std::size_t depth) {
    static constexpr std::string_view kinds[] = {"Tabs", "Stack", "Split"};
    if (depth > MAX_DEPTH) return false;
    return one_of(in, kinds, [&](std::size_t kind) {
        if (kind == 0) {
            static constexpr std::string_view names[] = {"panels", "active"};
            auto& tabs = out.value.emplace<Tabs<Id>>();
            return members(in, names, [&](std::size_t i) {
                return i == 0 ? list(in, tabs.panels, read_id) : read_index(in, tabs.active);
            });
        }
        if (kind == 1) {
            static constexpr std::string_view names[] = {"entries"};
            auto& stack = out.value.emplace<Stack<Id>>();
            return members(in, names, [&](std::size_t) { return list(in, stack.entries, read_entry); });
        }
        static constexpr std::string_view names[] = {"axis", "size", "first", "second"};
        auto& split = out.value.emplace<Split<Id>>();
        return members(in, names, [&](std::size_t i) {
            switch (i) {
                case 0: return read_axis(in, split.axis);
                case 1: return read_size(in, split.size);
                case 2: return read_node(in, *split.first, depth + 1);
                default: return read_node(in, *split.second, depth + 1);
            }
        });
    });
}

bool read_window(Scanner& in, Floating<Id>& out) {
    static constexpr std::string_view names[] = {"panels", "active", "rect"};
    return members(in, names, [&](std::size_t i) {
        switch (i) {
            case 0: return list(in, out.panels, read_id);
            case 1: return read_index(in, out.active);
            default: return read_rect(in, out.rect);
        }
    });
}

bool read_layout(Scanner& in, Layout<Id>& out) {
    static constexpr std::string_view names[] = {"root", "floating"};
    return members(in, names, [&](std::size_t i) {
        if (i == 1) return list(in, out.floating, read_window);
        if (in.take_null()) return true;
        return read_node(in, out.root.emplace(), 1);
    });
}

}  // namespace

std::optional<Layout<std::string>> layout_in_written_form(std::string_view text) {
    if (text.size() > zorva::json::DEFAULT_MAX_TEXT_BYTES) return std::nullopt;
    if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
    Scanner in(text);
    Layout<Id> out;
    if (!read_layout(in, out) || !in.at_end()) return std::nullopt;
    return out;
}

}  // namespace quarn::ui::docking::model::detail
