/*
 * Turns a flat list of x, y values into a curve and evaluates it as a smooth cubic through the
 * points. from_tag rejects the whole list if one value breaks a rule, and eval relies on those
 * rules without testing them again: at least two points, with x strictly rising.
 */
#include "zorva/raw/tone_curve.h"

#include <algorithm>
#include <cmath>

namespace zorva::raw::profile {

namespace {

// Two points, the least that make a segment; eval divides by the distance between neighbours.
constexpr std::size_t MIN_VALUES = 4;
constexpr std::size_t MAX_VALUES = 131'072;

bool unit(float v) noexcept { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

}  // namespace

std::optional<ToneCurve> ToneCurve::from_tag(std::span<const double> values) {
    if (values.size() % 2 != 0 || values.size() < MIN_VALUES || values.size() > MAX_VALUES) return std::nullopt;
    ToneCurve c;
    c.points.reserve(values.size() / 2);
    for (std::size_t i = 0; i < values.size(); i += 2) {
        const CurvePoint p{static_cast<float>(values[i]), static_cast<float>(values[i + 1])};
        if (!unit(p.x) || !unit(p.y)) return std::nullopt;
        // Compared after narrowing to float, since two different doubles can become equal and
        // would make a slope divide by zero.
        if (!c.points.empty() && !(p.x > c.points.back().x)) return std::nullopt;
        c.points.push_back(p);
    }
    return c;
}

float ToneCurve::eval(float x) const noexcept {
    const std::size_t n = points.size();
    const float lo = points.front().x;
    const float hi = points.back().x;
    // Written so that NaN fails the first comparison and becomes lo.
    x = x > lo ? (x < hi ? x : hi) : lo;

    // g = number of points with x_k <= x, kept to 1..n-1.
    const auto above = std::upper_bound(points.begin(), points.end(), x,
                                        [](float v, const CurvePoint& p) { return v < p.x; });
    const std::size_t g = std::clamp<std::size_t>(static_cast<std::size_t>(above - points.begin()), 1, n - 1);
    const std::size_t h = g - 1;

    const auto slope = [&](std::size_t k) { return (points[k + 1].y - points[k].y) / (points[k + 1].x - points[k].x); };
    // The harmonic mean leans towards the flatter side: slopes 1 and 3 give 1.5. At a peak, dip or
    // flat stretch the tangent is zero, which prevents overshoot and division by zero.
    const auto tangent = [&](std::size_t k) {
        if (k == 0) return slope(0);
        if (k == n - 1) return slope(n - 2);
        const float d1 = slope(k - 1);
        const float d2 = slope(k);
        if (d1 * d2 <= 0.0f) return 0.0f;
        return 2.0f / (1.0f / d1 + 1.0f / d2);
    };

    const float xh = points[h].x;
    const float yh = points[h].y;
    const float yg = points[g].y;
    const float mh = tangent(h);
    const float mg = tangent(g);
    const float delta = points[g].x - xh;
    const float t = (x - xh) / delta;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // Cubic Hermite form: t = 0 gives yh and t = 1 gives yg.
    const float y = yh * (2.0f * t3 - 3.0f * t2 + 1.0f) + mh * delta * (t3 - 2.0f * t2 + t) +
                    yg * (3.0f * t2 - 2.0f * t3) + mg * delta * (t3 - t2);
    return y > 0.0f ? (y < 1.0f ? y : 1.0f) : 0.0f;
}

}  // namespace zorva::raw::profile
