// The import defaults a new photo starts from: rights and creator, the metadata preset, and a
// develop preset chosen by kind or by camera.
#include <algorithm>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/cmd/library/metadata.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/session.h"

namespace zorva::engine::import {

using catalog::model::Photo;

// Falls through from the narrowest rule to the widest. A photo that isn't raw gets other_preset
// whatever its camera; a raw one is looked up by camera when per_camera is on and the camera name
// isn't empty; raw_preset covers the rest. A matching camera entry ends the search even when its
// preset is unset, so with raw_preset "A" and an entry for the camera that holds none, the result
// is none, not "A".
std::optional<std::string> ImportDefaults::preset_for(bool raw, std::string_view camera) const {
    if (!raw) return other_preset;
    if (per_camera && !camera.empty()) {
        const auto entry = std::find_if(cameras.begin(), cameras.end(),
                                        [&](const CameraDefault& c) { return base::ascii_iequals(c.camera, camera); });
        if (entry != cameras.end()) return entry->preset;  // no preset is an answer too
    }
    return raw_preset;
}

void apply_import_defaults(const Session& s, Photo& photo) {
    const ImportDefaults& defaults = s.library.prefs.import_defaults;
    const auto fill_blank = [](catalog::model::CompactText& field, std::string_view given) {
        const auto trimmed = base::trim_white(given);
        // A field holding nothing but white space counts as blank and is replaced, while text
        // already in the photo is kept. A blank default leaves the field untouched.
        if (base::trim_white(field).empty() && !trimmed.empty()) field = std::string(trimmed);
    };
    fill_blank(photo.meta.copyright, defaults.copyright);
    fill_blank(photo.meta.creator, defaults.creator);
    if (defaults.metadata_preset)
        if (const auto* preset = cmd::metadata::find_preset(s.library.prefs.metadata_presets, *defaults.metadata_preset))
            cmd::metadata::apply_to(photo.meta, preset->fields.get());

    auto start = photo.camera_defaults();
    // Cleared first so that a look from an earlier call can't survive when no preset applies this
    // time.
    photo.import_look.reset();
    const bool raw = photo.kind == catalog::model::MediaKind::Raw && !photo.preview_only;
    if (const auto id = defaults.preset_for(raw, photo.meta.camera)) {
        const auto& presets = s.library.presets.presets;
        const auto preset = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == *id; });
        // An id that no longer matches a preset, or a preset whose apply gives nothing, falls
        // through to the plain camera defaults at the end.
        if (preset != presets.end()) {
            if (auto applied = preset->apply(start, 1.0)) {
                // The look is recorded just when the preset changed something against the camera
                // defaults. It copies the settings, so it must come before the next line moves
                // them away.
                if (!(*applied == start)) photo.import_look = catalog::model::SharedSettings(*applied);
                photo.develop = catalog::model::SharedSettings(std::move(*applied));
                return;
            }
        }
    }
    photo.develop = catalog::model::SharedSettings(std::move(start));
}

}  // namespace zorva::engine::import
