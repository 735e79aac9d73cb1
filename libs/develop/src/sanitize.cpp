/*
 * Brings the numbers and lists of a develop document back within fixed limits, in place and
 * without reporting errors. The document's sanitize method first clamps the slider controls, then
 * passes curves, colours, geometry, crop, masks, spots and red eyes to a helper each. Broken list
 * entries are either dropped or given fallback values, depending on the list, and overlong lists
 * lose their tail. Brush strokes and mask hints go through the same path repair as spots, which is
 * why that function is visible outside.
 */
#include "zorva/develop/sanitize.h"

#include <algorithm>
#include <cmath>

#include "sanitize_masks.h"
#include "sanitize_support.h"
#include "zorva/develop/control_keys.h"
#include "zorva/develop/document.h"

namespace zorva::develop::sanitize {

namespace {

using namespace detail;
using geom::Point;

// The stored white balance may go beyond the sliders' range.
constexpr double MIN_TEMP = 1000.0;
constexpr double MAX_TEMP = 50000.0;
constexpr double MAX_TINT = 1000.0;

// A crop axis lies within [-1, 2] and is at least this wide.
constexpr double CROP_MIN_EDGE = -1.0;
constexpr double CROP_MAX_EDGE = 2.0;
constexpr double CROP_MIN_SIZE = 0.001;
// A crop aspect whose larger term is this many times the smaller, or more, is dropped.
constexpr std::uint32_t MAX_ASPECT_QUOTIENT = 10001;

// Non-finite points go first, so they don't use up places that valid points after the limit could
// take.
void curve_points(std::vector<Point>& points) {
    std::erase_if(points, [](const Point& p) { return !is_finite(p); });
    keep_first(points, MAX_CURVE_POINTS);
    for (auto& p : points) {
        p.x = std::clamp(p.x, 0.0, 1.0);
        p.y = std::clamp(p.y, 0.0, 1.0);
    }
}

// One axis of the crop rectangle, ordered, within bounds and not too thin.
void crop_axis(double& lo, double& hi) {
    // Both ends must be finite here, which crop() checks beforehand. Swapped ends are put in order
    // rather than rejected.
    double left = std::clamp(std::min(lo, hi), CROP_MIN_EDGE, CROP_MAX_EDGE);
    double right = std::clamp(std::max(lo, hi), CROP_MIN_EDGE, CROP_MAX_EDGE);
    if (right - left < CROP_MIN_SIZE) {
        const double half = CROP_MIN_SIZE * 0.5;
        // The centre is kept half a minimum width away from the bounds, so widening can't push an
        // edge past them: an axis with both ends at 2.0 gets centre 1.9995 and becomes 1.999 to
        // 2.0.
        const double c = std::clamp((left + right) * 0.5, CROP_MIN_EDGE + half, CROP_MAX_EDGE - half);
        left = c - half;
        right = c + half;
    }
    lo = left;
    hi = right;
}

void crop(settings::Crop& crop) {
    auto& r = crop.geometry.rect;
    // One non-finite corner resets the whole rectangle to the full frame.
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) {
        r = {0.0, 0.0, 1.0, 1.0};
    } else {
        crop_axis(r.x0, r.x1);
        crop_axis(r.y0, r.y1);
    }
    if (crop.aspect) {
        const auto [w, h] = *crop.aspect;
        // The zero tests must come first, as the smaller term is the divisor.
        if (w == 0 || h == 0 || std::max(w, h) / std::min(w, h) >= MAX_ASPECT_QUOTIENT) crop.aspect.reset();
    }
}

void geometry(settings::Geometry& g) {
    std::erase_if(g.guides, [](const settings::Guide& guide) { return !is_finite(guide.first) || !is_finite(guide.second); });
    keep_first(g.guides, MAX_GUIDES);
    // A matrix with one non-finite entry is dropped whole, not patched entry by entry.
    if (g.upright_transform &&
        !std::all_of(g.upright_transform->m.begin(), g.upright_transform->m.end(), [](double v) { return std::isfinite(v); }))
        g.upright_transform.reset();
}

void point_colors(std::vector<settings::PointColor>& list) {
    keep_first(list, MAX_POINT_COLORS);
    for (auto& pc : list) {
        repair(pc.lum, 0.0, 1.0, 0.5);
        repair(pc.chroma, 0.0, 0.5, 0.1);
        repair(pc.hue, -3600.0, 3600.0, 0.0);
    }
}

// A spot stays in the list even if path() removes all its points; only spots beyond the limit are
// dropped.
void spots(std::vector<settings::Spot>& list) {
    keep_first(list, MAX_SPOTS);
    for (auto& s : list) {
        path(s.points, MAX_PATH_POINTS);
        repair(s.size, 0.001, 0.25, 0.02);
        repair(s.feather, 0.0, 100.0, 50.0);
        repair(s.opacity, 0.0, 100.0, 100.0);
        if (s.source_offset) {
            // An unusable offset is cleared rather than replaced, so repair_point only clamps here
            // and its fallback isn't reached.
            if (is_finite(*s.source_offset)) {
                repair_point(*s.source_offset, 2.0, {});
            } else {
                s.source_offset.reset();
            }
        }
    }
}

void red_eyes(std::vector<settings::RedEye>& list) {
    keep_first(list, MAX_RED_EYES);
    for (auto& e : list) {
        repair_point(e.center, PATH_LIMIT, {0.5, 0.5});
        repair(e.rx, 0.0001, 0.5, 0.02);
        repair(e.ry, 0.0001, 0.5, 0.015);
        if (e.catchlight && !is_finite(*e.catchlight)) e.catchlight.reset();
    }
}

}  // namespace

// Points are filtered before the cut, so the limit counts finite points only, and repair_point is
// left with nothing but clamping to do.
void path(std::vector<Point>& points, std::size_t max) {
    std::erase_if(points, [](const Point& p) { return !is_finite(p); });
    keep_first(points, max);
    for (auto& p : points) repair_point(p, PATH_LIMIT, {});
}

}  // namespace zorva::develop::sanitize

namespace zorva::develop::settings {

void DevelopSettings::sanitize() {
    namespace s = develop::sanitize;
    // Saved across clamp_all, which would otherwise cut them to the slider range. They get the
    // wider limits below instead: a temperature of 60000 ends at 50000, a NaN at NEUTRAL_TEMP.
    const double temp = wb.temp;
    const double tint = wb.tint;
    controls::clamp_all(*this);
    wb.temp = temp;
    wb.tint = tint;
    s::detail::repair(wb.temp, s::MIN_TEMP, s::MAX_TEMP, NEUTRAL_TEMP);
    s::detail::repair(wb.tint, -s::MAX_TINT, s::MAX_TINT, NEUTRAL_TINT);
    for (auto* points : {&curve.master, &curve.red, &curve.green, &curve.blue}) s::curve_points(*points);
    s::point_colors(point_colors());
    s::geometry(geometry());
    s::crop(crop);
    s::detail::repair_masks(masks);
    s::spots(spots);
    s::red_eyes(red_eye());
    // Only NaN and infinity are replaced in these three; a finite value stays as clamp_all left
    // it.
    s::detail::replace_non_finite(lens_blur().amount, 0.0);
    s::detail::replace_non_finite(lens_blur().focal_distance, 0.0);
    s::detail::replace_non_finite(lens_blur().focal_range, 0.0);
    s::detail::repair(enhance().denoise, 0.0, 100.0, 0.0);
}

}  // namespace zorva::develop::settings
