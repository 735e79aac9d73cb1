#pragma once
// The manual perspective sliders of the geometry section as one homography, and the two
// homography operations the automatic upright solver shares with them.
//
// Homographies are in centred units: a pixel p of a W × H picture is (p − (W/2, H/2)) /
// (max(W, H)/2), so the long side spans −1..1, the origin is the centre and y grows
// downwards. They map lens-corrected to transformed points.

#include <array>

#include "zorva/geom/homography.h"

namespace zorva::develop::settings {
struct DevelopSettings;
}

namespace zorva::pipeline::transform {

using geom::homography::Homography;

// A 3 × 3 rotation, row-major.
using Rotation = std::array<double, 9>;

// The identity when every slider is neutral (scale 100); otherwise perspective, rotate,
// aspect, scale and offset, each multiplied on the left of the previous ones.
Homography manual(const develop::settings::DevelopSettings& settings);

// K·R·K⁻¹ with K = diag(f, f, 1): the picture of a pinhole camera turned by R.
Homography rotation_homography(const Rotation& r, double f);

// Moved so that the origin stays fixed and rescaled so that a small area at the origin
// keeps its size.
Homography recentre(const Homography& h);

}  // namespace zorva::pipeline::transform
