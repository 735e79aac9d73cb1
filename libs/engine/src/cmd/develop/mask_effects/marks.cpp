// Stars and groups of the presets, and the preset a new mask of each tool kind starts with.

#include <fmt/format.h>

#include <algorithm>

#include "handlers.h"
#include "params.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::cmd::mask_effects {
namespace {

// Changes how presets are marked and which one a tool kind starts with, all within the library
// preferences. Commands that take several names turn them into positions through looked_up before
// writing, so an unknown name leaves every preset unchanged. Groups have no list of their own: a
// group exists as long as some preset carries its name, and it is renamed by rewriting those
// presets. The star and group commands answer with saved_listing, while tool_effect saves the
// preferences itself and returns the tool map.
constexpr std::string_view FAVORITE = "mask.favoriteEffect", SET_GROUP = "mask.setEffectGroup",
                           RENAME_GROUP = "mask.renameEffectGroup", TOOL = "mask.toolEffect";

// The stored positions of the named presets; the first unknown name is the error.
std::expected<std::vector<std::size_t>, EngineError> looked_up(const Session& s, const std::vector<std::string>& names,
                                                               std::string_view command) {
    // Positions come back in the order of the names. They hold only until the list is reordered or
    // resized, so callers must use them before either.
    std::vector<std::size_t> out;
    for (const auto& n : names) {
        const auto index = effect_index(s, n, command);
        if (!index) return std::unexpected(index.error());
        out.push_back(*index);
    }
    return out;
}

}  // namespace

Outcome favorite_effect(Session& s, const Json& params) {
    const auto names = names_param(params, FAVORITE);
    if (!names) return std::unexpected(names.error());
    const auto found = looked_up(s, *names, FAVORITE);
    if (!found) return std::unexpected(found.error());
    auto& effects = s.library.prefs.mask_effects.edit();
    const auto* favorite = param(params, "favorite");
    // A boolean `favorite` sets the star to that value; without one, the star of each preset is
    // flipped on its own, so a mixed choice stays mixed.
    for (const std::size_t i : *found)
        effects[i].favorite = favorite && favorite->is_boolean() ? favorite->get<bool>() : !effects[i].favorite;
    return saved_listing(s);
}

Outcome set_group(Session& s, const Json& params) {
    const auto names = names_param(params, SET_GROUP);
    if (!names) return std::unexpected(names.error());
    const auto group_text = str_param(params, "group");
    // An empty text is a valid request to take presets out of their group, so only a missing one
    // is an error.
    if (!group_text) return std::unexpected(bad(SET_GROUP, "missing `group` (\"\" = none)"));
    std::string group(base::trim_white(*group_text));
    const auto found = looked_up(s, *names, SET_GROUP);
    if (!found) return std::unexpected(found.error());
    auto& effects = s.library.prefs.mask_effects.edit();
    // Takes over the spelling already in use when same_text finds the group on some preset, so
    // that one group does not split into two that differ only in spelling. The first match in list
    // order decides; the empty group needs no such search.
    if (!group.empty()) {
        const auto spelled = std::ranges::find_if(effects, [&](const MaskEffect& e) {
            return same_text(group, e.group);
        });
        if (spelled != effects.end()) group = spelled->group;
    }
    // Copied from `group`, which holds its own text and does not refer into the list being
    // written.
    for (const std::size_t i : *found) effects[i].group = group;
    return saved_listing(s);
}

// An empty `to` dissolves the group by clearing it on its presets. Nothing compares `to` with
// other groups, so renaming to one in use merges the two.
Outcome rename_group(Session& s, const Json& params) {
    const auto group = name_of(params, "group", RENAME_GROUP);
    if (!group) return std::unexpected(group.error());
    const auto to_text = str_param(params, "to");
    if (!to_text) return std::unexpected(bad(RENAME_GROUP, "missing `to` (\"\" = ungroup)"));
    const std::string to(base::trim_white(*to_text));
    auto& effects = s.library.prefs.mask_effects.edit();
    std::size_t renamed = 0;
    // Presets without a group are left out of the comparison, so they can never be drawn into the
    // rename.
    for (auto& e : effects)
        if (!e.group.empty() && same_name(*group, e.group)) {
            e.group = to;
            ++renamed;
        }
    // No match means that nothing was changed, so the request ends here without saving.
    if (renamed == 0) return std::unexpected(bad(RENAME_GROUP, fmt::format("no group `{}`", *group)));
    return saved_listing(s);
}

// A name sets the default of the tool kind; a missing or blank one removes it, which also succeeds
// when none was set.
Outcome tool_effect(Session& s, const Json& params) {
    const auto tool = name_of(params, "tool", TOOL);
    if (!tool) return std::unexpected(tool.error());
    auto& tools = s.library.prefs.mask_tool_effects;
    if (const auto name = str_param(params, "name"); name && !base::trim_white(*name).empty()) {
        const auto index = effect_index(s, *name, TOOL);
        if (!index) return std::unexpected(index.error());
        // Stores the preset's own spelling and not the text typed, because the map refers to
        // presets by name.
        tools[*tool] = s.library.prefs.mask_effects[*index].name;
    } else {
        tools.erase(*tool);
    }
    if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    // The reply carries the whole map after the change; starting from object() makes it {} and not
    // null when no defaults are left.
    Json map = Json::object();
    for (const auto& [kind, chosen] : tools) map[kind] = chosen;
    return Json{{"toolEffects", std::move(map)}};
}

}  // namespace zorva::engine::cmd::mask_effects
