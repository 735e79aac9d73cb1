/*
 * Path arithmetic for keywords whose levels are joined with "|". Two comparisons run side by side:
 * key_of lower-cases and serves as a map key, while same and is_under compare folded text. key_of,
 * level_count and last_level take the path as it is, so typed text goes through clean first.
 */
#include "zorva/catalog/keywords/paths.h"

#include <unordered_set>

#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::keywords {

// The result is never empty: "" gives one empty level and "a||b" gives three. The views point into
// path, which must outlive them.
std::vector<std::string_view> split_levels(std::string_view path) {
    std::vector<std::string_view> levels;
    std::size_t start = 0;
    while (true) {
        const auto bar = path.find('|', start);
        levels.push_back(path.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return levels;
}

std::string_view last_level(std::string_view path) {
    const auto bar = path.rfind('|');
    return bar == std::string_view::npos ? path : path.substr(bar + 1);
}

// " Animals || Cat " becomes "Animals|Cat"; a path of blanks becomes empty.
std::string clean(std::string_view path) {
    std::string out;
    for (auto level : split_levels(path)) {
        level = catalog::detail::trim_white(level);
        if (level.empty()) continue;
        if (!out.empty()) out += '|';
        out += level;
    }
    return out;
}

std::string key_of(std::string_view path) { return base::to_lower(path); }

std::string list_key(std::string_view path) { return key_of(clean(path)); }

bool same(std::string_view a, std::string_view b) { return a == b || query::fold_text(a) == query::fold_text(b); }

bool is_under(std::string_view path, std::string_view ancestor) {
    const std::string p = query::fold_text(path);
    const std::string a = query::fold_text(ancestor);
    if (p == a) return true;
    // The bar test keeps "category" from counting as under "cat", and the size test keeps the
    // index in range.
    return p.size() > a.size() && p.starts_with(a) && p[a.size()] == '|';
}

std::size_t level_count(std::string_view path) {
    std::size_t n = 1;
    for (char c : path) n += c == '|';
    return n;
}

std::optional<std::string> closest(std::string_view path, std::span<const std::string> candidates) {
    const std::string* best = nullptr;
    std::size_t best_levels = 0;
    for (const auto& candidate : candidates) {
        if (!is_under(path, candidate)) continue;
        const std::size_t levels = level_count(candidate);
        // The deepest candidate wins, so "A|B" beats "A" for "A|B|C"; on a tie, >= lets the later
        // one win.
        if (best == nullptr || levels >= best_levels) {
            best = &candidate;
            best_levels = levels;
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

// Drops as many levels as from has without comparing them, so path must already lie under from.
// Moving "Animals|Cat|Tabby" from "Animals|Cat" to "Pets" gives "Pets|Tabby".
std::string reparent(std::string_view path, std::string_view from, std::string_view to) {
    std::size_t skip = 0;
    for (auto level : split_levels(from)) skip += !catalog::detail::trim_white(level).empty();
    std::string out(to);
    for (auto level : split_levels(path)) {
        if (catalog::detail::trim_white(level).empty()) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        if (!out.empty()) out += '|';
        out += level;
    }
    return out;
}

void dedupe(std::vector<std::string>& keywords) {
    std::unordered_set<std::string> seen;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        // The first spelling of a key stays, in order: "Cat", "", "cat", "Dog" shrinks to "Cat",
        // "Dog".
        if (keywords[i].empty() || !seen.insert(key_of(keywords[i])).second) continue;
        if (kept != i) keywords[kept] = std::move(keywords[i]);
        ++kept;
    }
    keywords.resize(kept);
}

}  // namespace zorva::catalog::keywords
