// Export presets: the built-in table, name matching, the session's listing and the
// expansion of a "preset" named in export parameters.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/export/presets.h"
#include "zorva/engine/session.h"

namespace zorva::engine {

namespace export_ {

// Keys a preset leaves out, such as "quality" under "DNG", come from the request or else from the
// option reader's defaults.
std::vector<ExportPreset> builtin_presets() {
    using J = nlohmann::json;
    return {
        {"JPEG (Small)", J{{"format", "jpeg"}, {"quality", 85}, {"longEdge", 2048}, {"colorSpace", "srgb"}}},
        // A long edge of 0 is no size rule: full size.
        {"JPEG (Large)", J{{"format", "jpeg"}, {"quality", 92}, {"longEdge", 0}, {"colorSpace", "srgb"}}},
        {"Original + Settings", J{{"format", "original"}}},
        {"DNG", J{{"format", "dng"}}},
    };
}

// Only the wanted name is trimmed, and case is ignored for ASCII letters alone: " jpeg (small) "
// matches "JPEG (Small)".
bool preset_name_matches(std::string_view stored, std::string_view wanted) {
    return base::ascii_iequals(stored, base::trim_white(wanted));
}

// The result points into the listing, so the listing must outlive it; null means no match. The
// first match wins.
const ListedPreset* find_export_preset(std::span<const ListedPreset> listing, std::string_view wanted) {
    for (const auto& entry : listing)
        if (preset_name_matches(entry.preset.name, wanted)) return &entry;
    return nullptr;
}

}  // namespace export_

// Built-ins come first, so a lookup by name finds them before a saved preset of an equal name.
// Saved presets are copied and the preferences keep theirs.
std::vector<export_::ListedPreset> ExportPresets::all() const {
    std::vector<export_::ListedPreset> out;
    for (auto& preset : export_::builtin_presets()) out.push_back({std::move(preset), true});
    for (const auto& preset : session_.library.prefs.export_presets) out.push_back({preset, false});
    return out;
}

// Parameters without a textual "preset" come back unchanged. Otherwise the preset is the base and
// the request's own keys overwrite it: {"preset": "JPEG (Small)", "quality": 70} keeps the long
// edge of 2048 but takes quality 70.
std::expected<nlohmann::json, EngineError> ExportPresets::expand(const nlohmann::json& params) const {
    const auto name = params.is_object() ? params.find("preset") : params.end();
    if (!params.is_object() || name == params.end() || !name->is_string()) return params;
    const auto& wanted = name->get_ref<const std::string&>();
    // Held in a local because the found entry points into it until its parameters are copied out
    // below.
    const auto listing = all();
    const auto* found = export_::find_export_preset(listing, wanted);
    if (!found)
        return std::unexpected(
            EngineError::failed(fmt::format("unknown export preset `{}` (see export.presets)", wanted), base::ErrorKind::NotFound));
    nlohmann::json out = export_::ExportOptions::known_keys_only(*found->preset.params);
    if (!out.is_object()) return out;
    for (const auto& [key, value] : params.items())
        if (key != "preset") out[key] = value;
    return out;
}

}  // namespace zorva::engine
