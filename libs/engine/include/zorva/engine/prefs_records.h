#pragma once
// The named collections a library's preferences keep: metadata and filter presets, keyword
// sets and the import defaults, whose features are not built yet, each held as the library
// stored it; and the tone-curve presets, colour-label sets, mask-effect presets and imported
// LUT profiles.

#include <optional>
#include <string>
#include <string_view>

#include "zorva/engine/cmd/curves.h"
#include "zorva/engine/cmd/label_sets.h"
#include "zorva/engine/cmd/lut_profiles.h"
#include "zorva/engine/cmd/mask_effects.h"
#include "zorva/engine/held_json.h"

namespace zorva::engine {

class Session;

struct MetadataPreset : HeldRecord {
    static constexpr std::string_view json_name = "MetadataPreset";
};
struct FilterPreset : HeldRecord {
    static constexpr std::string_view json_name = "FilterPreset";
};
struct KeywordSet : HeldRecord {
    static constexpr std::string_view json_name = "KeywordSet";
};
// Tone-curve presets, colour-label sets, mask-effect presets and imported LUT profiles have
// their own records.
using cmd::curves::CurvePreset;
using cmd::manage::LabelSet;
using cmd::lut_profiles::LutProfile;
using cmd::mask_effects::MaskEffect;

}  // namespace zorva::engine

namespace zorva::engine::import {
struct ImportDefaults : HeldRecord {
    static constexpr std::string_view json_name = "ImportDefaults";
};
}  // namespace zorva::engine::import

namespace zorva::engine::profile_refs {
// Points the session's develop presets at the imported LUT profiles their profile names
// mean, taking a new preset generation when one changes. Nothing to map until foreign
// presets are converted.
void refresh(Session& session);
}  // namespace zorva::engine::profile_refs
