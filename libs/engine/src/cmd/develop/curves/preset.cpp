// Curve presets: the point normalisation every comparison, save and apply goes through, and
// the built-in presets.

#include <algorithm>
#include <cmath>

#include "zorva/develop/settings/tone_curve.h"
#include "zorva/engine/cmd/develop/curves.h"

namespace zorva::engine::cmd::curves {
namespace {

// Points nearer than this in x count as one point in normalize.
constexpr double SAME_X = 1e-6;
// How far y may lie from x for a point still to count as lying on the straight line.
constexpr double ON_DIAGONAL = 1e-9;
constexpr double MATCH = 1e-6;

// x in IEEE total order, as std::strong_order gives it for doubles.
bool before_in_x(const CurvePoint& a, const CurvePoint& b) { return std::strong_order(a[0], b[0]) < 0; }

// The sizes are compared first, so the loop can index both lists. The test is written as a negated
// "less than", so a NaN difference counts as unequal.
bool same_points(const CurvePoints& a, const CurvePoints& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(std::abs(a[i][0] - b[i][0]) < MATCH && std::abs(a[i][1] - b[i][1]) < MATCH)) return false;
    }
    return true;
}

CurvePoints pair_list(std::initializer_list<CurvePoint> points) { return CurvePoints(points); }

}  // namespace

// Brings a curve to one standard form: finite points within 0..1, ascending in x, no x twice. A
// curve that is straight or has fewer than two points becomes the empty list, so linear has a
// single spelling.
CurvePoints normalize(CurvePoints points) {
    // Has to run before the clamp, which would turn an infinity into 0 or 1 and let NaN through.
    std::erase_if(points, [](const CurvePoint& p) { return !std::isfinite(p[0]) || !std::isfinite(p[1]); });
    for (auto& p : points) {
        p[0] = std::clamp(p[0], 0.0, 1.0);
        p[1] = std::clamp(p[1], 0.0, 1.0);
    }
    // Stable, so of points with the same x the one given first stays in front and is the one kept
    // below.
    std::stable_sort(points.begin(), points.end(), before_in_x);
    CurvePoints kept;
    kept.reserve(points.size());
    for (const auto& p : points) {
        // Compares with the last point kept, not the last one seen: of x = 0, 0.0000006 and
        // 0.0000012 the second is dropped and the third stays.
        if (kept.empty() || !(std::abs(p[0] - kept.back()[0]) < SAME_X)) kept.push_back(p);
    }
    if (kept.size() < 2) return {};
    const bool diagonal =
        std::all_of(kept.begin(), kept.end(), [](const CurvePoint& p) { return std::abs(p[0] - p[1]) < ON_DIAGONAL; });
    if (diagonal) return {};
    return kept;
}

CurvePoints from_points(std::span<const geom::Point> points) {
    CurvePoints pairs;
    pairs.reserve(points.size());
    for (const auto& p : points) pairs.push_back({p.x, p.y});
    return normalize(std::move(pairs));
}

// Normalises again on the way out, so a preset read from a file reaches the photo in the same form
// as a saved one.
std::vector<geom::Point> to_points(CurvePoints points) {
    std::vector<geom::Point> out;
    for (const auto& p : normalize(std::move(points))) out.push_back(geom::Point{p[0], p[1]});
    return out;
}

CurvePreset CurvePreset::from_curve(std::string name, const ToneCurve& curve) {
    return {std::move(name), from_points(curve.master), from_points(curve.red), from_points(curve.green),
            from_points(curve.blue), false};
}

// Sets all four channels; one that is empty in the preset clears the photo's. The parametric
// fields aren't touched.
void CurvePreset::apply(ToneCurve& curve) const {
    curve.master = to_points(master);
    curve.red = to_points(red);
    curve.green = to_points(green);
    curve.blue = to_points(blue);
}

// Both sides are normalised, so point order and redundant diagonals make no difference.
bool CurvePreset::matches(const ToneCurve& curve) const {
    return same_points(normalize(master), from_points(curve.master)) &&
           same_points(normalize(red), from_points(curve.red)) &&
           same_points(normalize(green), from_points(curve.green)) &&
           same_points(normalize(blue), from_points(curve.blue));
}

std::vector<CurvePreset> builtin_presets() {
    return {
        {"Linear", {}, {}, {}, {}, true},
        {"Medium Contrast", pair_list({{0, 0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}}), {}, {}, {}, true},
        {"Strong Contrast", pair_list({{0, 0}, {0.25, 0.14}, {0.5, 0.5}, {0.75, 0.86}, {1, 1}}), {}, {}, {}, true},
    };
}

// Folds only A to Z, byte by byte: "Soft" equals "SOFT", but accented letters must agree exactly.
bool same_name(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

bool is_builtin_name(std::string_view name) {
    for (const auto& preset : builtin_presets()) {
        if (same_name(preset.name, name)) return true;
    }
    return false;
}

}  // namespace zorva::engine::cmd::curves
