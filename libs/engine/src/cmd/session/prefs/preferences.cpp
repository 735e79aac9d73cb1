// "library.preferences": what the library gives imported photos, how large its thumbnail
// cache grows and when untouched Local photos are forgotten. Every call answers the values
// as they are then, so a call without parameters is a plain query.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/library/metadata.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/session/prefs.h"
#include "zorva/engine/library/prefs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::prefs {
namespace {

using Json = nlohmann::json;

constexpr std::string_view PREFS_ID = "library.preferences";
// Larger values are lowered to the caps, not refused. Both caps fit in 32 bits, which the casts in
// prefs rely on.
constexpr std::uint64_t FORGET_DAYS_CAP = 36'500;
constexpr std::uint64_t CACHE_MB_CAP = 1'048'576;

// A key counts as given when it is there and not null.
const Json* given(const Json& params, std::string_view key) {
    const Json* value = param(params, key);
    return value && !value->is_null() ? value : nullptr;
}

std::optional<std::string> trimmed_text(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return std::string(base::trim_white(value.get_ref<const std::string&>()));
}

// Three cases: without the key the field stays as it is, null, "" or "default" empties it, and a
// known preset id fills it. It uses param and not given, because a null has to reach preset_ref to
// count as a clearing value.
std::expected<void, EngineError> take_preset(const Session& s, const Json& changes, std::string_view key,
                                             std::optional<std::string>& field) {
    const Json* value = param(changes, key);
    if (!value) return {};
    auto ref = preset_ref(s.library.presets.presets, *value);
    if (!ref) return std::unexpected(std::move(ref.error()));
    field = std::move(*ref);
    return {};
}

// Null, "" and "none" clear the field, so a metadata preset called "none" can't be picked here.
// Another type is ignored, where take_preset would refuse it; an unknown name is an error.
std::expected<void, EngineError> take_metadata_preset(const Session& s, const Json& value,
                                                      std::optional<std::string>& field) {
    if (value.is_null()) {
        field.reset();
        return {};
    }
    if (!value.is_string()) return {};
    const std::string& name = value.get_ref<const std::string&>();
    if (name.empty() || name == "none") {
        field.reset();
        return {};
    }
    if (!metadata::find_preset(s.library.prefs.metadata_presets, name))
        return std::unexpected(bad(PREFS_ID, fmt::format("unknown metadata preset `{}` (see metadata.presets)", name)));
    field = name;
    return {};
}

// Builds the replacement list apart from the current one; the first bad entry refuses the whole
// list. The caller has checked that `list` is an array.
std::expected<std::vector<import::CameraDefault>, EngineError> camera_list(const Session& s, const Json& list) {
    std::vector<import::CameraDefault> out;
    out.reserve(list.size());
    for (const Json& entry : list) {
        const Json* camera = param(entry, "camera");
        auto name = camera ? trimmed_text(*camera) : std::nullopt;
        if (!name || name->empty())
            return std::unexpected(bad(PREFS_ID, "each camera default needs `camera` (make + model)"));
        import::CameraDefault made{std::move(*name), std::nullopt};
        // `made.preset` starts empty, so an entry without the key is kept as a camera with no
        // preset.
        if (auto taken = take_preset(s, entry, "preset", made.preset); !taken) return std::unexpected(taken.error());
        out.push_back(std::move(made));
    }
    return out;
}

// The "import" keys in their order; the first refusal ends it.
std::expected<void, EngineError> apply_import(const Session& s, const Json& changes, import::ImportDefaults& out) {
    // Changes go straight into `out`, so a refusal halfway leaves the earlier keys applied to it.
    // The caller must therefore pass a copy and drop it on error.
    if (auto r = take_preset(s, changes, "rawPreset", out.raw_preset); !r) return r;
    if (auto r = take_preset(s, changes, "otherPreset", out.other_preset); !r) return r;
    // A flag of another type is skipped without an error, and so is a text that is not a string
    // below.
    if (const Json* v = param(changes, "perCamera"); v && v->is_boolean()) out.per_camera = v->get<bool>();
    if (const Json* v = param(changes, "showOnCard"); v && v->is_boolean()) out.show_on_card = v->get<bool>();
    if (const Json* v = param(changes, "copyright"))
        if (auto text = trimmed_text(*v)) out.copyright = std::move(*text);
    if (const Json* v = param(changes, "creator"))
        if (auto text = trimmed_text(*v)) out.creator = std::move(*text);
    if (const Json* v = param(changes, "metadataPreset"))
        if (auto r = take_metadata_preset(s, *v, out.metadata_preset); !r) return r;
    // The given list replaces the stored one as a whole, so [] removes all camera defaults. To
    // change a single camera there is the separate `camera` parameter.
    if (const Json* v = param(changes, "cameras"); v && v->is_array()) {
        auto list = camera_list(s, *v);
        if (!list) return std::unexpected(std::move(list.error()));
        out.cameras = std::move(*list);
    }
    return {};
}

// Sets, replaces or removes the default of one camera and leaves the others as they are.
std::expected<void, EngineError> apply_camera(const Session& s, const Json& change, import::ImportDefaults& out) {
    const Json* camera = param(change, "camera");
    auto name = camera ? trimmed_text(*camera) : std::nullopt;
    if (!name || name->empty()) return std::unexpected(bad(PREFS_ID, "`camera.camera` (make + model) is required"));
    std::optional<std::string> preset;
    // The preset is checked before the old entry is removed, and also when `remove` is true, so an
    // unknown preset refuses a removal as well.
    if (auto r = take_preset(s, change, "preset", preset); !r) return r;
    // Removing first keeps the name from being listed twice and moves a changed camera to the end:
    // with A and B stored, setting "a" gives B, a. With `remove` it stops after this step.
    remove_camera_default(out.cameras, *name);
    const Json* remove = param(change, "remove");
    if (!(remove && remove->is_boolean() && remove->get<bool>()))
        out.cameras.push_back({std::move(*name), std::move(preset)});
    return {};
}

Json current(const Session& s) {
    const LibraryPrefs& p = s.library.prefs;
    return Json{{"xmp", json::to_value(XmpPrefs{p.auto_xmp, p.sidecar_naming})},
                {"import", json::to_value(p.import_defaults)},
                {"cacheMb", engine::library::thumb_cache_bytes(p.cache_mb) >> 20},
                {"forgetLocalDays", p.forget_local_days},
                {"persistent", s.library.storage && s.library.storage->persistent}};
}

}  // namespace

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, PREFS_ID, "Library Preferences", {},
         "{import?: {rawPreset?: presetId|\"default\", otherPreset?: presetId|\"default\", perCamera?: bool, "
         "cameras?: [{camera: \"Make Model\", preset: presetId|null}], copyright?: text, creator?: text (given "
         "to imported photos without one), showOnCard?: bool (open the import review when a camera or card is "
         "connected)}, camera?: {camera, preset?, remove?: bool}, cacheMb?: n (0 = default), forgetLocalDays?: n "
         "(forget untouched Local photos of folders not browsed for n days; 0 = never)} \u2014 develop defaults "
         "applied on import (raws / other images / per camera) and the thumbnail cache size, saved with the "
         "library \u2192 {xmp, import, cacheMb, forgetLocalDays, persistent}",
         always, prefs, true, false, "cacheMb camera forgetLocalDays import"},
    };
}

// The outer result tells a refusal, the inner optional tells "no preset". Null, "" and "default"
// give the empty optional; other text must equal a preset id exactly, with case counting.
std::expected<std::optional<std::string>, EngineError> preset_ref(
    std::span<const ::zorva::develop::presets::Preset> presets, const Json& value) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_string())
        return std::unexpected(bad(PREFS_ID, "preset must be a preset id or \"default\", not " + zorva::json::dump_text(value)));
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || text == "default") return std::nullopt;
    const auto same_id = [&](const ::zorva::develop::presets::Preset& p) { return p.id == text; };
    if (std::ranges::any_of(presets, same_id)) return text;
    return std::unexpected(bad(PREFS_ID, fmt::format("unknown preset `{}` (see preset.list)", text)));
}

Outcome prefs(Session& s, const Json& params) {
    // At this top level null means not given, unlike inside `import`, where a null preset clears
    // the field.
    const Json* import_changes = given(params, "import");
    const Json* camera_change = given(params, "camera");
    const Json* forget = given(params, "forgetLocalDays");
    const Json* cache = given(params, "cacheMb");

    // Checked whole on a copy, so that a refusal changes nothing.
    import::ImportDefaults defaults = s.library.prefs.import_defaults;
    if (import_changes)
        if (auto r = apply_import(s, *import_changes, defaults); !r) return std::unexpected(std::move(r.error()));
    // Runs on the same copy after the import changes, so a call with both edits the camera list
    // that `import.cameras` has just put there.
    if (camera_change)
        if (auto r = apply_camera(s, *camera_change, defaults); !r) return std::unexpected(std::move(r.error()));
    s.library.prefs.import_defaults = std::move(defaults);

    if (forget) {
        const auto days = whole_number(*forget);
        if (!days) return std::unexpected(bad(PREFS_ID, "forgetLocalDays must be a whole number of days (0 = never)"));
        // The minimum is taken before the value is narrowed: 40000 becomes 36500, and 4294967297
        // does too, where a bare cast would wrap it to 1.
        s.library.prefs.forget_local_days = static_cast<std::uint32_t>(std::min(*days, FORGET_DAYS_CAP));
    }
    if (cache) {
        const auto mb = whole_number(*cache);
        if (!mb) return std::unexpected(bad(PREFS_ID, "cacheMb must be a number of megabytes"));
        // With `cacheMb` given, set_cache_mb is the one storage call made, also for the other
        // changes in the same request; save_prefs is for requests without it. A call with none of
        // the four keys writes nothing.
        if (auto saved = LibraryFiles{s}.set_cache_mb(static_cast<std::uint32_t>(std::min(*mb, CACHE_MB_CAP))); !saved)
            return std::unexpected(std::move(saved.error()));
    } else if (import_changes || camera_change || forget) {
        if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    }
    return current(s);
}

}  // namespace zorva::engine::cmd::prefs
