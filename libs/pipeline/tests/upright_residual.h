#pragma once
// How far a homography leaves a turned segment from the angle it should have.

#include <cmath>

#include "pictures.h"
#include "zorva/geom/homography.h"

namespace zorva_test {

// Degrees between the image of a short segment at `deg` through the centre and `target_deg`
// (modulo a turn).
inline double residual_deg(const zorva::geom::homography::Homography& h, double deg, double target_deg) {
    const double c = std::cos(deg * DEG) * 0.3, s = std::sin(deg * DEG) * 0.3;
    const zorva::geom::Point a = h.apply(-c, -s), b = h.apply(c, s);
    const double d = std::atan2(b.y - a.y, b.x - a.x) / DEG - target_deg;
    return std::abs(d - 360.0 * std::round(d / 360.0));
}

}  // namespace zorva_test
