// Validation and evaluation of a camera look's tone curve.

#include <cmath>

#include "zorva/develop/settings/debug_text.h"
#include "zorva/pipeline/tone.h"

namespace zorva::pipeline::tone {

namespace {

// Plain linear interpolation on one segment. The division holds because CameraTone::make admits
// only strictly rising x, so x1 - x0 is positive.
float apply_between(const CameraTone::Knot& a, const CameraTone::Knot& b, float x) {
    const auto [x0, y0] = a;
    const auto [x1, y1] = b;
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// Past the last knot an exponential shoulder approaches 1 with the last segment's slope.
float shoulder(const CameraTone::Knots& k, float x) {
    const auto [x30, y30] = k[KNOT_COUNT - 2];
    const auto [x31, y31] = k[KNOT_COUNT - 1];
    // The slope is limited to 0.1..16, so a flat last segment still rises and a steep one does not
    // jump. At x = x31 the exponential is 1 and the result is y31, so the curve joins without a
    // step. With y31 = 0.9, m = 1 and x 0.1 past the knot, the result is 1 - 0.1·e⁻¹ ≈ 0.963.
    const float m = std::fmin(std::fmax((y31 - y30) / (x31 - x30), 0.1f), 16.0f);
    return 1.0f - (1.0f - y31) * std::exp(-(x - x31) * m / std::fmax(1.0f - y31, 0.01f));
}

}  // namespace

std::optional<CameraTone> CameraTone::make(const Knots& knots) {
    float px = 0.0f;
    float py = 0.0f;
    for (const auto& [x, y] : knots) {
        // Since px starts at 0, the first x must be positive, which apply relies on when it
        // divides by k[0].first. Equal y values are allowed, equal x values are not, and y stays
        // below 1 to leave room for the shoulder.
        if (!std::isfinite(x) || !std::isfinite(y) || !(x > px) || y < py || !(y < 1.0f)) return std::nullopt;
        px = x;
        py = y;
    }
    CameraTone t;
    t.knots_ = knots;
    return t;
}

std::optional<CameraTone> CameraTone::with_chroma(const Chroma& chroma) const {
    for (float v : chroma)
        if (!(v >= 0.0f && v <= 4.0f)) return std::nullopt;
    // Works on a copy, so a curve keeps its own chroma whatever is tried on it. The negated test
    // above also turns NaN away.
    CameraTone t = *this;
    t.chroma_ = chroma;
    return t;
}

float CameraTone::apply(float x) const noexcept {
    if (!std::isfinite(x) || x <= 0.0f) return 0.0f;
    const auto& k = knots_;
    // Below the first knot the curve is a straight line from the origin.
    if (x <= k[0].first) return k[0].second * x / k[0].first;
    for (std::size_t i = 1; i < KNOT_COUNT; ++i)
        if (x <= k[i].first) return apply_between(k[i - 1], k[i], x);
    return shoulder(k, x);
}

// Gives the same results as calling apply on each value, in one sweep over the knots when the
// values rise.
void CameraTone::apply_rising(std::span<float> xs) const noexcept {
    const auto& k = knots_;
    // The first knot at or above a value moves only forwards while the values rise.
    std::size_t i = 1;
    float last = 0.0f;
    for (float& x : xs) {
        if (!std::isfinite(x) || x <= 0.0f) {
            x = 0.0f;
            continue;
        }
        // A falling value restarts the search, so unsorted input costs time but not correctness.
        // The input has to be remembered before x is overwritten with its output.
        if (x < last) i = 1;
        last = x;
        if (x <= k[0].first) {
            x = k[0].second * x / k[0].first;
            continue;
        }
        while (i < KNOT_COUNT && !(x <= k[i].first)) ++i;
        x = i < KNOT_COUNT ? apply_between(k[i - 1], k[i], x) : shoulder(k, x);
    }
}

std::string debug_text(const CameraTone& tone) {
    std::string out = "CameraTone { knots: ";
    develop::settings::append_debug_text(out, tone.knots());
    out += ", chroma: ";
    develop::settings::append_debug_text(out, tone.chroma());
    out += " }";
    return out;
}

}  // namespace zorva::pipeline::tone
