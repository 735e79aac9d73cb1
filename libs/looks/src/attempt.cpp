// One fit attempt: candidates scored on held-out pairs against the default rendering.

#include "zorva/looks/attempt.h"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "zorva/looks/chroma.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/pipeline/profiling.h"

namespace zorva::looks {

namespace {

// Builds one or two colour candidates from a matrix and an optional hue table, fits a tone and
// then chroma gains on top of each, and returns the winner only if it clearly improves on the
// default rendering. Collected pairs feed the matrix and table fits, while every third pair
// (indices 0, 3, 6 and so on) is used for scoring. Gamma-encoded error picks the winner; linear
// error then decides whether it is returned at all. An empty result means that some stage failed
// or that the gain was too small.
struct Candidate {
    color::Mat3 matrix;
    std::optional<HsvTable> table;
};

struct Scored {
    CameraLook look;
    CandidateScore score;
};

constexpr double MOST_MEAN_SQUARE = 0.1 * 0.1;

}  // namespace

// Strictly lower, so on a tie the earlier candidate stays.
bool beats(const CandidateScore& candidate, const std::optional<CandidateScore>& best) noexcept {
    return !best || candidate.gamma < best->gamma;
}

// Both arguments are sums over the same channels, so they compare without dividing. With base 40
// and 3000 channels, a linear error of 24 passes: it is under 28, and its mean of 0.008 is under
// 0.01. The channel count is tested first because it is the divisor.
bool good_enough(const CandidateScore& best, double base) noexcept {
    return best.channels > 0 && best.linear < 0.7 * base &&
           best.linear / static_cast<double>(best.channels) <= MOST_MEAN_SQUARE;
}

std::optional<CameraLook> fit_attempt(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
                                      const std::optional<DeclaredColour>& declared, const Attempt& attempt) {
    return fit_attempt_with(raw_proxy, preview_proxy, declared, attempt, fit_tone_with_shadows);
}

std::optional<CameraLook> fit_attempt_with(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
                                           const std::optional<DeclaredColour>& declared, const Attempt& attempt,
                                           const AttemptToneFn& fit_tone) {
    // A request for declared colour without any declared colour falls back to fitting the matrix.
    const bool use_declared = attempt.declared && declared.has_value();
    const auto lists = collect_pairs(raw_proxy, preview_proxy, attempt.away_from_edges != 0, attempt.dark_pairs != 0,
                                     use_declared ? 0.005f : 0.05f, 3.0f);
    if (!lists) return std::nullopt;
    std::vector<Candidate> candidates;
    if (use_declared) {
        candidates.push_back({declared->matrix, declared->table});
    } else {
        const auto m = fit_matrix(lists->fit);
        if (!m) return std::nullopt;
        // A failed table fit is not fatal: the candidate then carries the matrix alone.
        auto table = fit_hue_sat(lists->fit, *m);
        candidates.push_back({*m, std::move(table)});
        candidates.push_back({*m, std::nullopt});
    }
    const double g = 1.0 / 2.2;
    // The preview side of the gamma error is the same for every candidate.
    std::vector<std::array<double, 3>> preview_gamma;
    preview_gamma.reserve(lists->fit.size() / 3 + 1);
    for (std::size_t i = 0; i < lists->fit.size(); i += 3) {
        const auto& p = lists->fit[i].preview;
        // Clamped at 0 because a negative base with a fractional exponent gives NaN.
        preview_gamma.push_back({std::pow(std::max(p[0], 0.0), g), std::pow(std::max(p[1], 0.0), g),
                                 std::pow(std::max(p[2], 0.0), g)});
    }
    std::optional<Scored> best;
    for (const Candidate& candidate : candidates) {
        std::optional<HueSat> prepared;
        if (candidate.table) prepared.emplace(*candidate.table);
        // The model is given the address of prepared, and later of known, so both are declared in
        // the loop body, where they last as long as the model does.
        ColourModel model = fit_pairs_on(candidate.matrix, prepared && prepared->table() ? &*prepared : nullptr);
        // The table is the costly part of the model: the tone fit, the chroma fit and the score
        // take its colours from one pass over the proxy.
        KnownColours known;
        if (model.table) {
            known = known_colours(model, raw_proxy, preview_proxy, attempt.away_from_edges != 0);
            model.known = &known;
        }
        auto tone = fit_tone(model, raw_proxy, preview_proxy, lists->fit, attempt.away_from_edges != 0,
                             attempt.conditional != 0);
        if (!tone) continue;
        Scored s;
        s.look.hue_sat = candidate.table;
        s.look.matrix = candidate.matrix;
        s.look.tone = *tone;
        // Runs after the look holds its tone, which the chroma fit reads as its starting point.
        // Without a chroma result the plain tone stays.
        if (auto chroma = detail::fit_chroma_through(lists->wide, s.look, model)) s.look.tone = *chroma;
        const auto tm = pipeline::tone::ToneMap::camera(s.look.tone, 0, 0, 0);
        std::vector<std::array<double, 3>> colours;
        colours.reserve(preview_gamma.size());
        // Entry i / 3 here and in preview_gamma belongs to pair i, so all these loops must keep
        // the same stride.
        for (std::size_t i = 0; i < lists->fit.size(); i += 3) colours.push_back(lists->fit[i].raw);
        model.apply_all(colours);
        for (std::size_t i = 0; i < lists->fit.size(); i += 3) {
            const ColourPair& p = lists->fit[i];
            const auto d = displayed(colours[i / 3], tm);
            for (int k = 0; k < 3; ++k) {
                s.score.linear += (d[k] - p.preview[k]) * (d[k] - p.preview[k]);
                const double e = std::pow(std::max(d[k], 0.0), g) - preview_gamma[i / 3][k];
                s.score.gamma += e * e;
            }
            s.score.channels += 3;
        }
        // A NaN score must not get past here: as the first candidate it would become best, and no
        // later score compares below NaN.
        if (!std::isfinite(s.score.linear) || !std::isfinite(s.score.gamma)) continue;
        if (beats(s.score, best ? std::optional{best->score} : std::nullopt)) best = std::move(s);
    }
    if (!best) return std::nullopt;
    // The baseline puts the raw colours through the default tone map, with no candidate matrix or
    // table.
    const auto tm0 = pipeline::tone::ToneMap::make(0, 0, 0);
    double base = -0.0;
    for (std::size_t i = 0; i < lists->fit.size(); i += 3) {
        const auto d = displayed(lists->fit[i].raw, tm0);
        for (int k = 0; k < 3; ++k) base += (d[k] - lists->fit[i].preview[k]) * (d[k] - lists->fit[i].preview[k]);
    }
    const double channels = static_cast<double>(best->score.channels);
    if (pipeline::profiling())
        std::fputs(fmt::format("[profile] camera look holdout RMS {:.5f} -> {:.5f} ({} channels{}{})\n", std::sqrt(base / channels),
                               std::sqrt(best->score.linear / channels), best->score.channels,
                               attempt.away_from_edges ? ", away from edges" : "",
                               attempt.conditional ? ", conditional-median tone" : "")
                       .c_str(),
                   stderr);
    if (good_enough(best->score, base)) return best->look;
    return std::nullopt;
}

}  // namespace zorva::looks
