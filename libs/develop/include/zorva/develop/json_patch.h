#pragma once
// Merging one JSON value into another, and scaling a partial document towards a
// document, as presets, pasted settings and partial merges use them.

#include <nlohmann/json_fwd.hpp>

namespace zorva::develop::presets {

// From this amount on, values that do not blend (modes, switches, texts, lists) are the patch's.
inline constexpr double TAKE_PATCH_FROM = 0.5;

// Objects merge key by key; any other patch value (null and arrays included) replaces
// the target's value whole.
void deep_merge(nlohmann::json& target, const nlohmann::json& patch);

// The patch moved towards the base by amount t: numbers of which one is a float become
// b + t·(p − b) (null when not finite); objects keep the patch's keys, scaled key by key;
// anything else is the patch's value from t = 0.5 on and the base's below. A patch key
// the base does not hold is the patch's value from t = 0.5 on and is left out below, so
// that what the base leaves out stays as it is.
nlohmann::json scale_patch(const nlohmann::json& base, const nlohmann::json& patch, double t);

}  // namespace zorva::develop::presets
