// The view commands of the library group: the filter bar's filter and the sort.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/develop/json_patch.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using catalog::query::Filter;

// 9007199254740991, the largest whole number up to which a double holds each one exactly, so a
// seed survives a JSON reader that keeps numbers as doubles. All its 53 bits are set, which lets
// `next_seed` use it as a mask as well as `sort` as an upper bound.
constexpr std::uint64_t SEED_LIMIT = (std::uint64_t{1} << 53) - 1;

Json count_of(Session& s) { return Json{{"count", s.visible().size()}}; }

// Scrambles 64 bits with unsigned arithmetic that is meant to wrap. Each step can be undone (an
// addition, xors with a shifted copy, products with odd numbers), so two different inputs cannot
// give the same output.
std::uint64_t mix(std::uint64_t x) {
    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A whole number from 0: an unsigned integer, or a signed one that is not negative.
}  // namespace

std::uint64_t next_seed(std::string_view now, std::uint64_t old_seed) {
    std::uint64_t g = 0;
    // The bytes are taken as unsigned, since a negative char would widen to a number with all its
    // high bits set. Each byte is mixed with the result so far, so the order of the characters
    // counts.
    for (const unsigned char b : now) g = mix(g ^ b);
    // The old seed takes part so that a second call with the same `now` text starts from something
    // else. The same two arguments give the same seed.
    return (g ^ mix(old_seed + 1)) & SEED_LIMIT;
}

std::expected<Filter, EngineError> merge_filter(const Filter& base, const Json& partial, std::string_view command) {
    // The merge is done on JSON so that a term missing from `partial` keeps its value from `base`;
    // reading the result back into a Filter is what checks the types.
    Json merged = zorva::json::to_value(base);
    if (partial.is_object()) zorva::develop::presets::deep_merge(merged, partial);
    // A null term is a term not set: it reads as the default.
    for (auto it = merged.begin(); it != merged.end();) it = it->is_null() ? merged.erase(it) : std::next(it);
    auto read = zorva::json::from_value<Filter>(merged);
    if (!read) return std::unexpected(bad(command, read.error().message()));
    Filter out = std::move(*read);
    // Upgraded here, so `filter` checks and stores the upgraded rules.
    if (out.rule_set) out.rule_set->upgrade();
    return out;
}

Outcome filter(Session& s, const Json& params) {
    auto merged = merge_filter(s.library.view.filter, params, FILTER);
    if (!merged) return std::unexpected(std::move(merged.error()));
    // A blank folder drops the term. This is tested before the clash with the source, so the term
    // can be cleared even while a folder is the source.
    if (merged->library_folder && base::trim_white(*merged->library_folder).empty()) {
        merged->library_folder.reset();
    } else if (merged->library_folder && s.library.view.source.kind == view::LibrarySource::Kind::LibraryFolder) {
        return std::unexpected(bad(FILTER, "a folder is already shown (library.source): show another source first"));
    }
    // Rules are checked only when this call sends them; a change to another term is not refused
    // because of rules stored earlier.
    const Json* rules = param(params, "ruleSet");
    if (rules && !rules->is_null() && merged->rule_set) {
        const auto problems = merged->rule_set->check(catalog::query::CatalogReader(s.library.catalog));
        if (!problems.empty()) {
            std::string text;
            for (const auto& p : problems) text += (text.empty() ? "" : "; ") + p.to_string();
            return std::unexpected(bad(FILTER, std::move(text)));
        }
    }
    // Stored only after every check has passed, so a refused call leaves the old filter in place.
    // The count that follows is taken with the new one.
    s.library.view.filter = std::move(*merged);
    return count_of(s);
}

Outcome clear_filter(Session& s, const Json&) {
    s.library.view.filter = Filter{};
    return count_of(s);
}

Outcome sort(Session& s, const Json& params) {
    // All changes go into a copy, which replaces the view's sort at the end; a bad group or seed
    // therefore leaves the key unchanged too.
    catalog::query::Sort next = s.library.view.sort;
    if (const Json* key = param(params, "key")) {
        auto read = zorva::json::from_value<catalog::query::SortKey>(*key);
        if (!read) return std::unexpected(bad(SORT, read.error().message()));
        next.key = *read;
    }
    if (const auto group = str_param(params, "group")) {
        const auto parsed = catalog::dates::parse_group_by(*group);
        if (!parsed) return std::unexpected(bad(SORT, "group must be auto|none|day|month|year"));
        next.group = *parsed;
    }
    const Json* seed = param(params, "seed");
    const bool seed_given = seed && !seed->is_null();
    if (seed_given) {
        const auto value = whole(*seed);
        if (!value || *value > SEED_LIMIT)
            return std::unexpected(bad(SORT, "seed must be an integer from 0 to 2^53 - 1"));
        next.seed = *value;
    }
    if (const Json* ascending = param(params, "ascending"); ascending && ascending->is_boolean())
        next.ascending = ascending->get<bool>();
    // A new shuffle is made only on the change from another key to Random. When the sort is Random
    // already, the seed stays, so switching `ascending` does not reshuffle the photos; a caller
    // who wants another order sends a seed.
    if (next.key == catalog::query::SortKey::Random && !seed_given &&
        s.library.view.sort.key != catalog::query::SortKey::Random)
        next.seed = next_seed(s.now(), s.library.view.sort.seed);
    s.library.view.sort = next;
    return Json(nullptr);
}

}  // namespace zorva::engine::cmd::library
