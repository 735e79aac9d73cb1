#include "zorva/json/outline.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "container_end.h"
#include "zorva/base/parallel.h"

namespace zorva::json {
namespace {

constexpr bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }


class Scan {
public:
    explicit Scan(std::string_view text, std::size_t at = 0) : t_(text), i_(at) {}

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
        const std::size_t end = detail::container_end(t_, i_);
        if (end == std::string_view::npos) return false;
        i_ = end;
        return true;
    }

private:
    std::string_view t_;
    std::size_t i_;
};

struct Taken {
    std::size_t begin;
    std::size_t end;
};

// Where a scan of the members stopped.
enum class Stop : std::uint8_t { Start, End, Fail };

// The members of the object from `at` (just after its '{' or after a ',' between members)
// as one scan reads them: to the object's '}' (End), to the first ',' after which a later
// start of `starts` stands (Start, that start's index in `next`), or to what it does not
// expect (Fail).
struct Piece {
    std::vector<Taken> taken;
    Stop stop = Stop::Fail;
    std::size_t next = 0;
    // Where the scan would go on after the last ',' it took (else its start), and how many
    // values stand before it; after the '}' when it ended there.
    std::size_t resume = 0;
    std::size_t complete = 0;
};

Piece members(std::string_view text, std::size_t at, std::span<const std::size_t> starts, std::size_t first_later,
              ValueReader* reader, std::size_t piece) {
    Piece out;
    out.resume = at;
    Scan s(text, at);
    std::size_t later = first_later;
    for (;;) {
        std::string_view key;
        bool escaped = false;
        if (!s.string(key, escaped) || !s.take(':')) return out;
        if (!s.next_is('{') && !s.next_is('[')) return out;
        const std::size_t begin = s.at();
        if (!s.value()) return out;
        out.taken.push_back({begin, s.at()});
        if (reader) reader->value(piece, out.taken.size() - 1, text.substr(begin, s.at() - begin));
        if (s.take(',')) {
            out.resume = s.at();
            out.complete = out.taken.size();
            while (later < starts.size() && starts[later] < s.at()) ++later;
            if (later < starts.size() && starts[later] == s.at()) {
                out.stop = Stop::Start;
                out.next = later;
                return out;
            }
            continue;
        }
        if (s.take('}')) {
            out.stop = Stop::End;
            out.resume = s.at();
            out.complete = out.taken.size();
        }
        return out;
    }
}

// A place that looks like the start of a member written without white space: after "},"
// or "],", a key without escapes, a colon and a value starting as `opening` (the first
// member's value up to its first colon, "{\"id\":" say). Only a guess: the scans decide
// whether it is one.
std::size_t likely_start(std::string_view text, std::size_t from, std::size_t to, std::string_view opening) {
    for (std::size_t i = from; i + 2 < to; ++i) {
        i = text.find(',', i);
        if (i == std::string_view::npos || i + 2 >= to) return std::string_view::npos;
        if ((text[i - 1] != '}' && text[i - 1] != ']') || text[i + 1] != '"') continue;
        std::size_t j = i + 2;
        while (j < text.size() && text[j] != '"' && text[j] != '\\') ++j;
        if (j + 1 < text.size() && text[j] == '"' && text[j + 1] == ':' && text.substr(j + 2).starts_with(opening))
            return i + 1;
    }
    return std::string_view::npos;
}

// The first member's value up to its first colon, when that is short; empty otherwise.
std::string_view first_opening(std::string_view text, std::size_t first) {
    constexpr std::size_t LONGEST = 32;
    Scan s(text, first);
    std::string_view key;
    bool escaped = false;
    if (!s.string(key, escaped) || !s.take(':') || (!s.next_is('{') && !s.next_is('['))) return {};
    const std::string_view value = text.substr(s.at(), LONGEST);
    const std::size_t colon = value.find(':');
    return colon == std::string_view::npos ? std::string_view() : value.substr(0, colon + 1);
}

// The values taken and the pieces they came from, in order.
struct Members {
    std::vector<Taken> taken;
    std::vector<std::size_t> pieces;
    std::vector<std::size_t> counts;  // the values each of `pieces` gave
    bool closed = false;              // the object's '}' was met
    std::size_t resume = 0;           // where the scan stopped, after a ',' or the '}'
};

// Each piece of text from a guessed member start is scanned on its own thread. The scan
// from the object's first member is the plain one; where it stops at a guessed start, the
// scan from that start is what the plain scan would do next, and so on. A wrong guess
// only wastes its scan.
Members scan_members(std::string_view text, std::size_t first, std::size_t threads, ValueReader* reader) {
    // Pieces of a megabyte or more, up to sixteen a thread: with the values read as they are
    // scanned, a piece is a long task, and a thread the machine holds up leaves less behind.
    constexpr std::size_t MIN_PIECE = std::size_t{1} << 20;
    const std::size_t length = text.size() - first;
    const std::size_t count = threads <= 1 ? 1 : std::clamp<std::size_t>(length / MIN_PIECE, 1, threads * 16);
    const std::string_view opening = first_opening(text, first);
    std::vector<std::size_t> guesses(count, std::string_view::npos);
    guesses[0] = first;
    if (count > 1 && !opening.empty())
        base::par_for(count - 1, [&](std::size_t k) {
            const std::size_t from = first + length / count * (k + 1);
            guesses[k + 1] = likely_start(text, from, std::min(text.size(), from + length / count), opening);
        });
    std::vector<std::size_t> starts;
    for (std::size_t g : guesses)
        if (g != std::string_view::npos && (starts.empty() || g > starts.back())) starts.push_back(g);
    if (reader) reader->pieces(starts.size());
    std::vector<Piece> pieces(starts.size());
    const auto scan = [&](std::size_t k) {
        pieces[k] = members(text, starts[k], starts, k + 1, reader, k);
        if (reader) reader->piece_done(k);
    };
    if (starts.size() == 1)
        scan(0);
    else
        base::par_for(starts.size(), scan);
    Members out;
    for (std::size_t k = 0;;) {
        Piece& p = pieces[k];
        out.pieces.push_back(k);
        if (p.stop == Stop::Fail) {
            out.taken.insert(out.taken.end(), p.taken.begin(), p.taken.begin() + static_cast<std::ptrdiff_t>(p.complete));
            out.counts.push_back(p.complete);
            out.resume = p.resume;
            return out;
        }
        out.taken.insert(out.taken.end(), p.taken.begin(), p.taken.end());
        out.counts.push_back(p.taken.size());
        if (p.stop == Stop::End) {
            out.closed = true;
            out.resume = p.resume;
            return out;
        }
        k = p.next;
    }
}

}  // namespace

std::optional<std::size_t> members_start(std::string_view text, std::span<const std::string_view> path) {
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
    return s.at();
}

MemberRun scan_members_from(std::string_view text, std::size_t first, std::size_t threads, ValueReader* reader) {
    MemberRun out;
    Scan s(text, first);
    if (s.take('}')) {
        out.closed = true;
        out.resume = s.at();
        return out;
    }
    auto found = scan_members(text, first, threads, reader);
    out.values.reserve(found.taken.size());
    for (const auto& t : found.taken) out.values.emplace_back(t.begin, t.end);
    out.pieces = std::move(found.pieces);
    out.counts = std::move(found.counts);
    out.closed = found.closed;
    out.resume = found.resume;
    return out;
}

std::optional<Outline> outline(std::string_view text, std::span<const std::string_view> path, std::size_t threads,
                               ValueReader* reader) {
    const auto first = members_start(text, path);
    if (!first) return std::nullopt;
    Scan s(text, *first);
    std::vector<Taken> taken;
    Outline out;
    if (!s.take('}')) {
        auto found = scan_members(text, s.at(), threads, reader);
        if (!found.closed) return std::nullopt;
        taken = std::move(found.taken);
        out.pieces = std::move(found.pieces);
    }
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
