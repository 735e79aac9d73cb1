// The Lua table reader: a recursive descent over the subset of Lua that Lightroom writes.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/foreign/crs.h"
#include "zorva/foreign/lua_settings.h"

namespace zorva::foreign {

namespace {

using Read = std::expected<Lua, base::ErrorCause>;

// Reads one Lua value from text into a tree of Lua nodes, and writes numbers back as text.
// parse_lua checks the size, steps over a leading "return" or "name =", and hands over to
// LuaParser::value, which guards the depth and dispatches to the readers for strings, numbers and
// tables; tables call value again for their contents. All readers share the cursor pos and leave
// it just behind what they consumed. Errors come back as values and end the whole read.
std::unexpected<base::ErrorCause> malformed(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, std::move(text)});
}

bool lua_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool ident_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Pure ASCII is copied as it is; one byte from 0x80 up sends the whole text through the UTF-8
// conversion.
std::string valid_text(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return base::to_valid_utf8(bytes);
    return std::string(bytes);
}

class LuaParser {
public:
    explicit LuaParser(std::string_view text) : text_(text) {}

    // A view only, so the caller's text must outlive the parser.
    std::string_view text_;
    std::size_t pos = 0;
    int depth = 0;

    // The message names the cursor's place at the time of the call, so where pos stands before a
    // failing return decides what the user is told.
    std::unexpected<base::ErrorCause> fail(std::string_view message,
                                           base::ErrorKind kind = base::ErrorKind::Malformed) const {
        return std::unexpected(base::ErrorCause{kind, fmt::format("{} at byte {}", message, pos)});
    }

    // The level and length of a long bracket "[==[" opening at `at`.
    std::optional<std::pair<std::size_t, std::size_t>> long_open(std::size_t at) const {
        if (at >= text_.size() || text_[at] != '[') return std::nullopt;
        std::size_t i = at + 1;
        while (i < text_.size() && text_[i] == '=') ++i;
        if (i >= text_.size() || text_[i] != '[') return std::nullopt;
        // For "[==[" at 0, i stops at 3: level 2, length 4.
        return std::pair{i - at - 1, i - at + 1};
    }

    // Where the first closing bracket of `level` at or after `from` starts.
    std::optional<std::size_t> find_close(std::size_t from, std::size_t level) {
        // A search that fails must not cost a pass over the rest of the text: unclosed long
        // comments are read on just behind their bracket, and many of them would make reading
        // quadratic. So the last closing bracket of every level is found once, and only a
        // search that will succeed scans, over text that reading then moves past.
        if (!last_close_) {
            last_close_.emplace();
            // Stepping on by one byte lets the second bracket of one candidate open the next, and
            // later finds overwrite earlier ones, which leaves the last position for each level.
            for (std::size_t i = text_.find(']'); i != std::string_view::npos; i = text_.find(']', i + 1)) {
                std::size_t j = i + 1;
                while (j < text_.size() && text_[j] == '=') ++j;
                if (j < text_.size() && text_[j] == ']') (*last_close_)[j - i - 1] = i;
            }
        }
        const auto last = last_close_->find(level);
        // If even the last closing bracket of this level lies before the start, no scan is needed.
        if (last == last_close_->end() || last->second < from) return std::nullopt;
        for (std::size_t i = text_.find(']', from); i != std::string_view::npos; i = text_.find(']', i + 1)) {
            // Counting stops at the wanted level, so a longer run of "=" fails the test below
            // instead of being walked to its end.
            std::size_t j = i + 1;
            while (j < text_.size() && j - i - 1 < level && text_[j] == '=') ++j;
            if (j - i - 1 == level && j < text_.size() && text_[j] == ']') return i;
        }
        return std::nullopt;
    }

    void skip() {
        while (pos < text_.size()) {
            if (lua_space(text_[pos])) {
                ++pos;
                continue;
            }
            if (text_.compare(pos, 2, "--") != 0) return;
            pos += 2;
            if (const auto open = long_open(pos)) {
                const auto close = find_close(pos + open->second, open->first);
                // The closing bracket is level + 2 bytes long. Without one, only the opening
                // bracket is passed over and the comment's text is read as input.
                pos = close ? *close + open->first + 2 : pos + open->second;
                continue;
            }
            const std::size_t eol = text_.find('\n', pos);
            // The cursor stops on the newline itself, which the next round takes as white space.
            pos = eol == std::string_view::npos ? text_.size() : eol;
        }
    }

    // Leaves pos untouched when no name starts here, including when the first byte is a digit.
    // Words such as nil and true are returned like any other name; callers sort them out.
    std::optional<std::string_view> identifier() {
        std::size_t end = pos;
        while (end < text_.size() && ident_byte(text_[end])) ++end;
        if (end == pos || digit(text_[pos])) return std::nullopt;
        const std::string_view word = text_.substr(pos, end - pos);
        pos = end;
        return word;
    }

    Read value() {
        skip();
        // Each nested value counts, so negations and call arguments use up depth just as tables
        // do. This bounds the recursion and with it the stack.
        if (depth >= LUA_MAX_DEPTH) return fail("Lua settings exceed nesting limit", base::ErrorKind::TooLarge);
        ++depth;
        Read out = value_here();
        --depth;
        return out;
    }

    Read value_here() {
        if (pos >= text_.size()) return fail("unexpected end");
        const char c = text_[pos];
        if (c == '"' || c == '\'') return quoted();
        if (c == '-') {
            ++pos;
            // The operand is a full value, so "- 5" with a space works; two dashes in a row never
            // get here, because skip takes them as a comment.
            Read operand = value();
            if (!operand) return operand;
            const double* n = operand->as_number();
            if (!n) return fail("bad negation");
            return Lua{-*n};
        }
        if (c == '.' || digit(c)) return number();
        if (c == '{') return table();
        if (c == '[') {
            const auto open = long_open(pos);
            if (!open) return fail("unexpected character");
            return long_string(*open);
        }
        const auto word = identifier();
        if (!word) return fail("unexpected character");
        if (*word == "nil") return Lua{};
        if (*word == "true") return Lua{true};
        if (*word == "false") return Lua{false};
        // A call such as LOC "$$$/key=Title": its argument stands for it.
        skip();
        // The argument is returned with its localization key still in place; delocalize removes
        // that later.
        if (pos < text_.size() && (text_[pos] == '"' || text_[pos] == '\'' || text_[pos] == '{')) return value();
        if (pos < text_.size() && text_[pos] == '(') {
            ++pos;
            Read inner = value();
            if (!inner) return inner;
            skip();
            // Only one argument is read, and the closing parenthesis may be absent.
            if (pos < text_.size() && text_[pos] == ')') ++pos;
            return inner;
        }
        // Any other bare name counts as nil rather than as an error.
        return Lua{};
    }

    Read long_string(std::pair<std::size_t, std::size_t> open) {
        std::size_t start = pos + open.second;
        // A newline directly behind the opening bracket is not part of the string: "[[", newline,
        // "abc]]" reads as "abc". Backslashes in long strings are kept as they stand.
        if (start < text_.size() && text_[start] == '\n') ++start;
        const auto close = find_close(start, open.first);
        if (!close) return malformed("unterminated long string");
        pos = *close + open.first + 2;
        return Lua{valid_text(text_.substr(start, *close - start))};
    }

    // Copies the runs between escapes in one piece each. The UTF-8 conversion waits for the
    // closing quote, because escapes such as \195\169 build one character from two separate bytes.
    Read quoted() {
        const char quote = text_[pos++];
        std::string bytes;
        while (true) {
            const std::string_view stops = quote == '"' ? std::string_view("\"\\") : std::string_view("'\\");
            const std::size_t stop = text_.find_first_of(stops, pos);
            if (stop == std::string_view::npos) {
                pos = text_.size();
                return fail("unterminated string");
            }
            bytes.append(text_.substr(pos, stop - pos));
            pos = stop;
            if (text_[pos] == quote) {
                ++pos;
                return Lua{valid_text(bytes)};
            }
            if (pos + 1 >= text_.size()) return malformed("bad escape");
            const char e = text_[pos + 1];
            pos += 2;
            switch (e) {
            case 'n':
            case '\n': bytes.push_back('\n'); break;
            case 'r': bytes.push_back('\r'); break;
            case 't': bytes.push_back('\t'); break;
            default:
                if (digit(e)) {
                    int v = e - '0';
                    // Takes at most three digits in all, so \0651 is byte 65 followed by the
                    // character "1". Values above 255, as in \999, are held at 255.
                    for (int k = 0; k < 2 && pos < text_.size() && digit(text_[pos]); ++k) v = v * 10 + (text_[pos++] - '0');
                    bytes.push_back(static_cast<char>(std::min(v, 255)));
                } else {
                    // An escaped quote or backslash stands for itself, and so does any letter not
                    // listed above.
                    bytes.push_back(e);
                }
            }
        }
    }

    Read number() {
        if (text_.size() - pos >= 2 && text_[pos] == '0' && (text_[pos + 1] == 'x' || text_[pos + 1] == 'X')) {
            pos += 2;
            const std::size_t start = pos;
            while (pos < text_.size() && hex_digit(text_[pos])) ++pos;
            if (pos == start) return malformed("cannot parse integer from empty string");
            std::int64_t v = 0;
            // Hexadecimal goes through a signed 64-bit integer: 0x1F gives 31, and anything above
            // 0x7fffffffffffffff is refused.
            const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos, v, 16);
            if (ec == std::errc::result_out_of_range)
                return malformed("number too large to fit in target type");
            return Lua{static_cast<double>(v)};
        }
        const std::size_t start = pos;
        while (pos < text_.size()) {
            const char c = text_[pos];
            // A sign belongs to the number only straight after the exponent letter: "1e-3" is
            // taken whole, while "1-3" stops behind the 1.
            if (digit(c) || c == '.' || c == 'e' || c == 'E' ||
                ((c == '+' || c == '-') && pos > start && (text_[pos - 1] == 'e' || text_[pos - 1] == 'E')))
                ++pos;
            else
                break;
        }
        const auto v = foreign::crs::decimal(text_.substr(start, pos - start));
        if (!v) return fail("bad number");
        return Lua{*v};
    }

    Read table() {
        ++pos;
        Lua::Table t;
        while (true) {
            skip();
            if (pos >= text_.size()) return fail("unterminated table");
            const char c = text_[pos];
            // Separators are simply passed over, so repeated, trailing or absent ones are all
            // accepted.
            if (c == ',' || c == ';') {
                ++pos;
                continue;
            }
            if (c == '}') {
                ++pos;
                return Lua{std::move(t)};
            }
            // "[" opens a key here unless it starts a long bracket; "[[text]]" is a list item.
            if (c == '[' && !long_open(pos)) {
                ++pos;
                Read key = value();
                if (!key) return key;
                skip();
                if (pos >= text_.size() || text_[pos] != ']') return fail("expected ]");
                ++pos;
                skip();
                if (pos >= text_.size() || text_[pos] != '=') return fail("expected =");
                ++pos;
                Read v = value();
                if (!v) return v;
                // Number keys become text, so [1] = 5 is the entry "1" and not a list item. With
                // any other kind of key the value is still read, to move the cursor on, and then
                // dropped.
                if (std::string* s = std::get_if<std::string>(&key->value))
                    t.entries.emplace_back(std::move(*s), std::move(*v));
                else if (const double* n = key->as_number())
                    t.entries.emplace_back(lua_number_text(*n), std::move(*v));
                continue;
            }
            // A word may be a key or the start of an item, such as true or a LOC call. Only a
            // single "=" behind it makes it a key; otherwise the cursor returns here and the item
            // is read afresh.
            const std::size_t mark = pos;
            if (const auto word = identifier()) {
                skip();
                if (pos < text_.size() && text_[pos] == '=' && (pos + 1 >= text_.size() || text_[pos + 1] != '=')) {
                    ++pos;
                    Read v = value();
                    if (!v) return v;
                    t.entries.emplace_back(std::string(*word), std::move(*v));
                    continue;
                }
            }
            pos = mark;
            Read item = value();
            if (!item) return item;
            t.items.push_back(std::move(*item));
        }
    }

private:
    // Filled by the first find_close and then kept, which holds only as long as text_ is not
    // replaced.
    std::optional<std::unordered_map<std::size_t, std::size_t>> last_close_;
};

}  // namespace

// Linear search in which the first of several equal keys wins. The pointer leads into this value
// and must not outlive it; null means no such key or no table.
const Lua* Lua::get(std::string_view key) const {
    const Table* t = as_table();
    if (!t) return nullptr;
    for (const auto& [k, v] : t->entries)
        if (k == key) return &v;
    return nullptr;
}

std::expected<Lua, base::ErrorCause> parse_lua(std::string_view text) {
    if (text.size() > LUA_MAX_BYTES)
        return std::unexpected(base::ErrorCause{base::ErrorKind::TooLarge, "Lua settings exceed 16 MiB"});
    LuaParser p(text);
    p.skip();
    const std::size_t mark = p.pos;
    // Accepts "return {...}", "s = {...}" and a bare value. A first word that is neither is given
    // back, since it may itself be the value.
    const auto word = p.identifier();
    if (!word) {
        p.pos = mark;
    } else if (*word != "return") {
        p.skip();
        if (p.pos < text.size() && text[p.pos] == '=')
            ++p.pos;
        else
            p.pos = mark;
    }
    // Reading ends with this value; text behind it is not looked at.
    return p.value();
}

// Shortest digits that read back as the same double, never with an exponent: 5.0 gives "5", 1e21
// is written out with its 21 zeros, and negative zero gives "-0".
std::string lua_number_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Tiny values need more room than large ones: 5e-324 takes 326 characters, which also fits.
    char buffer[400];  // fixed notation of the largest double is 309 digits
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    return std::string(buffer, end);
}

}  // namespace zorva::foreign
