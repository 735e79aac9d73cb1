// One builder for every foreign preset, and the XMP packet inside a photo's bytes.

#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/presets/import.h"
#include "zorva/engine/presets/read.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/presets/profile_refs.h"

namespace zorva::engine::preset_import {
namespace {

// The result points into `props` and is valid only while that map is unchanged; a missing property
// and one with an empty list both give null.
const std::string* first_text(const meta::xmp::PropertyMap& props, std::string_view name) {
    const auto it = props.find(name);
    return it == props.end() || it->second.empty() ? nullptr : &it->second.front();
}

// A photo's own white balance goes; a named preset one (daylight, ...) is worth keeping.
void drop_photo_sections(nlohmann::json& settings) {
    // Erasing by key throws on JSON that is not an object, so `build` checks for an object before
    // it calls this.
    settings.erase("crop");
    settings.erase("geometry");
    const auto wb = settings.find("wb");
    if (wb == settings.end()) return;
    const auto mode = wb->is_object() ? wb->find("mode") : wb->end();
    // {"mode": "daylight"} stays whole; "custom", "asShot", a missing mode or a mode that is not a
    // string removes the entire section.
    const bool named = wb->is_object() && mode != wb->end() && mode->is_string() && *mode != "custom" &&
                       *mode != "asShot";
    if (!named) settings.erase("wb");
}

}  // namespace

std::optional<Imported> build(const meta::xmp::PropertyMap& props, const meta::xmp::ValueMap* values,
                              std::string_view name, std::optional<std::string_view> default_group, bool from_photo) {
    auto report = foreign::crs::to_partial_report(props, values, foreign::crs::Target{foreign::crs::Target::Kind::Unbound}, 1.5);
    // A reference into `report`, which therefore has to stay alive until the settings are moved
    // out at the end.
    nlohmann::json& settings = *report.partial;
    if (!settings.is_object()) return std::nullopt;
    if (from_photo) drop_photo_sections(settings);
    // The look is added after the photo sections are dropped and before the test for emptiness. A
    // preset that is nothing but a look is kept, while a photo with only a crop gives no preset.
    if (auto look = profile_refs::look_ref(props)) settings["profile"] = nlohmann::json{{"look", std::move(*look)}};
    if (settings.empty()) return std::nullopt;

    std::string group(DEFAULT_IMPORT_GROUP);
    // The group named in the file comes first, then the caller's, then the fixed default.
    if (const auto* given = first_text(props, "crs:Group"); given && !base::trim_white(*given).empty())
        group = std::string(base::trim_white(*given));
    else if (default_group)
        group = std::string(*default_group);
    // A blank UUID is no UUID: presets are found by id, and "user.xmp." alone would be shared.
    std::string id = "user.xmp.";
    // The UUID is lowercased, so the same one written in another case gives the same id. Without
    // it the id comes from group and name, "Film-Warm" for example, which keeps equal names in
    // different groups apart.
    if (const auto* uuid = first_text(props, "crs:UUID"); uuid && !base::trim_white(*uuid).empty())
        id += base::ascii_lower(*uuid);
    else
        id += develop::presets::slug(group + "-" + std::string(name));

    Imported out;
    out.preset.id = std::move(id);
    out.preset.name = std::string(name);
    out.preset.group = std::move(group);
    out.preset.settings = std::move(settings);
    out.unmapped = std::move(report.unmapped);
    return out;
}

std::optional<std::string> embedded_xmp(std::string_view bytes) {
    constexpr std::string_view open = "<x:xmpmeta";
    constexpr std::string_view close = "</x:xmpmeta>";
    const auto from = bytes.find(open);
    if (from == std::string_view::npos) return std::nullopt;
    const auto to = bytes.find(close, from);
    if (to == std::string_view::npos) return std::nullopt;
    // The closing tag is part of the result: with `from` at 100 and `to` at 400, its 12 characters
    // make the length 312.
    return base::to_valid_utf8(bytes.substr(from, to + close.size() - from));
}

}  // namespace zorva::engine::preset_import
