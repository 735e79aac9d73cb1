/*
 * Builds the homography of the manual geometry sliders and offers the helpers that turn a rotation
 * into a centred homography. In manual each new matrix is multiplied on the left, so points pass
 * through perspective, rotation, aspect, scale and offset in that order. Sliders at rest add no
 * factor.
 */
#include "zorva/pipeline/transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zorva/develop/document.h"

namespace zorva::pipeline::transform {

using develop::settings::Geometry;

namespace {

// The focal length of the camera model the perspective sliders turn.
constexpr double SLIDER_FOCAL = 1.5;

Homography diagonal(double sx, double sy) { return {{sx, 0, 0, 0, sy, 0, 0, 0, 1}}; }

}  // namespace

// K·R·K⁻¹ with K = diag(f, f, 1): f scales the last column and divides the last row.
Homography rotation_homography(const Rotation& r, double f) {
    return {{r[0], r[1], r[2] * f, r[3], r[4], r[5] * f, r[6] / f, r[7] / f, r[8]}};
}

// Moves the image of the origin back to the origin, then scales so that area there is unchanged.
// The area factor d is the determinant of the local derivative, taken by steps of 1e-4; d = 4
// gives k = 0.5. A nearly collapsed mapping is left unscaled.
Homography recentre(const Homography& h) {
    const geom::Point c = h.apply(0, 0);
    const Homography h1 = Homography{{1, 0, -c.x, 0, 1, -c.y, 0, 0, 1}}.mul(h);
    const geom::Point a = h1.apply(1e-4, 0);
    const geom::Point b = h1.apply(0, 1e-4);
    const double d = std::abs((a.x * b.y - a.y * b.x) / 1e-8);
    const double k = d > 1e-12 ? 1.0 / std::sqrt(d) : 1.0;
    return diagonal(k, k).mul(h1);
}

Homography manual(const develop::settings::DevelopSettings& settings) {
    const Geometry& g = settings.geometry();
    Homography m;
    if (g.vertical != 0 || g.horizontal != 0) {
        const double beta = g.horizontal / 100.0 * Geometry::MAX_TILT_RAD;
        const double alpha = g.vertical / -100.0 * Geometry::MAX_TILT_RAD;
        const double ca = std::cos(alpha), sa = std::sin(alpha);
        const double cb = std::cos(beta), sb = std::sin(beta);
        // Ry(β)·Rx(α)
        const Rotation r{cb, sa * sb, ca * sb, 0, ca, -sa, -sb, sa * cb, ca * cb};
        m = recentre(rotation_homography(r, SLIDER_FOCAL));
    }
    if (g.rotate != 0) {
        const double t = g.rotate * std::numbers::pi / 180.0;
        m = Homography{{std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1}}.mul(m);
    }
    if (g.aspect != 0) {
        // Width and height change by inverse factors, so area is kept. An aspect equal to
        // ASPECT_DIVISOR gives k = 2: half as wide, twice as high.
        const double k = std::exp2(g.aspect / Geometry::ASPECT_DIVISOR);
        m = diagonal(1.0 / k, k).mul(m);
    }
    const double s = std::clamp(g.scale / 100.0, Geometry::MIN_SCALE_FACTOR, Geometry::MAX_SCALE_FACTOR);
    if (s != 1.0) m = diagonal(s, s).mul(m);
    if (g.offset_x != 0 || g.offset_y != 0) {
        // An offset of 100 moves by 0.5 units; the sign of y is turned because y grows downwards.
        const Homography shift{{1, 0, g.offset_x / 100.0 * 0.5, 0, 1, g.offset_y / -100.0 * 0.5, 0, 0, 1}};
        m = shift.mul(m);
    }
    return m;
}

}  // namespace zorva::pipeline::transform
