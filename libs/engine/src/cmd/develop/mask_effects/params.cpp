// The mask-effect commands' parameter readers, the preset lookup and the listing reply.

#include "params.h"

#include <fmt/format.h>

#include <algorithm>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::mask_effects {

namespace ds = zorva::develop::settings;

// Turns the JSON parameters of the mask-effect commands into checked values and builds the reply
// they share. Each reader returns either its value or an error made with the command's name, so a
// handler can pass a failure straight on. Presets are found in the session's prefs by name, and
// the mask to work on comes from the active photo's develop settings. Commands that change presets
// finish in saved_listing, which writes the prefs before it builds the listing.
std::expected<std::string, EngineError> name_of(const Json& params, std::string_view key, std::string_view command) {
    if (const auto text = str_param(params, key)) {
        const auto trimmed = base::trim_white(*text);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::unexpected(bad(command, fmt::format("missing `{}`", key)));
}

std::expected<std::size_t, EngineError> effect_index(const Session& session, std::string_view name,
                                                     std::string_view command) {
    const auto& effects = session.library.prefs.mask_effects;
    // The order of the arguments matters: same_name trims only its first one, the text the caller
    // gave, and compares the stored name as it is.
    const auto it = std::ranges::find_if(effects, [&](const MaskEffect& e) { return same_name(name, e.name); });
    if (it == effects.end()) return std::unexpected(bad(command, fmt::format("no effect `{}`", name)));
    // The index holds only until the preset list is next changed by an insertion, removal or
    // reorder.
    return static_cast<std::size_t>(it - effects.begin());
}

std::expected<std::vector<std::string>, EngineError> names_param(const Json& params, std::string_view command) {
    std::vector<std::string> names;
    // Entries that are not strings are skipped, and the texts are taken untrimmed, unlike the
    // single "name" below.
    if (const auto* list = param(params, "names"); list && list->is_array())
        for (const auto& v : *list)
            if (v.is_string()) names.push_back(v.get<std::string>());
    // An empty list, or one without a string, counts as not given. The command then needs "name",
    // and the error speaks of that key.
    if (!names.empty()) return names;
    auto one = name_of(params, "name", command);
    if (!one) return std::unexpected(std::move(one.error()));
    return std::vector<std::string>{std::move(*one)};
}

std::expected<ds::Mask, EngineError> selected_mask(const Session& session, const Json& params, std::string_view command) {
    const auto photo = session.active();
    if (!photo) return std::unexpected(bad(command, "no active photo"));
    const auto id = masks::mask_id(params, session.library.active_mask, command);
    if (!id) return std::unexpected(id.error());
    // A photo without develop settings has no masks to search, so it ends in the same "no mask"
    // error as an unknown id.
    if (const auto settings = DevelopReads{session}.develop_of(*photo))
        for (const auto& m : (**settings).masks)
            if (m.id == *id) return m;
    return std::unexpected(bad(command, fmt::format("no mask {}", *id)));
}

std::expected<std::vector<std::string>, EngineError> fields_param(const Json& params, const LocalAdjustments& adjust,
                                                                  std::string_view command) {
    const auto* value = param(params, "fields");
    // An empty list is the code for "all sliders", as in MaskEffect::fields. The cases below must
    // therefore fail rather than return an empty list, or "nothing chosen" would be taken for
    // "everything".
    if (!value || value->is_null() || (value->is_string() && value->get<std::string>() == "all"))
        return std::vector<std::string>{};
    if (value->is_string() && value->get<std::string>() == "changed") {
        auto changed = changed_fields(adjust);
        if (changed.empty()) return std::unexpected(bad(command, "the mask changes no slider; nothing to save"));
        return changed;
    }
    if (value->is_array()) {
        std::vector<std::string> fields;
        // Unknown names and entries that are not strings are dropped without a word as long as one
        // known slider remains: ["exposure", "foo"] gives just "exposure". Repeats stay in the
        // list here; MaskEffect::normalized removes them.
        for (const auto& v : *value)
            if (v.is_string() && std::ranges::find(EFFECT_FIELDS, v.get<std::string>()) != EFFECT_FIELDS.end())
                fields.push_back(v.get<std::string>());
        if (fields.empty())
            return std::unexpected(
                bad(command, fmt::format("`fields` names no slider (one of {})", fmt::join(EFFECT_FIELDS, ", "))));
        return fields;
    }
    return std::unexpected(bad(command, "`fields` is \"all\", \"changed\" or a list of slider names"));
}

std::expected<std::optional<BrushSettings>, EngineError> brush_param(const Json& params, std::string_view command) {
    const auto* value = param(params, "brush");
    // This is a success that holds an empty optional, so a caller has to tell "no brush wanted"
    // apart from the error case.
    if (!value || value->is_null() || (value->is_boolean() && !value->get<bool>()))
        return std::optional<BrushSettings>{};
    auto read = zorva::json::from_value<BrushSettings>(*value);
    if (!read) return std::unexpected(bad(command, fmt::format("`brush`: {}", read.error().message())));
    return std::optional<BrushSettings>{read->normalized()};
}

Json listing(const Session& session) {
    const auto& prefs = session.library.prefs;
    // This stays null when there is no active photo, no selected mask, no settings, no mask with
    // that id, or no preset that matches its sliders.
    Json current = nullptr;
    if (const auto photo = session.active(); photo && session.library.active_mask)
        if (const auto settings = DevelopReads{session}.develop_of(*photo))
            for (const auto& m : (**settings).masks)
                if (m.id == *session.library.active_mask) {
                    if (auto name = matching_effect(session, m.adjust)) current = *name;
                    break;
                }
    Json effects = Json::array();
    for (const auto& e : prefs.mask_effects) effects.push_back(zorva::json::to_value(e));
    Json groups = Json::array();
    for (const auto& g : menu_order(prefs.mask_effects)) {
        Json names = Json::array();
        // The groups carry indices into prefs.mask_effects, so the names must be looked up in the
        // same list that menu_order was given.
        for (const std::size_t i : g.effects) names.push_back(prefs.mask_effects[i].name);
        groups.push_back({{"name", g.name}, {"effects", std::move(names)}});
    }
    Json tools = Json::object();
    for (const auto& [tool, name] : prefs.mask_tool_effects) tools[tool] = name;
    return {{"current", std::move(current)}, {"effects", std::move(effects)}, {"groups", std::move(groups)},
            {"toolEffects", std::move(tools)}};
}

Outcome saved_listing(Session& session) {
    // A failed save returns its error in place of the listing. Nothing here takes back the change
    // already made in the session.
    if (auto saved = LibraryFiles{session}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    return listing(session);
}

}  // namespace zorva::engine::cmd::mask_effects
