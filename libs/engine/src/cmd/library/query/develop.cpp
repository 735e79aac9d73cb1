// The develop side's queries: a photo's settings and the sliders with their values, the
// preset list, the profiles and a photo's history.

#include <cmath>

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/catalog/catalog.h"
#include "zorva/develop/control_keys.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/library/query.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/engine/develop/profiles.h"

namespace zorva::engine::cmd::query {

using Json = nlohmann::json;
namespace controls = develop::controls;

namespace {

// Starts from the spec's own JSON, then sets id and value. The key is passed apart from the spec
// because the instances from indexed_instances share a spec but carry keys of their own, so
// spec.id alone would not tell them apart.
Json control_json(const controls::ControlSpec& spec, std::string_view key,
                  const develop::settings::DevelopSettings& settings) {
    Json entry = controls::to_json(spec);
    entry["id"] = key;
    const auto value = controls::get(settings, key);
    // JSON has no NaN or infinity, so a value that is not finite goes out as null, just like a key
    // for which the settings hold no value.
    entry["value"] = value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
    return entry;
}

}  // namespace

Outcome develop_get(Session& s, const Json& params) {
    const auto id = photo_arg(s, params, "develop.get");
    if (!id) return std::unexpected(id.error());
    const auto* photo = s.library.catalog.find_photo(*id);
    // photo_arg can hand back the session's active id without looking it up, so this lookup may
    // still fail. The reply is then null, not an error as in list_history.
    if (!photo) return Json(nullptr);
    Json out = photo->develop->to_json();
    // Indexing by a string key throws on an array or a plain value and would turn null into an
    // object, so the process number is added only to an object.
    if (out.is_object()) out["process"] = photo->develop->process.number;
    return out;
}

// Works on the active photo and reads no id from the params. With no active photo, or one the
// catalog does not find, the list shows the values of default settings.
Outcome develop_controls(Session& s, const Json& params) {
    const auto active = s.active();
    const auto* photo = active ? s.library.catalog.find_photo(*active) : nullptr;
    // settings below may refer to this object, so it has to live until both loops are done.
    const develop::settings::DevelopSettings defaults;
    const auto& settings = photo ? *photo->develop : defaults;
    std::optional<controls::Section> section;
    // A section that cannot be read leaves the filter empty: the reply then lists the controls of
    // every section and no error is raised.
    if (const Json* asked = param(params, "section"))
        if (auto read = zorva::json::from_value<controls::Section>(*asked)) section = *read;
    const auto wanted = [&](const controls::ControlSpec& spec) { return !section || spec.section == *section; };
    Json out = Json::array();
    for (const auto& spec : controls::CONTROLS)
        if (wanted(spec)) out.push_back(control_json(spec, spec.id, settings));
    // The fixed controls come first, then the instances found in these settings, so the length of
    // the list can differ from photo to photo.
    for (const auto& [key, spec] : controls::indexed_instances(settings))
        if (wanted(*spec)) out.push_back(control_json(*spec, key, settings));
    return out;
}

Outcome list_presets(Session& s, const Json&) {
    Json out = Json::array();
    for (const auto& preset : s.library.presets.presets)
        out.push_back(Json{{"builtin", preset.builtin},
                           {"favorite", preset.favorite},
                           {"group", preset.group},
                           {"id", preset.id},
                           {"name", preset.name}});
    return out;
}

Outcome list_profiles(Session& s, const Json&) {
    const auto& favorites = s.library.profile_favorites;
    const auto favorite = [&](std::string_view id) { return std::ranges::find(favorites, id) != favorites.end(); };
    Json out = Json::array();
    for (const auto& look : presets::BUILTIN_PROFILES)
        out.push_back(presets::profile_entry(look.id, look.name, look.group, favorite(look.id), false));
    // Built-in profiles come first, imported ones after. The last argument is what marks an entry
    // as imported.
    for (const auto& lut : s.library.prefs.lut_profiles)
        out.push_back(presets::profile_entry(lut.id, lut.name, lut.group, favorite(lut.id), true));
    return out;
}

Outcome profile_menu(Session& s, const Json&) { return Profiles{s}.menu(); }

Outcome list_history(Session& s, const Json& params) {
    constexpr std::string_view HISTORY = "history.list";
    const auto id = photo_arg(s, params, HISTORY);
    if (!id) return std::unexpected(id.error());
    const auto* photo = s.library.catalog.find_photo(*id);
    if (!photo) return std::unexpected(bad(HISTORY, "no such photo"));
    Json history = Json::array(), versions = Json::array();
    for (const auto& step : photo->history) history.push_back(step.label);
    for (const auto& version : photo->versions)
        versions.push_back(Json{{"created", version.created}, {"name", version.name}});
    // The test is for presence, not for the number: a cursor at step 0 is reported as 0, and null
    // means there is no index.
    const auto cursor = photo->history_index();
    return Json{{"cursor", cursor ? Json(*cursor) : Json(nullptr)},
                {"history", std::move(history)},
                {"versions", std::move(versions)}};
}

}  // namespace zorva::engine::cmd::query
