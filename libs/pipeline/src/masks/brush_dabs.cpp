/*
 * Turns a recorded brush stroke into evenly spaced dab centres in output pixels, with one pressure
 * per dab when the stroke carries pressure. The walk maps each point to the output, clips the
 * segment from the previous point to the area that can affect the output, and hands what is left
 * to the spacing step. Dabs and pressures are appended side by side and cut to the same cap, so an
 * index means the same dab in both lists.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "masks/dab_walk.h"
#include "zorva/pipeline/masks/brush.h"

namespace zorva::pipeline::masks {

using geom::Point;

// Appends the dabs after previous up to and including (x, y); the start itself is the caller's to
// add. Returns false, appending nothing, for a non-finite point or one too close to previous. With
// a step of 5 and a distance of 12, ceil gives n = 3 and the dabs fall at 4, 8 and 12.
bool push_dabs(std::vector<Point>& dabs, const std::optional<Point>& previous, double x, double y, double radius) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (previous) {
        const Point p = *previous;
        const double d = p.dist({x, y});
        if (std::isnan(d) || d <= BrushStroke::MIN_SEGMENT_LENGTH) return false;
        const double steps = std::ceil(d / std::fmax(radius * BrushStroke::SPACING, BrushStroke::MIN_SPACING));
        const std::size_t n =
            std::isfinite(steps) ? static_cast<std::size_t>(std::min(steps, static_cast<double>(MAX_SEGMENT_DABS))) : 0;
        const double dx = x - p.x, dy = y - p.y;
        for (std::size_t k = 1; k < n; ++k) {
            const double kk = static_cast<double>(k), nn = static_cast<double>(n);
            dabs.push_back({p.x + dx * kk / nn, p.y + dy * kk / nn});
        }
    }
    dabs.push_back({x, y});
    return true;
}

// Ramps from a, left out, to b, included: a = 0.2, b = 0.8 and n = 3 give 0.4, 0.6 and 0.8.
void push_pressures(std::vector<float>& pressures, std::size_t n, float a, float b) {
    for (std::size_t k = 1; k <= n; ++k)
        pressures.push_back(a + (b - a) * static_cast<float>(k) / static_cast<float>(n));
}

namespace {

// The output rectangle grown by the radius on every side, edges included.
struct Area {
    double x0, y0, x1, y1;
    bool contains(const Point& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

// The part [t0, t1] of p → q within the area (parametric clipping, x then y); none when the
// segment misses it.
std::optional<std::pair<double, double>> clip(const Point& p, const Point& q, const Area& area) {
    double t0 = 0, t1 = 1;
    const auto axis = [&](double start, double delta, double lo, double hi) {
        // A segment parallel to this pair of edges cannot be divided by delta; it is either within
        // them along its whole length or misses.
        if (delta == 0) return start >= lo && start <= hi;
        double ta = (lo - start) / delta, tb = (hi - start) / delta;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        return true;
    };
    if (!axis(p.x, q.x - p.x, area.x0, area.x1) || !axis(p.y, q.y - p.y, area.y0, area.y1)) return std::nullopt;
    if (t0 > t1) return std::nullopt;
    return std::pair{t0, t1};
}

Point along(const Point& p, const Point& q, double t) { return {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)}; }

// A percentage as a 0..1 fraction; NaN as 0.
double fraction(double percent) { return std::fmin(std::fmax(percent / 100.0, 0.0), 1.0); }

}  // namespace

BrushDabs brush_dabs(const BrushStroke& stroke, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h) {
    return detail::brush_dabs_upto(stroke, frame, out_w, out_h, MAX_STROKE_DABS);
}

BrushDabs detail::brush_dabs_upto(const BrushStroke& stroke, const Frame& frame, std::uint32_t out_w,
                                  std::uint32_t out_h, std::size_t max_dabs) {
    max_dabs = std::min(max_dabs, MAX_STROKE_DABS);
    BrushDabs out;
    const geom::Affine to_out = frame.norm_to_out(out_w, out_h);
    // The size is a fraction of the frame's longer side, rescaled by the output width over the
    // cropped width. Size 0.05 on a 6000 by 4000 frame, uncropped and rendered 1500 wide, gives 75
    // pixels.
    const double r = std::fmax(stroke.size * std::max(frame.ow, frame.oh) * out_w /
                                   (frame.ow * (frame.crop.rect.x1 - frame.crop.rect.x0)),
                               BrushStroke::MIN_RADIUS);
    const Area area{-r, -r, out_w + r, out_h + r};
    const bool with_pressure = !stroke.pressure.empty();
    std::optional<Point> prev;
    float prev_pressure = 1.0f;
    for (std::size_t i = 0; i < stroke.points.size(); ++i) {
        const Point q = to_out.apply(stroke.points[i].x, stroke.points[i].y);
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) continue;
        const std::size_t before = out.dabs.size();
        if (!prev) {
            if (area.contains(q)) out.dabs.push_back(q);
        } else if (area.contains(*prev) && area.contains(q)) {
            // Too close to the previous point: as if it had never been recorded.
            if (!push_dabs(out.dabs, prev, q.x, q.y, r)) continue;
        } else if (const auto t = clip(*prev, q, area)) {
            const Point a = along(*prev, q, t->first), b = along(*prev, q, t->second);
            // When the segment enters from outside, no dab stands at its entry yet.
            if (!area.contains(*prev)) out.dabs.push_back(a);
            push_dabs(out.dabs, a, b.x, b.y, r);
        }
        const float p = with_pressure ? stroke.pressure_at(i) : 1.0f;
        // Adds as many pressures as dabs were appended for this point, so the lists stay in step.
        if (with_pressure) push_pressures(out.pressures, out.dabs.size() - before, prev ? prev_pressure : p, p);
        // Also updated when the segment missed the area, because the next one may come back in.
        prev = q;
        prev_pressure = p;
        // One segment can overshoot the cap, so both lists are cut back after it.
        if (out.dabs.size() >= max_dabs) {
            out.dabs.resize(max_dabs);
            if (out.pressures.size() > max_dabs) out.pressures.resize(max_dabs);
            break;
        }
    }
    out.radius = r;
    out.inner = r * (1.0 - fraction(stroke.feather));
    out.flow = static_cast<float>(fraction(stroke.flow));
    out.density = static_cast<float>(fraction(stroke.density));
    out.erase = stroke.erase;
    out.auto_mask = stroke.auto_mask;
    return out;
}

}  // namespace zorva::pipeline::masks
