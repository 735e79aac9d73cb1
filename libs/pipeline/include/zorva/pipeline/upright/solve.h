#pragma once
// The upright homography of the geometry section's mode: from an analysis's vanishing
// points and segments, or from the user's guide lines. Homographies are in the centred
// units of the manual transform and map lens-corrected to transformed points.

#include <optional>
#include <span>
#include <utility>

#include "zorva/develop/settings/geometry.h"
#include "zorva/pipeline/transform.h"
#include "zorva/pipeline/upright/analysis.h"

namespace zorva::develop::settings {
struct DevelopSettings;
}

namespace zorva::pipeline::upright {

using develop::settings::Upright;
using geom::homography::Homography;
using transform::Rotation;

// The upright part of the frame's perspective for the oriented W × H picture: identity
// for "off", solved from the guides for "guided", else the stored transform (or identity).
Homography homography(const develop::settings::DevelopSettings& settings, double W, double H);

Homography solve(Upright mode, const Analysis& analysis);

// The rotation that turns the vertical vanishing point's direction into straight down.
Rotation solve_vertical(const Vec3& v);

// The rotation that sends both vanishing points to infinity along the axes, with the focal
// length the pair implies (1.5 when it implies none usable).
std::pair<Rotation, double> full_rotation(const Vec3& v, const Vec3& h);

// From up to four guides (segments in centred units) of any direction.
Homography solve_guided(std::span<const Segment> guides);

// The length-weighted median tilt in degrees of the horizontals (or of the verticals when
// the horizontals weigh less than half as much); none when less than half the weight
// agrees within 2° with it.
// Sign: the angle is the correction to apply. Content turned by +θ (clockwise on screen,
// y downwards) gives −θ: horizontals −fold(atan2(y1 − y0, x1 − x0)), verticals
// +fold(atan2(x1 − x0, y1 − y0)). So it agrees with the vertical tilt that "auto" checks
// it against, a level rotation by it turns the content back, and so does a crop straighten
// angle set to it.
std::optional<double> level_angle(std::span<const Segment> verticals, std::span<const Segment> horizontals);

// [[cos a, −sin a, 0], [sin a, cos a, 0], [0, 0, 1]] for a in degrees.
Homography level_rotation(double degrees);

// acos(clamp((trace − 1)/2, −1, 1)), in radians.
double rotation_angle(const Rotation& r);

}  // namespace zorva::pipeline::upright
