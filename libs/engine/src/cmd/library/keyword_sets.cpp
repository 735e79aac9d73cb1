// The keyword sets: saving, choosing and deleting them, and toggling one slot's keyword on
// the target photos.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "keyword_handlers.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::cmd::keywords {
namespace {

using Json = nlohmann::json;
namespace kw = catalog::keywords;

// Set names match whatever their letter case and surrounding white space.
bool same_set_name(std::string_view a, std::string_view b) {
    return kw::same(base::trim_white(a), base::trim_white(b));
}

// The built-in set's name is reserved: use_set takes it as "no saved set chosen" and save_set
// refuses it.
bool is_recent_name(std::string_view name) { return same_set_name(name, RECENT_SET); }

// Gives end() when nothing matches. The iterator points into the preferences' own vector, so
// adding or erasing a set makes it unusable.
std::vector<KeywordSet>::iterator find_set(Session& s, std::string_view name) {
    auto& sets = s.library.prefs.keyword_sets;
    return std::ranges::find_if(sets, [&](const KeywordSet& set) { return same_set_name(set.name, name); });
}

// The handlers change the preferences in memory first and return through here, so the answer shows
// the state after the change and is given only once the preferences are saved.
Outcome saved_sets(Session& s) {
    if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    return keyword_sets_json(s);
}

constexpr std::string_view USE_SET = "keyword.useSet";
constexpr std::string_view SAVE_SET = "keyword.saveSet";
constexpr std::string_view DELETE_SET = "keyword.deleteSet";
constexpr std::string_view TOGGLE = "keyword.toggleFromSet";

std::string no_set(std::string_view name) { return fmt::format("no keyword set `{}`", name); }
std::string set_taken(std::string_view name) { return fmt::format("there is a keyword set \u201c{}\u201d already", name); }

}  // namespace

std::optional<std::uint64_t> whole_count(const Json& value) {
    if (const auto n = whole_number(value)) return n;
    if (!value.is_number_float()) return std::nullopt;
    const double x = value.get<double>();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // upper bound keeps the cast below in range: 2.0 gives 2, while 2.5, -1.0 and 4294967296.0
    // give none.
    if (!(x >= 0.0 && x <= 4294967295.0) || std::floor(x) != x) return std::nullopt;
    return static_cast<std::uint64_t>(x);
}

// A single string counts as a list of one. A missing key or a value of another type gives an empty
// list, and elements that are not strings are skipped: ["a", 3, "b"] gives a and b.
std::vector<std::string> strs(const Json& params, std::string_view key) {
    const Json* value = param(params, key);
    if (!value) return {};
    if (value->is_string()) return {value->get<std::string>()};
    std::vector<std::string> out;
    if (value->is_array())
        for (const Json& element : *value)
            if (element.is_string()) out.push_back(element.get<std::string>());
    return out;
}

// Positions matter, because toggle_from_set picks a keyword by its slot number. A blank entry
// therefore stays as a blank slot, a repeat turns blank instead of closing the gap, and only
// trailing blanks are dropped: ["Cat", "", "cat", "Dog", "cat"] becomes ["Cat", "", "", "Dog"].
std::vector<std::string> slots(std::span<const std::string> list) {
    std::vector<std::string> out;
    // The cut comes before the cleaning, so an entry beyond the last slot never moves up to fill a
    // blank one.
    for (const auto& item : list.first(std::min(list.size(), SET_SLOTS))) {
        std::string cleaned = kw::clean(item);
        const bool repeat = std::ranges::any_of(
            out, [&](const std::string& taken) { return !taken.empty() && kw::same(taken, cleaned); });
        out.push_back(repeat ? std::string() : std::move(cleaned));
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Falls back to the recent keywords both when no set is chosen and when the chosen name matches
// none of the saved sets.
std::vector<std::string> current_keywords(const Session& s) {
    const auto& prefs = s.library.prefs;
    std::vector<std::string> out = prefs.recent_keywords;
    if (prefs.keyword_set) {
        const auto set = std::ranges::find_if(prefs.keyword_sets, [&](const KeywordSet& candidate) {
            return same_set_name(candidate.name, *prefs.keyword_set);
        });
        if (set != prefs.keyword_sets.end()) out = set->keywords;
    }
    // Only shortens. A shorter list is not padded, so callers must check its size before they
    // index it.
    if (out.size() > SET_SLOTS) out.resize(SET_SLOTS);
    return out;
}

Json keyword_sets_json(const Session& s) {
    const auto& prefs = s.library.prefs;
    Json sets = Json::array();
    // The recent list goes first, in full, under the reserved name. The "keywords" entry below is
    // cut to the number of slots.
    sets.push_back(Json{{"keywords", prefs.recent_keywords}, {"name", RECENT_SET}});
    for (const auto& set : prefs.keyword_sets) sets.push_back(Json{{"keywords", set.keywords}, {"name", set.name}});
    return Json{{"current", prefs.keyword_set ? *prefs.keyword_set : std::string(RECENT_SET)},
                {"keywords", current_keywords(s)},
                {"sets", std::move(sets)}};
}

Outcome list_sets(Session& s, const Json&) { return keyword_sets_json(s); }

Outcome use_set(Session& s, const Json& params) {
    const auto typed = str_param(params, "name");
    const std::string name(base::trim_white(typed ? *typed : RECENT_SET));
    if (name.empty() || is_recent_name(name)) {
        // The built-in set is stored as no choice at all, and toggle_from_set relies on that to
        // know when to restore the recent list.
        s.library.prefs.keyword_set.reset();
    } else {
        const auto set = find_set(s, name);
        if (set == s.library.prefs.keyword_sets.end()) return std::unexpected(bad(USE_SET, no_set(name)));
        // Keeps the set's own spelling, not the typed one: "travel" chooses a set saved as
        // "Travel" and stores "Travel".
        s.library.prefs.keyword_set = set->name;
    }
    return saved_sets(s);
}

// With `replace`, the named set is overwritten and may get a new name. Without it, a set of the
// same name is overwritten in place, or a new one is added at the end. The checks that can refuse
// come before the first change to the preferences.
Outcome save_set(Session& s, const Json& params) {
    const auto typed = str_param(params, "name");
    const std::string name(base::trim_white(typed ? *typed : std::string_view()));
    if (name.empty() || is_recent_name(name)) return std::unexpected(bad(SAVE_SET, "missing or reserved `name`"));
    auto& sets = s.library.prefs.keyword_sets;

    auto replaced = sets.end();
    if (const auto replace = str_param(params, "replace"); replace && !base::trim_white(*replace).empty()) {
        replaced = find_set(s, *replace);
        if (replaced == sets.end()) return std::unexpected(bad(SAVE_SET, no_set(base::trim_white(*replace))));
    }
    KeywordSet set{name, {}};
    // The key's presence decides, so an empty list saves an empty set. Without the key, a replaced
    // set keeps its keywords, which makes a plain rename possible, and otherwise the current slots
    // are saved.
    if (param(params, "keywords"))
        set.keywords = slots(strs(params, "keywords"));
    else if (replaced != sets.end())
        set.keywords = replaced->keywords;
    else
        set.keywords = current_keywords(s);

    if (replaced == sets.end()) {
        const auto same = find_set(s, name);
        const Json* fresh = param(params, "new");
        // Only a JSON true in `new` turns an existing name into an error; with anything else the
        // save overwrites that set.
        if (same != sets.end() && fresh && fresh->is_boolean() && fresh->get<bool>())
            return std::unexpected(bad(SAVE_SET, set_taken(name)));
        if (same != sets.end())
            *same = std::move(set);
        else
            sets.push_back(std::move(set));
    } else {
        // Comparing addresses leaves out the set being replaced, so it may keep its name or change
        // just its letter case, as from "travel" to "Travel".
        const bool taken = std::ranges::any_of(sets, [&](const KeywordSet& other) {
            return &other != &*replaced && same_set_name(other.name, name);
        });
        if (taken) return std::unexpected(bad(SAVE_SET, set_taken(name)));
        *replaced = std::move(set);
    }
    s.library.prefs.keyword_set = name;
    return saved_sets(s);
}

Outcome delete_set(Session& s, const Json& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(DELETE_SET, "missing `name`"));
    auto& prefs = s.library.prefs;
    // Erases every set whose name matches, and the count tells an unknown name from a deletion.
    const auto removed =
        std::erase_if(prefs.keyword_sets, [&](const KeywordSet& set) { return same_set_name(set.name, *name); });
    if (removed == 0) return std::unexpected(bad(DELETE_SET, no_set(*name)));
    // When the chosen set is the one deleted, the choice returns to the recent keywords.
    if (prefs.keyword_set && same_set_name(*prefs.keyword_set, *name)) prefs.keyword_set.reset();
    return saved_sets(s);
}

// Removes the keyword only when every target has it, otherwise adds it: if two of three photos
// have it, the first call adds it for all three and the next one removes it.
Outcome toggle_from_set(Session& s, const Json& params) {
    const Json* index_value = param(params, "index");
    const auto index = index_value ? whole_count(*index_value) : std::nullopt;
    if (!index || *index < 1 || *index > SET_SLOTS) return std::unexpected(bad(TOGGLE, "`index` must be 1..9"));
    const auto nine = current_keywords(s);
    // An empty slot is no error. With three keywords in the set, index 5 answers that nothing
    // changed, before the targets are even looked up.
    if (*index > nine.size() || nine[*index - 1].empty()) return Json{{"changed", 0}};
    const std::string keyword = nine[*index - 1];

    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    const std::string wanted = kw::clean(keyword);
    // all_of is true for an empty list, so without the first test a call with no targets would ask
    // for a removal. A target the catalog does not find counts as lacking the keyword.
    const bool all_have = !targets->empty() && std::ranges::all_of(*targets, [&](catalog::model::PhotoId id) {
        const auto* photo = s.library.catalog.find_photo(id);
        return photo && std::ranges::any_of(photo->meta.keywords,
                                            [&](const std::string& k) { return kw::same(kw::clean(k), wanted); });
    });

    // A copy, not a reference, taken before the command runs, so that the order can be put back
    // afterwards.
    const auto recent = s.library.prefs.recent_keywords;
    Json ids = Json::array();
    for (const auto id : *targets) ids.push_back(id.value);
    Json meta{{"ids", std::move(ids)}, {all_have ? "removeKeywords" : "addKeywords", Json::array({keyword})}};
    auto result = s.execute("photo.setMeta", meta);
    if (!result) return result;
    // The built-in set's slots are the recent list itself: keep their order.
    if (!s.library.prefs.keyword_set) s.library.prefs.recent_keywords = recent;
    // A result that is not an object is replaced by an empty one, since the keys below can only be
    // set on an object.
    Json answer = result->is_object() ? std::move(*result) : Json::object();
    answer["keyword"] = keyword;
    answer["added"] = !all_have;
    return answer;
}

}  // namespace zorva::engine::cmd::keywords
