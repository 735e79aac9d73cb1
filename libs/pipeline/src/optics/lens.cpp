/*
 * Evaluates the lens models that come embedded with a picture, two distortion models and a
 * vignetting gain, and rewrites them for a turned or mirrored picture. Each distortion function
 * normalises its point through Local, applies a radial polynomial and a tangential term, and
 * scales the result back to pixels. They are templates so that the same formulas run on single
 * points and on intervals. When a lens is reoriented, centre, radius and tangential pair have to
 * change together, and Turn carries the sizes before and after that this takes.
 */
#include "zorva/pipeline/optics/lens.h"

#include <algorithm>
#include <cassert>

namespace zorva::pipeline::optics {

using develop::settings::LensFrame;
using geom::Orientation;
using geom::Point;
using geom::real::clamp_range;
using geom::real::sqrt_nonneg;

static_assert(geom::real::Real<double> && geom::real::Real<Interval>);

namespace {

// A point as one channel of a model sees it: the model's centre C and scale R in pixels,
// the normalised offset d = (p − C)/R and r² = |d|².
template <class T, class Model>
struct Local {
    // A reference into the model, so a Local must not outlive it.
    const typename decltype(Model::planes)::value_type& c;
    // Members are initialised in the order declared: the frame has to precede dx and dy, which
    // read it, and those have to precede r2.
    LensFrame f;
    T dx;
    T dy;
    T r2;

    Local(const Model& model, std::size_t channel, T x, T y, double w, double h)
        : c(model.planes[channel]),
          f(LensFrame::of(model.center, model.radius, w, h)),
          dx((x - f.centre.x) / f.radius),
          dy((y - f.centre.y) / f.radius),
          r2(dx * dx + dy * dy) {
        assert(channel < 3);
    }

    // C + R·(sx, sy)
    Xy<T> place(const T& sx, const T& sy) const { return {sx * f.radius + f.centre.x, sy * f.radius + f.centre.y}; }
};

}  // namespace

template <geom::real::Real T>
Xy<T> embedded_warp_real(const EmbeddedWarp& warp, std::size_t channel, T x, T y, double w, double h) {
    const Local<T, EmbeddedWarp> o(warp, channel, x, y, w, h);
    const auto& p = o.c;
    // Horner's scheme for p0 + p1·r² + p2·r⁴ + p3·r⁶. With p0 = 1, p1 = −0.1, the rest zero and r²
    // = 0.25, the factor is 0.975.
    const T radial = ((o.r2 * p[3] + p[2]) * o.r2 + p[1]) * o.r2 + p[0];
    // (p5, p4) is the tangential vector.
    const T sx = o.dx * radial + o.dx * (2.0 * p[4]) * o.dy + (o.r2 + o.dx * o.dx * 2.0) * p[5];
    // The same expression as for x with p4 and p5 exchanged. This symmetry is what lets a
    // reorientation treat the pair as a vector.
    const T sy = o.dy * radial + o.dx * (2.0 * p[5]) * o.dy + (o.r2 + o.dy * o.dy * 2.0) * p[4];
    return o.place(sx, sy);
}

template <geom::real::Real T>
Xy<T> embedded_stage_real(const EmbeddedWarpStage& stage, std::size_t channel, T x, T y, double w, double h) {
    const Local<T, EmbeddedWarpStage> o(stage, channel, x, y, w, h);
    const auto& c = o.c;
    // The polynomial is evaluated only within the plane's own radius range; beyond either end its
    // value there is held, so the high powers cannot run away.
    const T r = clamp_range(sqrt_nonneg(o.r2), c[EmbeddedWarpStage::R_MIN], c[EmbeddedWarpStage::R_MAX]);
    T poly = r * c[14] + c[13];
    // Horner's scheme again, now in r rather than r²: the line above takes c14 and c13, and the
    // loop goes on from c12 down to c0.
    for (std::size_t i = 13; i-- > 0;) poly = poly * r + c[i];
    // The polynomial either multiplies the offset or divides it, as the stage says; the tangential
    // term below is added the same way in both cases.
    const T bx = stage.reciprocal ? o.dx / poly : o.dx * poly;
    const T by = stage.reciprocal ? o.dy / poly : o.dy * poly;
    // (c16, c15) is the tangential vector; its term takes the unclamped r².
    const double c15 = c[EmbeddedWarpStage::KT0];
    const double c16 = c[EmbeddedWarpStage::KT1];
    const T tx = o.dx * (2.0 * c15) * o.dy + (o.r2 + o.dx * o.dx * 2.0) * c16;
    const T ty = o.dx * (2.0 * c16) * o.dy + (o.r2 + o.dy * o.dy * 2.0) * c15;
    return o.place(bx + tx, by + ty);
}

double embedded_vignette_gain(const EmbeddedVignette& vignette, double x, double y, double w, double h) {
    const LensFrame f = LensFrame::of(vignette.center, vignette.radius, w, h);
    const double dx = x - f.centre.x;
    const double dy = y - f.centre.y;
    // The polynomial runs in u = r²/R² and has no constant term besides the 1, so the gain at the
    // centre is exactly 1. With k0 = 0.4 and the others zero, a point at half the radius has u =
    // 0.25 and a gain of 1.1.
    const double u = (dx * dx + dy * dy) / (f.radius * f.radius);
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double u4 = u3 * u;
    const double u5 = u4 * u;
    const auto& k = vignette.k;
    return 1.0 + k[0] * u + k[1] * u2 + k[2] * u3 + k[3] * u4 + k[4] * u5;
}

namespace {

// Where the orientation takes a point of the w × h picture, and a vector (its linear part).
Point map_point(Orientation o, double x, double y, double w, double h) {
    switch (o) {
        case Orientation::Normal: return {x, y};
        case Orientation::FlipH: return {w - x, y};
        case Orientation::Rotate180: return {w - x, h - y};
        case Orientation::FlipV: return {x, h - y};
        case Orientation::Transpose: return {y, x};
        // The top left corner (0, 0) goes to (h, 0), the top right corner of the turned picture,
        // which is h wide.
        case Orientation::Rotate90: return {h - y, x};
        case Orientation::Transverse: return {h - y, w - x};
        case Orientation::Rotate270: return {y, w - x};
    }
    return {x, y};
}

// Has the signs and swaps of map_point without the w and h offsets, so the two switches must be
// changed together: (h − y, x) there is (−vy, vx) here.
Point map_vector(Orientation o, double vx, double vy) {
    switch (o) {
        case Orientation::Normal: return {vx, vy};
        case Orientation::FlipH: return {-vx, vy};
        case Orientation::Rotate180: return {-vx, -vy};
        case Orientation::FlipV: return {vx, -vy};
        case Orientation::Transpose: return {vy, vx};
        case Orientation::Rotate90: return {-vy, vx};
        case Orientation::Transverse: return {-vy, -vx};
        case Orientation::Rotate270: return {vy, -vx};
    }
    return {vx, vy};
}

struct Turn {
    Orientation o;
    double w, h;    // before
    double ow, oh;  // after

    // Centres are stored as fractions of the sides, so this goes to pixels, maps, and divides by
    // the new sides. In a 400 × 200 picture under Rotate90, (0.25, 0.5) is pixel (100, 100), stays
    // (100, 100), and becomes (0.5, 0.25) of 200 × 400.
    Point centre(const Point& c) const {
        const Point p = map_point(o, c.x * w, c.y * h, w, h);
        return {p.x / ow, p.y / oh};
    }
    // Rescales by the ratio of the longer sides. reorient_lens at most exchanges width and height,
    // so there the ratio is 1.
    double radius(double r) const { return r * (std::max(ow, oh) / std::max(w, h)); }
    // The tangential vector (tx, ty) stored as (p5, p4) or (c16, c15).
    void tangent(double& tx, double& ty) const {
        // Both components are read before either is written, as a swap needs.
        const Point v = map_vector(o, tx, ty);
        tx = v.x;
        ty = v.y;
    }
};

}  // namespace

EmbeddedLens reorient_lens(const EmbeddedLens& lens, Orientation orientation, double w, double h) {
    if (orientation == Orientation::Normal) return lens;
    const bool swap = geom::exchanges_width_height(orientation);
    const Turn turn{orientation, w, h, swap ? h : w, swap ? w : h};

    EmbeddedLens out = lens;
    if (out.warp) {
        out.warp->center = turn.centre(out.warp->center);
        out.warp->radius = turn.radius(out.warp->radius);
        // The x component p5 goes first. The radial coefficients stay as they are, because turning
        // or mirroring does not change r².
        for (auto& p : out.warp->planes) turn.tangent(p[5], p[4]);
    }
    if (out.vignette) {
        out.vignette->center = turn.centre(out.vignette->center);
        out.vignette->radius = turn.radius(out.vignette->radius);
    }
    for (auto& stage : out.stages) {
        // Empty slots are skipped but keep their place, so the order of the stages is preserved.
        if (!stage) continue;
        stage->center = turn.centre(stage->center);
        stage->radius = turn.radius(stage->radius);
        for (auto& c : stage->planes) turn.tangent(c[EmbeddedWarpStage::KT1], c[EmbeddedWarpStage::KT0]);
    }
    return out;
}

// The template bodies live in this file, so another number type needs its own instantiations here.
template Xy<double> embedded_warp_real(const EmbeddedWarp&, std::size_t, double, double, double, double);
template Xy<Interval> embedded_warp_real(const EmbeddedWarp&, std::size_t, Interval, Interval, double, double);
template Xy<double> embedded_stage_real(const EmbeddedWarpStage&, std::size_t, double, double, double, double);
template Xy<Interval> embedded_stage_real(const EmbeddedWarpStage&, std::size_t, Interval, Interval, double, double);

}  // namespace zorva::pipeline::optics
