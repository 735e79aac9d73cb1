// The built-in looks ("bn." profile ids) turned into ordinary develop settings: each look is
// a fixed set of offsets, curve fades and grading tints, scaled by the profile amount
// (k = amount/100 held to 0..2).
#pragma once

#include <vector>

#include "zorva/develop/document.h"
#include "zorva/geom/point.h"

namespace zorva::pipeline::profiles {

// The document with its look applied: the very same handle for "bn.color", amount 0, an
// empty id and every id that is not a built-in look (camera and "lut:" profiles); else an
// adjusted copy whose profile id and amount are unchanged.
develop::settings::SettingsHandle effective(const develop::settings::SettingsHandle& doc);

// Lifts the blacks of a point curve to lift·k and lowers its whites to 1 − (1 − top)·k
// (held to 0..0.45 and 0.55..1); fewer than two points count as the identity.
void fade(std::vector<geom::Point>& points, double lift, double top, double k);

// Adds strength·k of the tint at `hue_deg` to a grading wheel and lum_offset·k to its
// luminance.
void wheel(develop::settings::Wheel& w, double hue_deg, double strength, double lum_offset, double k);

}  // namespace zorva::pipeline::profiles
