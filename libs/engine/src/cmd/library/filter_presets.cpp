// Filter presets: the browser's filter saved under a name and brought back whole.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/library/filters.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/json.h"

namespace zorva::engine::cmd::filters {
namespace {

using Json = nlohmann::json;

// Lists, saves, applies and deletes named filters kept in the library's preferences. Saving and
// deleting change the list in memory and then go through saved_presets, which writes the
// preferences and answers with the whole list. Applying only copies a preset into the current
// view, so it writes no preferences. Names are compared without regard to ASCII case throughout.
Json presets_json(const Session& s) {
    Json out = Json::array();
    for (const auto& preset : s.library.prefs.filter_presets)
        out.push_back(Json{{"filter", zorva::json::to_value(preset.filter)}, {"name", preset.name}});
    return out;
}

// Call it after changing the list: it writes the preferences as they are now, and the caller gets
// the list only if the write succeeds.
Outcome saved_presets(Session& s) {
    if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    return presets_json(s);
}

// Gives the end iterator when no name matches. Adding or removing a preset invalidates the result,
// so use it before changing the list.
std::vector<FilterPreset>::iterator named(Session& s, std::string_view name) {
    return std::ranges::find_if(s.library.prefs.filter_presets,
                                [&](const FilterPreset& p) { return base::ascii_iequals(p.name, name); });
}

Outcome list_presets(Session& s, const Json&) { return presets_json(s); }

Outcome save_preset(Session& s, const Json& params) {
    constexpr std::string_view ID = "filter.savePreset";
    const auto typed = str_param(params, "name");
    // A missing name and one of white space alone both end up empty here, so one check refuses
    // both.
    const std::string name(base::trim_white(typed.value_or(std::string_view())));
    if (name.empty()) return std::unexpected(bad(ID, "missing `name`"));
    const auto& filter = s.library.view.filter;
    // A filter equal to a default-built one sets no condition, and a preset of it would do no more
    // than clear the filter.
    if (filter == catalog::query::Filter{})
        return std::unexpected(bad(ID, "the filter is empty: set some filters first"));
    FilterPreset preset{name, filter};
    // A name already in use is overwritten in place, which keeps its position and takes the new
    // spelling: saving "TRIP" over "Trip" leaves one preset, called "TRIP". Other names go to the
    // end of the list.
    if (const auto same = named(s, name); same != s.library.prefs.filter_presets.end())
        *same = std::move(preset);
    else
        s.library.prefs.filter_presets.push_back(std::move(preset));
    return saved_presets(s);
}

Outcome apply_preset(Session& s, const Json& params) {
    constexpr std::string_view ID = "filter.applyPreset";
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(ID, "missing `name`"));
    const auto preset = named(s, *name);
    if (preset == s.library.prefs.filter_presets.end())
        return std::unexpected(bad(ID, fmt::format("no filter preset `{}`", *name)));
    // The whole filter is replaced, so conditions the preset does not hold are dropped rather than
    // merged. The count is taken afterwards and reflects the new filter.
    s.library.view.filter = preset->filter;
    return Json{{"photos", s.visible().size()}};
}

Outcome delete_preset(Session& s, const Json& params) {
    constexpr std::string_view ID = "filter.deletePreset";
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(ID, "missing `name`"));
    // The number of erased entries doubles as the check that the name existed; at zero the list is
    // unchanged and no write is made.
    const auto removed = std::erase_if(s.library.prefs.filter_presets,
                                       [&](const FilterPreset& p) { return base::ascii_iequals(p.name, *name); });
    if (removed == 0) return std::unexpected(bad(ID, fmt::format("no filter preset `{}`", *name)));
    return saved_presets(s);
}

}  // namespace

// Each id here is repeated as the ID constant of the handler that can refuse its input, where it
// goes into error messages, so change both together.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "filter.presets", "Filter Presets", {}, "{} \u2192 [{name, filter}]", always, list_presets,
         false, false},
        {std::nullopt, "filter.savePreset", "Save Filter Preset", {},
         "{name} \u2014 the current filter (library.filter), saved with the library", always, save_preset, true,
         false, "name"},
        {std::nullopt, "filter.applyPreset", "Apply Filter Preset", {},
         "{name} \u2014 replaces the current filter \u2192 {photos}", always, apply_preset, true, false, "name"},
        {std::nullopt, "filter.deletePreset", "Delete Filter Preset", {}, "{name}", always, delete_preset, true,
         false, "name"},
    };
}

}  // namespace zorva::engine::cmd::filters
