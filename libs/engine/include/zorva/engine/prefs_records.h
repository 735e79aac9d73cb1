#pragma once
// The named collections a library's preferences keep for features not built yet: metadata,
// filter, tone-curve and mask-effect presets, colour-label sets, imported LUT profiles,
// keyword sets and the import defaults. Each is held as the library stored it.

#include <optional>
#include <string>
#include <string_view>

#include "zorva/engine/held_json.h"

namespace zorva::engine {

class Session;

struct MetadataPreset : HeldRecord {
    static constexpr std::string_view json_name = "MetadataPreset";
};
struct FilterPreset : HeldRecord {
    static constexpr std::string_view json_name = "FilterPreset";
};
struct CurvePreset : HeldRecord {
    static constexpr std::string_view json_name = "CurvePreset";
};
struct MaskEffect : HeldRecord {
    static constexpr std::string_view json_name = "MaskEffect";
};
struct LabelSet : HeldRecord {
    static constexpr std::string_view json_name = "LabelSet";
};
struct KeywordSet : HeldRecord {
    static constexpr std::string_view json_name = "KeywordSet";
};
// An imported 3D LUT creative profile; its "id" is the profile id that the favourite and
// recent profile lists name.
struct LutProfile : HeldRecord {
    static constexpr std::string_view json_name = "LutProfile";
    // The "id" text, when the record has one.
    std::optional<std::string> id() const;
};

}  // namespace zorva::engine

namespace zorva::engine::import {
struct ImportDefaults : HeldRecord {
    static constexpr std::string_view json_name = "ImportDefaults";
};
}  // namespace zorva::engine::import

namespace zorva::engine::lut_profiles {
// Registers every imported LUT profile of the session for rendering. Nothing to register
// until LUT profiles render.
void register_all(Session& session);
}  // namespace zorva::engine::lut_profiles

namespace zorva::engine::profile_refs {
// Points the session's develop presets at the imported LUT profiles their profile names
// mean, taking a new preset generation when one changes. Nothing to map until foreign
// presets are converted.
void refresh(Session& session);
}  // namespace zorva::engine::profile_refs
