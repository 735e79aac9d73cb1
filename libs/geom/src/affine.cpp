/*
 * Inverts plane affine maps and builds rotations about a chosen centre, both directly from the six
 * coefficients.
 */
#include "zorva/geom/affine.h"

#include <cmath>

namespace zorva::geom {

std::optional<Affine> Affine::inverse() const {
    const double det = a * d - b * c;
    if (!std::isfinite(det) || std::abs(det) < 1e-300) return std::nullopt;
    const double r = 1.0 / det;
    const Affine inv{d * r, -b * r, -c * r, a * r, (c * f - d * e) * r, (b * e - a * f) * r};
    // A determinant just above the limit makes r close to 1e300, which can still overflow a
    // coefficient, so the finished values are tested too.
    for (double v : {inv.a, inv.b, inv.c, inv.d, inv.e, inv.f})
        if (!std::isfinite(v)) return std::nullopt;
    return inv;
}

Affine Affine::rotate_about(double angle, double cx, double cy) {
    const double s = std::sin(angle);
    const double k = std::cos(angle);
    // Centre to the origin, rotate, and back: the identity for angle 0.
    return {k, s, -s, k, cx - cx * k + cy * s, cy - cx * s - cy * k};
}

}  // namespace zorva::geom
