// The view commands of the library group: the filter bar's filter, the sort and its shuffle,
// holding the view, refreshing it, and its date headers.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/develop/json_patch.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using catalog::query::Filter;

// Changes how the library view filters, orders, groups and holds its photos. Requests are merged
// into a copy of the present filter or sort and checked there, and the copy replaces the stored
// one only at the end, so a refused request leaves the view alone. Random order is driven by a
// seed kept in the sort, which the request gives or next_seed derives from the time text and the
// previous seed. Seeds stay below 2^53, the range in which a double holds every integer exactly,
// so they survive JSON readers that use doubles.
constexpr std::uint64_t SEED_LIMIT = (std::uint64_t{1} << 53) - 1;

Json count_of(Session& s) { return Json{{"count", s.visible().size()}}; }

// Unsigned arithmetic wraps modulo 2^64 by definition. The shifts with xor and the odd multipliers
// can each be undone, so different inputs give different outputs.
std::uint64_t mix(std::uint64_t x) {
    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// "seed" of "library.sort" and "library.shuffle": none when missing or null.
std::expected<std::optional<std::uint64_t>, EngineError> seed_of(const Json& params, std::string_view command) {
    const Json* seed = param(params, "seed");
    // Three outcomes: no seed is a success holding none, a valid seed is a success holding a
    // value, and anything else is an error.
    if (!seed || seed->is_null()) return std::nullopt;
    const auto value = whole_number(*seed);
    if (!value || *value > SEED_LIMIT)
        return std::unexpected(bad(command, "seed must be an integer from 0 to 2^53 - 1"));
    return value;
}

}  // namespace

// The old seed takes part, so two shuffles with the same time text do not start from the same
// input. The final `&` works as a mask only because SEED_LIMIT has all its low 53 bits set.
std::uint64_t next_seed(std::string_view now, std::uint64_t old_seed) {
    std::uint64_t g = 0;
    for (const unsigned char b : now) g = mix(g ^ b);
    return (g ^ mix(old_seed + 1)) & SEED_LIMIT;
}

// Goes through JSON: `base` is written out, `partial` is merged over it and the result is read
// back, so terms not named in `partial` keep their value. A `partial` that is not an object
// changes nothing.
std::expected<Filter, EngineError> merge_filter(const Filter& base, const Json& partial, std::string_view command) {
    Json merged = zorva::json::to_value(base);
    if (partial.is_object()) zorva::develop::presets::deep_merge(merged, partial);
    // A null term is a term not set: it reads as the default.
    for (auto it = merged.begin(); it != merged.end();) it = it->is_null() ? merged.erase(it) : std::next(it);
    auto read = zorva::json::from_value<Filter>(merged);
    if (!read) return std::unexpected(bad(command, read.error().message()));
    Filter out = std::move(*read);
    if (out.rule_set) out.rule_set->upgrade();
    return out;
}

Outcome filter(Session& s, const Json& params) {
    auto merged = merge_filter(s.library.view.filter, params, FILTER);
    if (!merged) return std::unexpected(std::move(merged.error()));
    // A blank folder is the way to clear this term, so it is handled before the clash with a
    // folder source is tested.
    if (merged->library_folder && base::trim_white(*merged->library_folder).empty()) {
        merged->library_folder.reset();
    } else if (merged->library_folder && s.library.view.source.kind == view::LibrarySource::Kind::LibraryFolder) {
        return std::unexpected(bad(FILTER, "a folder is already shown (library.source): show another source first"));
    }
    // The rule set is checked only when this request brings one; a change to another term does not
    // test the stored rules again.
    const Json* rules = param(params, "ruleSet");
    if (rules && !rules->is_null() && merged->rule_set) {
        const auto problems = merged->rule_set->check(catalog::query::CatalogReader(s.library.catalog));
        if (!problems.empty()) return std::unexpected(bad(FILTER, problems_text(problems)));
    }
    s.library.view.filter = std::move(*merged);
    return count_of(s);
}

Outcome clear_filter(Session& s, const Json&) {
    s.library.view.filter = Filter{};
    return count_of(s);
}

Outcome sort(Session& s, const Json& params) {
    // A working copy; the stored sort is still the old one until the end, and the test for Random
    // below relies on that.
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
    const auto seed = seed_of(params, SORT);
    if (!seed) return std::unexpected(std::move(seed.error()));
    const bool seed_given = seed->has_value();
    if (seed_given) next.seed = **seed;
    if (const Json* ascending = param(params, "ascending"); ascending && ascending->is_boolean())
        next.ascending = ascending->get<bool>();
    // A new seed is drawn only on switching to Random. Sending Random again, for instance to
    // change `ascending`, keeps the seed and with it the shuffled order.
    if (next.key == catalog::query::SortKey::Random && !seed_given &&
        s.library.view.sort.key != catalog::query::SortKey::Random)
        next.seed = next_seed(s.now(), s.library.view.sort.seed);
    s.library.view.sort = next;
    return Json(nullptr);
}

Outcome shuffle(Session& s, const Json& params) {
    const auto seed = seed_of(params, SHUFFLE);
    if (!seed) return std::unexpected(std::move(seed.error()));
    auto& sort = s.library.view.sort;
    // Has to read the old seed before replacing it. Unlike `sort`, this draws a new seed even when
    // the order is already random.
    sort.seed = seed->value_or(next_seed(s.now(), sort.seed));
    sort.key = catalog::query::SortKey::Random;
    return Json(nullptr);
}

Outcome refresh(Session& s, const Json&) {
    s.library.view.forget_lists();
    return Json(nullptr);
}

Outcome hold_view(Session& s, const Json& params) {
    auto& view = s.library.view;
    // Without `on`, or with null, the command toggles the hold.
    bool wanted = !view.hold;
    if (const Json* on = param(params, "on"); on && !on->is_null()) {
        if (!on->is_boolean()) return std::unexpected(bad(HOLD_VIEW, "on must be true or false"));
        wanted = on->get<bool>();
    }
    if (wanted != view.hold) {
        // Set before saving because save_prefs takes no value and works from the session; if
        // saving fails, the flag is put back and the lists are kept.
        view.hold = wanted;
        if (auto saved = LibraryFiles{s}.save_prefs(); !saved) {
            view.hold = !wanted;
            return std::unexpected(std::move(saved.error()));
        }
        view.forget_lists();
    }
    return Json{{"hold", view.hold}};
}

// `by` applies to this answer alone; the grouping stored in the sort is not changed.
Outcome groups(Session& s, const Json& params) {
    auto by = s.library.view.sort.group;
    if (const auto text = str_param(params, "by")) {
        const auto parsed = catalog::dates::parse_group_by(*text);
        if (!parsed) return std::unexpected(bad(GROUPS, "by must be auto|none|day|month|year"));
        by = *parsed;
    }
    const std::vector<PhotoId> shown = s.visible_cloned();
    Json out = Json::array();
    for (const auto& run : catalog::dates::date_runs(s.library.catalog, shown, s.library.view.sort.key, by))
        out.push_back(zorva::json::to_value(run));
    return out;
}

}  // namespace zorva::engine::cmd::library
