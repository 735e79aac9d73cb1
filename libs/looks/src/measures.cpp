// The measures the fits share: the display transform of a linear colour under a tone map, a
// tone map's clip share, and the rank correlations of pair lumas.

#include <algorithm>
#include <cmath>

#include "zorva/looks/luma.h"
#include "total_order.h"
#include "zorva/looks/pairs.h"

namespace zorva::looks {

namespace {

constexpr float CLIP_DISPLAY_LUMA = 0.98f;
// 0.18 * 2^-14 in floats, where the curve's domain starts.
constexpr float CURVE_FLOOR = 1.0986329e-5f;

// The display luma of a scene luma through the 4096-entry curve over -14 ... +10 stops, run on
// linearly below it; in floats.
float display_luma(float m, const pipeline::tone::ToneMap& map) {
    if (!(m > 0.0f)) return 0.0f;
    const float l = std::log2(m / 0.18f);
    const float t = std::clamp((l + 14.0f) / 24.0f, 0.0f, 1.0f);
    const float p = 4095.0f * t;
    const std::size_t i = std::min(static_cast<std::size_t>(p), std::size_t{4094});
    const auto& c = map.curve;
    float v = c[i] + (p - static_cast<float>(i)) * (c[i + 1] - c[i]);
    if (l < -14.0f) v = v * m / CURVE_FLOOR;
    return v;
}

double luma64(const std::array<double, 3>& c) { return 0.2627 * c[0] + 0.678 * c[1] + 0.0593 * c[2]; }

// Indices sorted stably by value in IEEE total order.
std::vector<std::size_t> total_order(const std::vector<double>& v) { return detail::stable_total_order(v); }

std::vector<double> position_ranks(const std::vector<double>& v) {
    const auto order = total_order(v);
    std::vector<double> rank(v.size());
    for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<double>(i);
    return rank;
}

// Runs of equal values share the mean of their sorted positions.
std::vector<double> tied_ranks(const std::vector<double>& v) {
    const auto order = total_order(v);
    std::vector<double> rank(v.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i + 1;
        while (j < order.size() && v[order[j]] == v[order[i]]) ++j;
        const double r = static_cast<double>(i + j - 1) / 2.0;
        for (std::size_t k = i; k < j; ++k) rank[order[k]] = r;
        i = j;
    }
    return rank;
}

struct Sums {
    double ab = 0, aa = 0, bb = 0;
};

template <class Ranks>
Sums rank_sums(std::span<const ColourPair> pairs, Ranks&& ranks) {
    std::vector<double> a, b;
    a.reserve(pairs.size());
    b.reserve(pairs.size());
    for (const ColourPair& p : pairs) {
        a.push_back(luma64(p.raw));
        b.push_back(luma64(p.preview));
    }
    const auto ra = ranks(a), rb = ranks(b);
    const double c = (static_cast<double>(pairs.size()) - 1.0) / 2.0;
    Sums s;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        s.ab += (ra[i] - c) * (rb[i] - c);
        s.aa += (ra[i] - c) * (ra[i] - c);
        s.bb += (rb[i] - c) * (rb[i] - c);
    }
    return s;
}

}  // namespace

std::array<double, 3> displayed(const std::array<double, 3>& colour, const pipeline::tone::ToneMap& map) {
    std::array<double, 3> c{};
    for (int k = 0; k < 3; ++k) c[k] = colour[k] > 0 ? colour[k] : 0.0;  // NaN to 0 too
    const double y = luma64(c);
    if (!(y > 0)) return {0, 0, 0};
    const float m = static_cast<float>(y);
    const double v = static_cast<double>(display_luma(m, map));
    const double w = std::isfinite(v) ? static_cast<double>(map.chroma_scale(static_cast<float>(v))) : 1.0;
    std::array<double, 3> out{};
    for (int k = 0; k < 3; ++k) out[k] = (c[k] * v / y - v) * w + v;
    return out;
}

double clips_more(std::span<const raster::Rgb> pixels, const pipeline::tone::ToneMap& map) {
    std::size_t clipped = 0;
    for (const raster::Rgb& p : pixels) {
        if (!(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b))) continue;
        const float y = detail::luma(std::max(p.r, 0.0f), std::max(p.g, 0.0f), std::max(p.b, 0.0f));
        if (display_luma(y, map) >= CLIP_DISPLAY_LUMA) ++clipped;
    }
    return static_cast<double>(clipped) / static_cast<double>(std::max<std::size_t>(pixels.size(), 1));
}

double rank_correlation(std::span<const ColourPair> pairs) {
    const Sums s = rank_sums(pairs, position_ranks);
    return s.aa > 0 ? s.ab / s.aa : 0.0;
}

double rank_correlation_ties(std::span<const ColourPair> pairs) {
    const Sums s = rank_sums(pairs, tied_ranks);
    return s.aa > 0 && s.bb > 0 ? s.ab / std::sqrt(s.aa * s.bb) : 0.0;
}

}  // namespace zorva::looks
