// The tone-curve editor's geometry.

#include "zorva/ui/panels/edit/curve_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

namespace zorva::ui::panels::edit::curve {

// Maps channel names to point lists, samples the slider-driven curve and the histogram backdrop,
// and keeps the rules for moving points and splits. working_points yields finite points in x
// order, and insert_point and constrain depend on that order and preserve it. No function here
// holds state; each works from its arguments alone. A channel name other than the three colours
// falls back to the master list.
std::string_view list_name(std::string_view channel) {
    if (channel == "red" || channel == "green" || channel == "blue") return channel;
    return "master";
}

const std::vector<Point>& list_of(const ToneCurve& curve, std::string_view channel) {
    const std::string_view name = list_name(channel);
    if (name == "red") return curve.red;
    if (name == "green") return curve.green;
    if (name == "blue") return curve.blue;
    return curve.master;
}

std::array<Point, PARAMETRIC_SAMPLES> parametric_samples(const ToneCurve& curve) {
    const double ss = curve.split_shadows / 100, sm = curve.split_mid / 100, sh = curve.split_highlights / 100;
    struct Region {
        double lo, hi, amount;
    };
    const std::array<Region, 4> regions{{{0, ss, curve.shadows},
                                         {ss, sm, curve.darks},
                                         {sm, sh, curve.lights},
                                         {sh, 1, curve.highlights}}};
    std::array<Point, PARAMETRIC_SAMPLES> out{};
    for (std::size_t i = 0; i < PARAMETRIC_SAMPLES; ++i) {
        const double x = static_cast<double>(i) / 64;
        double sum = 0;
        for (const Region& r : regions) {
            // The bump reaches past its region, so neighbours blend, and the added 0.05 keeps the
            // divisor above zero for an empty region. For 0.25 to 0.5, half is 0.2375 and the bump
            // spans 0.1375 to 0.6125.
            const double c = (r.lo + r.hi) / 2, half = 0.75 * (r.hi - r.lo) + 0.05;
            const double t = std::clamp((x - c) / half, -1.0, 1.0);
            sum += 0.22 * (r.amount / 100) * (1 + std::cos(std::numbers::pi * t)) / 2;
        }
        // The factor 4x(1 - x) is 0 at both ends and 1 in the middle, so the end points stay put
        // whatever the sliders say. At x 0.5 a sum of 0.1 gives 0.6.
        out[i] = {x, std::clamp(x + 4 * x * (1 - x) * sum, 0.0, 1.0)};
    }
    return out;
}

std::array<double, 256> backdrop_heights(const raster::Histogram& histogram, std::string_view channel) {
    const raster::Histogram::Bins& bins = channel == "red"     ? histogram.r
                                          : channel == "green" ? histogram.g
                                          : channel == "blue"  ? histogram.b
                                                               : histogram.luma;
    // The clamp keeps at least two bins and stays within the 256 available. With n at 128 the
    // backdrop stretches those bins over the full width: i 255 reads around bin 127.
    const int n = histogram.hdr ? static_cast<int>(std::clamp<std::size_t>(histogram.hdr->from, 2, 256)) : 256;
    std::array<double, 256> s{};
    for (int i = 0; i < 256; ++i) {
        const int c = i * (n - 1) / 255;
        const int lo = std::max(c - 2, 0), hi = std::min(c + 2, n - 1);
        double sum = 0;
        for (int k = lo; k <= hi; ++k) sum += bins[static_cast<std::size_t>(k)];
        // Divides by the bins really summed: the window is five wide but shrinks to three at
        // either end.
        s[static_cast<std::size_t>(i)] = sum / (hi - lo + 1);
    }
    // The floor of 1 avoids dividing by zero on an empty histogram.
    const double peak = std::max(1.0, *std::ranges::max_element(s));
    for (double& v : s) v = std::sqrt(v / peak);
    return s;
}

std::vector<Point> working_points(std::span<const Point> stored) {
    std::vector<Point> out;
    for (const Point& p : stored)
        if (std::isfinite(p.x) && std::isfinite(p.y)) out.push_back(p);
    std::ranges::stable_sort(out, [](const Point& a, const Point& b) { return std::strong_order(a.x, b.x) < 0; });
    // One surviving point is dropped too, since a curve needs two ends; the straight diagonal
    // replaces it.
    if (out.size() < 2) out = {{0, 0}, {1, 1}};
    return out;
}

std::size_t insert_point(std::vector<Point>& points, Point p) {
    const auto at = std::ranges::find_if(points, [&](const Point& q) { return q.x > p.x; });
    // Taken before the insert, which may reallocate and invalidate the iterator. A point with an
    // equal x goes after the existing one.
    const auto index = at - points.begin();
    points.insert(at, p);
    return static_cast<std::size_t>(index);
}

Point constrain(std::span<const Point> points, std::size_t i, Point to) {
    const bool first = i == 0, last = i + 1 >= points.size();
    if (first && last) return to;
    if (first) {
        to.x = std::min(to.x, points[1].x - 0.01);
    } else if (last) {
        to.x = std::max(to.x, points[i - 1].x + 0.01);
    } else {
        const double prev = points[i - 1].x, next = points[i + 1].x;
        // Closer than 0.02, both margins can't fit and clamp would get reversed bounds, so the
        // midpoint is used. Between 0.4 and 0.5, a drag to 0.7 stops at 0.49.
        to.x = next - prev < 0.02 ? (prev + next) / 2 : std::clamp(to.x, prev + 0.01, next - 0.01);
    }
    return to;
}

Point Plot::to_curve(Point s) const {
    if (!(w > 0)) return {0, 0};
    return {std::clamp((s.x - left) / w, 0.0, 1.0), std::clamp((bottom - s.y) / w, 0.0, 1.0)};
}

std::optional<std::size_t> nearest(const Plot& plot, std::span<const Point> points, Point at) {
    std::optional<std::size_t> best;
    double best_d = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = plot.to_screen(points[i]).dist(at);
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    // The closest point is found first and tested afterwards; on a tie the lower index wins.
    if (best && best_d < GRAB_DISTANCE) return best;
    return std::nullopt;
}

Range split_range(std::size_t k, std::span<const double, 3> values, double spec_min, double spec_max) {
    const double lo = k > 0 ? std::max(values[k - 1] + 5, spec_min) : spec_min;
    const double hi = k < 2 ? std::min(values[k + 1] - 5, spec_max) : spec_max;
    // Raising hi to lo when the neighbours leave no room keeps the clamp in split_value valid.
    return {lo, std::max(lo, hi)};
}

double split_value(const Plot& plot, double pointer_x, Range range) {
    return std::clamp(std::round(100 * (pointer_x - plot.left) / plot.w), range.lo, range.hi);
}

std::string drag_readout(Point p) {
    return fmt::format("{} / {}", std::lround(p.x * 255), std::lround(p.y * 255));
}

}  // namespace zorva::ui::panels::edit::curve
