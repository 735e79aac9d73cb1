/*
 * Traces output pixels back to where they come from in the source picture. A pixel centre goes
 * through the output affine, then the inverse perspective, then the radial, embedded lens and
 * per-channel corrections. The steps are templates: on points they give positions, on intervals
 * they bound a whole block, which is how a block is proven inside or outside without visiting its
 * pixels. The rest tells how strongly a point is brightened or darkened, and which parts of the
 * work a given warp needs.
 */
#include "zorva/pipeline/optics/warp.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "zorva/develop/settings/debug_text.h"

namespace zorva::pipeline::optics {

using geom::Affine;
using geom::Point;

namespace {

constexpr double DEN_FLOOR = 1e-300;

// A vanishing denominator becomes +1e-300 for a point; an interval that may reach below
// that magnitude proves nothing and becomes empty.
double guard_den(double d) { return std::abs(d) < DEN_FLOOR ? DEN_FLOOR : d; }
Interval guard_den(const Interval& d) {
    return (d.lo() >= DEN_FLOOR || d.hi() <= -DEN_FLOOR) ? d : Interval::empty();
}

// An exact comparison, so a matrix that is off by rounding still counts as a real perspective.
bool is_identity(const Homography& h) { return h == Homography{}; }

// x' = a·u + c·v + e, y' = b·u + d·v + f.
template <class T>
Xy<T> apply_affine(const Affine& m, T u, T v) {
    return {u * m.a + v * m.c + m.e, u * m.b + v * m.d + m.f};
}

// Half the diagonal, 2500 for 4000 × 3000, floored so that dividing by it is defined even for an
// empty picture.
double half_diagonal(double w, double h) { return std::max(std::hypot(w, h) / 2.0, 1e-9); }

// Transformed to corrected pixels through persp_inv in centred units.
template <class T>
Xy<T> undo_perspective(const Warp& warp, T x, T y) {
    // The shortcut returns the point bit for bit; the way through the centred units and back would
    // round it.
    if (is_identity(warp.persp)) return {x, y};
    const double cx = warp.w / 2.0;
    const double cy = warp.h / 2.0;
    // Centred units put the longer side at −1 to 1, and the matrix is meant for points in these
    // units.
    const double L = std::max(warp.w, warp.h) / 2.0;
    const auto& m = warp.persp_inv.m;
    const T qx = (x - cx) / L;
    const T qy = (y - cy) / L;
    const T den = guard_den(qx * m[6] + qy * m[7] + m[8]);
    const T nx = qx * m[0] + qy * m[1] + m[2];
    const T ny = qx * m[3] + qy * m[4] + m[5];
    return {nx / den * L + cx, ny / den * L + cy};
}

// The frame test of a green source point; NaN is outside.
bool inside(const Warp& warp, const Point& s) {
    // The limits run half a pixel past each edge: −0.5 to 100.5 for a width of 100. block_coverage
    // repeats the same limits and must change with them.
    return s.x >= -0.5 && s.x <= warp.w + 0.5 && s.y >= -0.5 && s.y <= warp.h + 0.5;
}

bool planes_differ(const auto& planes) { return !(planes[0] == planes[1] && planes[1] == planes[2]); }

}  // namespace

Warp Warp::neutral(double w, double h) {
    Warp warp;
    warp.w = w;
    warp.h = h;
    return warp;
}

template <geom::real::Real T>
Xy<T> Warp::corrected_to_source_real(std::size_t channel, T x, T y) const {
    assert(channel < 3);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    Xy<T> p{x, y};

    // The offset from the centre grows by 1 + k1·r², with r = 1 at the corners: k1 = 0.1 moves a
    // corner out by a tenth and a point halfway there by 2.5 percent.
    if (k1 != 0) {
        const double hd = half_diagonal(w, h);
        const T dx = p.x - cx;
        const T dy = p.y - cy;
        const T r2 = (dx * dx + dy * dy) / (hd * hd);
        const T s = r2 * k1 + 1.0;
        p = {dx * s + cx, dy * s + cy};
    }

    if (lens_dist != 0 && lens) {
        // Moves p the fraction lens_dist of the way to s: 0 stays, 1 goes all the way, 0.5 stops
        // in the middle. It reads p as it stands, so the stages below start from the result of the
        // warp above.
        const auto toward = [&](const Xy<T>& s) { p = {(s.x - p.x) * lens_dist + p.x, (s.y - p.y) * lens_dist + p.y}; };
        if (lens->warp) toward(embedded_warp_real(*lens->warp, channel, p.x, p.y, w, h));
        if (lens->has_stages()) {
            // The stages were undergone first to last, so they are undone last to first.
            Xy<T> s = p;
            for (std::size_t i = lens->stages.size(); i-- > 0;) {
                if (lens->stages[i]) s = embedded_stage_real(*lens->stages[i], channel, s.x, s.y, w, h);
            }
            // The stages run at full strength one after another and are blended once at the end;
            // blending after each would give another result at partial strength.
            toward(s);
        }
    }

    // Scales the channel about the centre: k = 0.0005 moves a point 1000 pixels out by half a
    // pixel. It comes last, on top of the shared corrections.
    if (const double k = ca[channel]; k != 0) p = {(p.x - cx) * (1.0 + k) + cx, (p.y - cy) * (1.0 + k) + cy};
    return p;
}

template <geom::real::Real T>
Xy<T> Warp::to_source_real(std::size_t channel, T x, T y) const {
    // The perspective is the same for all channels, so it is undone once and only the second half
    // takes the channel.
    const Xy<T> c = undo_perspective(*this, x, y);
    return corrected_to_source_real(channel, c.x, c.y);
}

Point Warp::to_source(std::size_t channel, double x, double y) const {
    const Xy<double> s = to_source_real(channel, x, y);
    return {s.x, s.y};
}

std::optional<Warp::Mapped> Warp::frame(const Affine& out_to_transformed, std::uint32_t x, std::uint32_t y) const {
    // The half added makes this the centre of the pixel; pixel 0 is sampled at 0.5.
    const Xy<double> t = apply_affine(out_to_transformed, x + 0.5, y + 0.5);
    const Xy<double> c = undo_perspective(*this, t.x, t.y);
    // Channel 1, green, decides for all three whether the pixel has a source.
    const Xy<double> s = corrected_to_source_real(1, c.x, c.y);
    const Point source{s.x, s.y};
    if (!inside(*this, source)) return std::nullopt;
    // The corrected point is handed back too, so another channel can go on from it without undoing
    // the perspective again.
    return Mapped{{c.x, c.y}, source};
}

bool Warp::covers(const Affine& out_to_transformed, std::uint32_t x, std::uint32_t y) const {
    return frame(out_to_transformed, x, y).has_value();
}

BlockCoverage Warp::block_coverage(const Affine& out_to_transformed, std::uint32_t x0, std::uint32_t x1,
                                   std::uint32_t y0, std::uint32_t y1) const {
    // An empty block proves nothing, so it gets the answer that makes no promise. The test also
    // keeps x1 − 1 and y1 − 1 below from wrapping.
    if (x0 >= x1 || y0 >= y1) return BlockCoverage::Mixed;
    // The ranges are half open and the intervals run between pixel centres: 0 to 64 becomes 0.5 to
    // 63.5.
    const Interval u(x0 + 0.5, (x1 - 1) + 0.5);
    const Interval v(y0 + 0.5, (y1 - 1) + 0.5);
    const Xy<Interval> t = apply_affine(out_to_transformed, u, v);
    // Interval results enclose every true position but may be wider. Full and Empty are therefore
    // proofs, while Mixed only means undecided, and the pixels have to be tested one by one.
    const Xy<Interval> s = to_source_real(1, t.x, t.y);
    const double xl = s.x.lo(), xh = s.x.hi(), yl = s.y.lo(), yh = s.y.hi();
    if (xl >= -0.5 && xh <= w + 0.5 && yl >= -0.5 && yh <= h + 0.5) return BlockCoverage::Full;
    // fmin ignores a NaN operand; every other comparison is false on NaN.
    if (std::fmin(xh, yh) < -0.5 || yl > h + 0.5 || xl > w + 0.5) return BlockCoverage::Empty;
    return BlockCoverage::Mixed;
}

float Warp::gain(double x, double y) const {
    double g = 1.0;
    if (vig_stops != 0) {
        // Distance in half diagonals, held at 1.5 so that points far outside the picture do not
        // get extreme gains.
        const double r = std::min(std::hypot(x - w / 2.0, y - h / 2.0) / half_diagonal(w, h), 1.5);
        // In stops: with vig_stops = 1 and vig_power = 2, a corner is doubled and a point halfway
        // there gets 2 to the 0.25, about 1.19.
        g = std::exp2(vig_stops * std::pow(r, vig_power));
    }
    if (lens_vig != 0 && lens && lens->vignette) {
        const double v = embedded_vignette_gain(*lens->vignette, x, y, w, h);
        // Blends the embedded gain toward 1 by lens_vig, so v = 1.4 at 0.5 counts as 1.2, and
        // multiplies it onto the first gain.
        g = g * (1.0 + (v - 1.0) * lens_vig);
    }
    return static_cast<float>(g);
}

// Repeats the conditions of gain(), and must follow them: when this is false, gain() returns 1.
bool Warp::shades() const { return vig_stops != 0 || (lens_vig != 0 && lens && lens->vignette); }

// True when red, green and blue may land on different source points. Only the channel scales and
// the embedded planes can cause that, and the planes count only while lens_dist is not zero.
bool Warp::per_channel() const {
    if (ca[0] != ca[1] || ca[1] != ca[2]) return true;
    if (lens_dist == 0 || !lens) return false;
    if (lens->warp && planes_differ(lens->warp->planes)) return true;
    return std::any_of(lens->stages.begin(), lens->stages.end(),
                       [](const auto& s) { return s && planes_differ(s->planes); });
}

bool Warp::needs_f64() const { return lens_dist != 0 && lens && lens->has_stages(); }

std::string debug_text(const Warp& warp) {
    using develop::settings::append_debug_text;
    // The fields are listed by hand, so a new member of Warp appears in the text only once it is
    // added here; the last one closes the brace.
    std::string out = "Warp { ";
    const auto field = [&](const char* name, const auto& v, bool last = false) {
        out += name;
        out += ": ";
        append_debug_text(out, v);
        out += last ? " }" : ", ";
    };
    field("w", warp.w);
    field("h", warp.h);
    field("persp", warp.persp);
    field("persp_inv", warp.persp_inv);
    field("k1", warp.k1);
    field("vig_stops", warp.vig_stops);
    field("vig_power", warp.vig_power);
    field("ca", warp.ca);
    field("lens", warp.lens);
    field("lens_dist", warp.lens_dist);
    field("lens_vig", warp.lens_vig, true);
    return out;
}

template Xy<double> Warp::to_source_real(std::size_t, double, double) const;
template Xy<Interval> Warp::to_source_real(std::size_t, Interval, Interval) const;
template Xy<double> Warp::corrected_to_source_real(std::size_t, double, double) const;
template Xy<Interval> Warp::corrected_to_source_real(std::size_t, Interval, Interval) const;

}  // namespace zorva::pipeline::optics
