// The partial look: when no whole look is accepted, a tone with its chroma and at most half a
// fitted matrix, still only when it clearly beats the default rendering.

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "zorva/looks/profile_line.h"
#include "zorva/looks/chroma.h"
#include "zorva/looks/partial.h"
#include "zorva/looks/tone_fit.h"

namespace zorva::looks {
namespace {

constexpr float PARTIAL_SPREAD = 0.005f;
constexpr float PARTIAL_EDGE_RATIO = 3.0f;
constexpr double LEAST_RANK_CORRELATION = 0.5;
constexpr double CHROMATIC_SPREAD = 0.05;
constexpr double PARTIAL_DAMPING = 0.5;
// Applied to summed squares, so the RMS error must fall below about 0.84 of the default's, the
// square root of 0.7.
constexpr double PARTIAL_IMPROVEMENT = 0.7;
constexpr double PARTIAL_GAMMA = 0.45454545454545453;

std::array<double, 3> partial_floor0(const std::array<double, 3>& v) {
    // The constant comes first on purpose of order: std::max returns its first argument when the
    // comparison fails, so NaN becomes 0 as negative values do.
    return {std::max(0.0, v[0]), std::max(0.0, v[1]), std::max(0.0, v[2])};
}

double preview_spread(const std::array<double, 3>& c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

}  // namespace

// Settles the matrix first, then the tone, then the chroma, each step building on the one before,
// and finally scores the finished look against the default rendering. A failed matrix or chroma
// fit is skipped over; a failed tone fit ends the attempt.
std::optional<CameraLook> partial_on_pairs(const raster::RgbImage& source, const raster::RgbImage& preview_proxy,
                                           const PairLists& pairs, bool away_from_edges) {
    const auto& fit = pairs.fit;
    const std::size_t m = fit.size();
    const double rho = rank_correlation(fit);
    if (rho < LEAST_RANK_CORRELATION) {
        detail::profile_line(
            fmt::format("[profile] camera look partial: luminance rank correlation {:.3f}, not the same picture", rho));
        return std::nullopt;
    }
    std::size_t chromatic = 0;
    for (const ColourPair& p : fit) chromatic += preview_spread(p.preview) > CHROMATIC_SPREAD ? 1 : 0;
    color::Mat3 d = color::Mat3::identity();
    // This spread is ten times the one collect_pairs was asked for, so a list can qualify there
    // and still leave the matrix at identity here.
    if (chromatic >= m / 20) {
        if (const auto fitted = fit_matrix(fit)) {
            // Moves the fitted matrix halfway to identity; indices 0, 4 and 8 are the diagonal. A
            // diagonal 1.4 becomes 1.2 and an off-diagonal -0.2 becomes -0.1. Rows that sum to 1
            // still do.
            for (std::size_t i = 0; i < 9; ++i)
                d.m[i] = i % 4 == 0 ? (fitted->m[i] - 1.0) * PARTIAL_DAMPING + 1.0 : fitted->m[i] * PARTIAL_DAMPING;
        }
    }
    auto tone = fit_tone_with_shadows(fit_partial_on(d), source, preview_proxy, fit, away_from_edges, false);
    if (!tone) return std::nullopt;
    CameraLook look;
    look.matrix = d;
    look.tone = *tone;
    // Uses the wide list and needs the matrix and tone already in the look. Without a result the
    // plain tone stays.
    if (auto chroma = fit_chroma(pairs.wide, look)) look.tone = *chroma;

    const auto base_map = pipeline::tone::ToneMap::make(0, 0, 0);
    const auto look_map = pipeline::tone::ToneMap::camera(look.tone, 0, 0, 0);
    double base_linear = 0, base_gamma = 0, linear = 0, gamma = 0;
    std::uint64_t channels = 0;
    // Scores every third pair: 256 pairs give 86 scored ones and 258 channels.
    for (std::size_t i = 0; i < m; i += 3) {
        const ColourPair& p = fit[i];
        const auto baseline = displayed(partial_floor0(p.raw), base_map);
        const auto candidate = displayed(partial_floor0(d.apply(p.raw)), look_map);
        for (std::size_t k = 0; k < 3; ++k) {
            const double target = p.preview[k];
            // Errors are summed in linear light and again after a power curve, which gives errors
            // in dark tones more weight.
            const double tg = std::pow(std::max(0.0, target), PARTIAL_GAMMA);
            base_linear += (baseline[k] - target) * (baseline[k] - target);
            linear += (candidate[k] - target) * (candidate[k] - target);
            const double bg = std::pow(std::max(0.0, baseline[k]), PARTIAL_GAMMA) - tg;
            const double cg = std::pow(std::max(0.0, candidate[k]), PARTIAL_GAMMA) - tg;
            base_gamma += bg * bg;
            gamma += cg * cg;
        }
        channels += 3;
    }
    bool chroma_moved = false;
    for (const float c : look.tone.chroma()) chroma_moved = chroma_moved || c != 1.0f;
    const double n = static_cast<double>(std::max<std::uint64_t>(channels, 1));
    detail::profile_line(fmt::format(
        "[profile] camera look partial (tone{}{}) holdout RMS {:.5f} -> {:.5f} ({} channels{})",
        chroma_moved ? ", chroma" : "", d == color::Mat3::identity() ? "" : ", damped matrix",
        std::sqrt(base_linear / n), std::sqrt(linear / n), channels, away_from_edges ? ", away from edges" : ""));
    // Both sums must win, so a gain in highlights cannot hide a loss in shadows. The strict
    // comparison also refuses a look when the default already has no error.
    const bool accepted = linear < PARTIAL_IMPROVEMENT * base_linear && gamma < PARTIAL_IMPROVEMENT * base_gamma &&
                          std::isfinite(linear) && std::isfinite(gamma) && channels >= 1;
    if (!accepted) return std::nullopt;
    return look;
}

std::optional<CameraLook> fit_partial_on(const raster::RgbImage& source, const raster::RgbImage& preview_proxy) {
    // All pixels are tried first, then only those away from edges. The second pass can succeed
    // after the first found too little colour, since a shorter list may hold a larger coloured
    // share.
    for (const bool edges : {false, true}) {
        const auto pairs = collect_pairs(source, preview_proxy, edges, false, PARTIAL_SPREAD, PARTIAL_EDGE_RATIO);
        if (!pairs) continue;
        if (auto look = partial_on_pairs(source, preview_proxy, *pairs, edges)) return look;
    }
    return std::nullopt;
}

}  // namespace zorva::looks
