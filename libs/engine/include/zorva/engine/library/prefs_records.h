#pragma once
// The named collections a library's preferences keep, each with its own record, and the
// import defaults.

#include <optional>
#include <string>
#include <string_view>

#include "zorva/engine/cmd/develop/curves.h"
#include "zorva/engine/cmd/library/filters.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/engine/cmd/library/label_sets.h"
#include "zorva/engine/cmd/library/metadata.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/import/import.h"

namespace zorva::engine {

class Session;

// Tone-curve, metadata, filter and mask-effect presets, colour-label and keyword sets and
// imported LUT profiles have their own records.
using cmd::curves::CurvePreset;
using cmd::manage::LabelSet;
using cmd::lut_profiles::LutProfile;
using cmd::mask_effects::MaskEffect;
using cmd::keywords::KeywordSet;
using cmd::metadata::MetadataPreset;
using cmd::filters::FilterPreset;

}  // namespace zorva::engine

namespace zorva::engine::profile_refs {
// Points the session's develop presets at the imported LUT profiles their looks name,
// taking a new preset generation when one changes (profile_refs.h).
void refresh(Session& session);
}  // namespace zorva::engine::profile_refs
