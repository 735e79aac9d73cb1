/*
 * Evaluates lens corrections stored as polynomials of the distance from a lens centre.
 * LensFrame::of scales the relative centre and radius to the image, offset_of expresses a position
 * in that frame, and place turns a warped offset back into image coordinates. The two warps differ
 * in their polynomial: even powers up to six in one, powers 1 to 14 of a clamped radius in the
 * other. The vignette uses the same frame but returns a plain gain.
 */
#include "zorva/develop/settings/embedded_lens.h"

#include <algorithm>
#include <cmath>

namespace zorva::develop::settings {

namespace {

// The normalised offset (dx, dy) = (p − C)/R of a position.
struct Offset {
    double dx;
    double dy;
    double r2;
};

Offset offset_of(const LensFrame& f, const geom::Point& p) {
    const double dx = (p.x - f.centre.x) / f.radius;
    const double dy = (p.y - f.centre.y) / f.radius;
    return {dx, dy, dx * dx + dy * dy};
}

// C + R × (radial + the tangential terms of kt0 and kt1).
geom::Point place(const LensFrame& f, const Offset& o, double radial_x, double radial_y, double kt0, double kt1) {
    const double x = radial_x + 2.0 * kt0 * o.dx * o.dy + kt1 * (o.r2 + 2.0 * o.dx * o.dx);
    const double y = radial_y + kt0 * (o.r2 + 2.0 * o.dy * o.dy) + 2.0 * kt1 * o.dx * o.dy;
    return {f.centre.x + f.radius * x, f.centre.y + f.radius * y};
}

}  // namespace

// The centre is a fraction of each side, the radius a fraction of the longer one: 6000 by 4000
// with centre (0.5, 0.5) and radius 0.5 gives (3000, 2000) and 3000, unless MIN_RADIUS is larger.
// That floor applies to the divisor used in offset_of.
LensFrame LensFrame::of(const geom::Point& center, double radius, double width, double height) {
    return {{center.x * width, center.y * height}, std::max(std::max(width, height) * radius, MIN_RADIUS)};
}

geom::Point EmbeddedWarp::source_position(std::size_t plane, const geom::Point& p, double width,
                                          double height) const {
    const auto& k = planes[plane];
    const LensFrame f = LensFrame::of(center, radius, width, height);
    const Offset o = offset_of(f, p);
    const double r4 = o.r2 * o.r2;
    const double r6 = r4 * o.r2;
    // With k[0] = 1 and the other coefficients at 0, the result is p itself, up to rounding.
    const double factor = k[0] + k[1] * o.r2 + k[2] * r4 + k[3] * r6;
    return place(f, o, o.dx * factor, o.dy * factor, k[4], k[5]);
}

geom::Point EmbeddedWarpStage::source_position(std::size_t plane, const geom::Point& p, double width,
                                               double height) const {
    const auto& k = planes[plane];
    const LensFrame f = LensFrame::of(center, radius, width, height);
    const Offset o = offset_of(f, p);
    // Clamping r affects the factor alone. dx and dy keep the true offset, so past R_MAX the
    // factor stays constant while the position goes on moving.
    double r = std::sqrt(o.r2);
    // A reversed range leaves r as it is.
    if (k[R_MIN] <= k[R_MAX]) r = std::clamp(r, k[R_MIN], k[R_MAX]);
    double factor = k[0];
    double power = 1.0;
    for (std::size_t i = 1; i <= 14; ++i) {
        // power holds r to the i-th here, so the sum is k[0] + k[1]·r up to k[14]·r^14.
        power *= r;
        factor += k[i] * power;
    }
    const double rx = reciprocal ? o.dx / factor : o.dx * factor;
    const double ry = reciprocal ? o.dy / factor : o.dy * factor;
    return place(f, o, rx, ry, k[KT0], k[KT1]);
}

double EmbeddedVignette::gain(const geom::Point& p, double width, double height) const {
    const Offset o = offset_of(LensFrame::of(center, radius, width, height), p);
    const double r4 = o.r2 * o.r2;
    const double r6 = r4 * o.r2;
    const double r8 = r6 * o.r2;
    const double r10 = r8 * o.r2;
    // The gain is 1 at the centre. k[0] = 0.2 alone gives 1.05 at half the radius and 1.2 at the
    // full radius.
    return 1.0 + k[0] * o.r2 + k[1] * r4 + k[2] * r6 + k[3] * r8 + k[4] * r10;
}

bool EmbeddedLens::has_stages() const {
    return std::any_of(stages.begin(), stages.end(), [](const auto& s) { return s.has_value(); });
}

}  // namespace zorva::develop::settings
