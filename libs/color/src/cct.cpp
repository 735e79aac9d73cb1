/*
 * Moves between (x, y) chromaticity and a temperature/tint pair by way of the (u, v) plane, where
 * tint is a signed distance from the temperature locus. locus_uv gives the point for a temperature
 * and locus_normal the unit direction across the locus; temp_tint_to_xy adds them, and
 * xy_to_temp_tint searches the same locus for the nearest point. Both directions share these two
 * functions and the factor 3000, so a change to one side breaks the round trip.
 */
#include "zorva/color/cct.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::color {

Uv xy_to_uv(Xy xy) noexcept {
    const double d = -2.0 * xy.x + 12.0 * xy.y + 3.0;
    return {4.0 * xy.x / d, 6.0 * xy.y / d};
}

Xy uv_to_xy(Uv uv) noexcept {
    const double e = 2.0 * uv.u - 8.0 * uv.v + 4.0;
    return {3.0 * uv.u / e, 2.0 * uv.v / e};
}

namespace {

// The Kim et al. cubic, valid for 1667 <= T <= 25000.
Xy kim_xy(double t) noexcept {
    const double t2 = t * t;
    const double t3 = t2 * t;
    double x;
    if (t <= 4000.0) {
        x = -266123900.0 / t3 - 234358.9 / t2 + 877.6956 / t + 0.17991;
    } else {
        x = -3025846900.0 / t3 + 2107037.9 / t2 + 222.6347 / t + 0.24039;
    }
    const double x2 = x * x;
    const double x3 = x2 * x;
    double y;
    if (t <= 2222.0) {
        y = -1.1063814 * x3 - 1.3481102 * x2 + 2.18555832 * x - 0.20219683;
    } else if (t <= 4000.0) {
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    } else {
        y = 3.081758 * x3 - 5.8733867 * x2 + 3.75112997 * x - 0.37001483;
    }
    return {x, y};
}

}  // namespace

Uv locus_uv(double temperature) noexcept {
    // std::max(NaN, 1000.0) would return the NaN, because its comparison is false, so NaN is
    // tested first.
    const double t = std::isnan(temperature) ? 1000.0 : std::max(temperature, 1000.0);
    if (t >= 1667.0 && t <= 25000.0) return xy_to_uv(kim_xy(t));
    const double t0 = t < 1667.0 ? 1667.0 : 24500.0;
    const double t1 = t < 1667.0 ? 1717.0 : 25000.0;
    const Uv a = xy_to_uv(kim_xy(t0));
    const Uv b = xy_to_uv(kim_xy(t1));
    // Outside 1667..25000 the locus continues as a straight line in mireds (1e6/T) through two
    // points of the cubic. For t = 1000, f = (1000 - 599.88) / (582.41 - 599.88), about -22.9.
    const double f = (1e6 / t - 1e6 / t0) / (1e6 / t1 - 1e6 / t0);
    return {a.u + f * (b.u - a.u), a.v + f * (b.v - a.v)};
}

Uv locus_normal(double temperature) noexcept {
    const double m = 1e6 / temperature;
    const Uv warmer = locus_uv(1e6 / (m + 1.0));
    // The floor of 1 keeps the divisor positive for very high temperatures, where m - 1 would
    // reach zero or less.
    const Uv cooler = locus_uv(1e6 / std::max(m - 1.0, 1.0));
    const double du = cooler.u - warmer.u;
    const double dv = cooler.v - warmer.v;
    const double len = std::max(std::hypot(du, dv), 1e-12);
    Uv n{-dv / len, du / len};
    // Fixes the sign so that a positive tint raises v.
    if (n.v < 0.0) n = {-n.u, -n.v};
    return n;
}

Xy temp_tint_to_xy(double temperature, double tint) noexcept {
    const Uv l = locus_uv(temperature);
    const Uv n = locus_normal(temperature);
    const double s = tint / 3000.0;
    return uv_to_xy({l.u + s * n.u, l.v + s * n.v});
}

TempTint xy_to_temp_tint(Xy xy) noexcept {
    const Uv p = xy_to_uv(xy);
    auto dist = [&](double mired) {
        const Uv l = locus_uv(1e6 / mired);
        const double du = p.u - l.u;
        const double dv = p.v - l.v;
        return du * du + dv * dv;
    };
    double best = std::numeric_limits<double>::max();
    double best_mired = 20.0;
    // The 197 samples cover 20..1000 mireds, that is 50000 K down to 1000 K. This coarse pass
    // picks the bracket that the refinement below narrows.
    for (int i = 0; i < 197; ++i) {
        const double mired = 20.0 + 5.0 * i;
        const double d = dist(mired);
        if (d < best) {
            best = d;
            best_mired = mired;
        }
    }
    double lo = std::max(best_mired - 5.0, 20.0);
    double hi = std::min(best_mired + 5.0, 1000.0);
    // Golden-section search: 60 steps shrink a bracket of at most 10 mireds to roughly 3e-12.
    for (int i = 0; i < 60; ++i) {
        const double step = (hi - lo) * 0.61803398875;
        const double a = hi - step;
        const double b = lo + step;
        if (dist(a) < dist(b)) {
            hi = b;
        } else {
            lo = a;
        }
    }
    const double temp = 1e6 / ((lo + hi) / 2.0);
    const Uv l = locus_uv(temp);
    const Uv n = locus_normal(temp);
    const double tint = ((p.u - l.u) * n.u + (p.v - l.v) * n.v) * 3000.0;
    return {temp, tint};
}

Mat3 wb_matrix(const RgbSpace& space, Xy white) noexcept {
    return space.from_xyz().mul(bradford(white, space.white)).mul(space.to_xyz());
}

}  // namespace zorva::color
