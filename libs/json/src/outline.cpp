#include "zorva/json/outline.h"

#include <array>

namespace zorva::json {
namespace {

constexpr bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The bytes that matter inside an object or array outside strings.
constexpr std::array<bool, 256> BRACKETS = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("\"{}[]")) t[c] = true;
    return t;
}();

class Scan {
public:
    explicit Scan(std::string_view text) : t_(text) {}

    std::size_t at() const { return i_; }

    void spaces() {
        while (i_ < t_.size() && is_space(t_[i_])) ++i_;
    }
    // The next byte after white space is `c`: taken.
    bool take(char c) {
        spaces();
        if (i_ >= t_.size() || t_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool next_is(char c) {
        spaces();
        return i_ < t_.size() && t_[i_] == c;
    }
    // A string: its text between the quotes as written, and whether it holds an escape.
    bool string(std::string_view& inner, bool& escaped) {
        if (!take('"')) return false;
        const std::size_t start = i_;
        escaped = false;
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '\\') {
                escaped = true;
                i_ += 2;
            } else if (c == '"') {
                inner = t_.substr(start, i_ - start);
                ++i_;
                return true;
            } else {
                ++i_;
            }
        }
        return false;
    }
    // One value of any kind, to its last byte.
    bool value() {
        spaces();
        if (i_ >= t_.size()) return false;
        std::string_view inner;
        bool escaped = false;
        const char c = t_[i_];
        if (c == '"') return string(inner, escaped);
        if (c != '{' && c != '[') {
            while (i_ < t_.size() && !is_space(t_[i_]) && t_[i_] != ',' && t_[i_] != '}' && t_[i_] != ']') ++i_;
            return true;
        }
        std::size_t depth = 0;
        while (i_ < t_.size()) {
            while (i_ < t_.size() && !BRACKETS[static_cast<unsigned char>(t_[i_])]) ++i_;
            if (i_ >= t_.size()) return false;
            switch (t_[i_]) {
                case '"':
                    if (!string(inner, escaped)) return false;
                    continue;
                case '{':
                case '[': ++depth; break;
                default:
                    if (--depth == 0) {
                        ++i_;
                        return true;
                    }
            }
            ++i_;
        }
        return false;
    }

private:
    std::string_view t_;
    std::size_t i_ = 0;
};

struct Taken {
    std::size_t begin;
    std::size_t end;
};

}  // namespace

std::optional<Outline> outline(std::string_view text, std::span<const std::string_view> path) {
    Scan s(text);
    if (!s.take('{')) return std::nullopt;
    for (const std::string_view wanted : path) {
        for (;;) {
            std::string_view key;
            bool escaped = false;
            if (!s.string(key, escaped) || escaped || !s.take(':')) return std::nullopt;
            if (key == wanted) break;
            if (!s.value() || !s.take(',')) return std::nullopt;
        }
        if (!s.take('{')) return std::nullopt;
    }
    std::vector<Taken> taken;
    if (!s.take('}')) {
        for (;;) {
            std::string_view key;
            bool escaped = false;
            if (!s.string(key, escaped) || !s.take(':')) return std::nullopt;
            if (!s.next_is('{') && !s.next_is('[')) return std::nullopt;
            const std::size_t begin = s.at();
            if (!s.value()) return std::nullopt;
            taken.push_back({begin, s.at()});
            if (s.take(',')) continue;
            if (s.take('}')) break;
            return std::nullopt;
        }
    }
    Outline out;
    std::size_t kept = text.size();
    for (const auto& t : taken) kept -= t.end - t.begin;
    out.rest.reserve(kept + 2 * taken.size());
    out.holes.reserve(taken.size());
    out.values.reserve(taken.size());
    std::size_t copied = 0;
    for (const auto& t : taken) {
        out.rest.append(text.substr(copied, t.begin - copied));
        out.holes.push_back(out.rest.size());
        out.rest.append("[]");
        out.values.push_back(text.substr(t.begin, t.end - t.begin));
        copied = t.end;
    }
    out.rest.append(text.substr(copied));
    return out;
}

}  // namespace zorva::json
