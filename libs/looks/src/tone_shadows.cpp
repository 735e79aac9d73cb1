// The tone fit of a colour model with its dark refit, and the tone-only look of a
// black-and-white preview.

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "flatness.h"
#include "zorva/looks/luma.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/pipeline/profiling.h"

namespace zorva::looks {

namespace {

using pipeline::tone::CameraTone;
using Vec3 = std::array<double, 3>;

// Preview luma below which a sample counts as dark.
constexpr double DARK_LUMA = 0.015;
// The first minimum counts dark samples from both sides of the split, the second just the held-out
// ones. As one sample in three is held out, 96 dark ones give about 32.
constexpr std::size_t LEAST_DARK = 96, LEAST_HELD_DARK = 32;
constexpr float EDGE_RATIO = 3.0f;

// The Rec. 2020 luma weights. They add up to 1, so a grey keeps its value.
double tone_luma(const Vec3& c) { return 0.2627 * c[0] + 0.678 * c[1] + 0.0593 * c[2]; }

// One pixel's luma on both sides: `ym` from the colour model, `yp` from the preview. Held-out
// samples judge the refit and take no part in its training.
struct LumaSample {
    double ym, yp;
    bool held_out;
};

// The widest raw channel range any fit takes a pixel in.
bool usable_raw(float v) { return std::isfinite(v) && v > 0.0001f && v < 1.5f; }

// Compares bits, not values: a NaN matches the same NaN, and -0 does not match +0. A known result
// is thus reused just for an identical input.
bool same_bits(const Vec3& a, const Vec3& b) {
    return std::bit_cast<std::uint64_t>(a[0]) == std::bit_cast<std::uint64_t>(b[0]) &&
           std::bit_cast<std::uint64_t>(a[1]) == std::bit_cast<std::uint64_t>(b[1]) &&
           std::bit_cast<std::uint64_t>(a[2]) == std::bit_cast<std::uint64_t>(b[2]);
}

// The matrix, then the table when there is one, each channel clamped to at least 0.
void evaluate(const color::Mat3& matrix, const HueSat* table, std::span<Vec3> colours) {
    for (Vec3& c : colours) c = matrix.apply(c);
    // A HueSat may be present and still hold no table, so both are tested. The table works in
    // floats, which is why the colours are narrowed for it and widened again.
    if (table && table->table()) {
        std::vector<std::array<float, 3>> f(colours.size());
        for (std::size_t i = 0; i < colours.size(); ++i)
            f[i] = {static_cast<float>(colours[i][0]), static_cast<float>(colours[i][1]), static_cast<float>(colours[i][2])};
        table->apply_all(f);
        for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = {f[i][0], f[i][1], f[i][2]};
    }
    for (Vec3& c : colours)
        for (double& v : c) v = v > 0 ? v : 0.0;  // NaN to 0 too
}

bool channels_within(const raster::Rgb& p, float lo, float hi) {
    const auto in = [&](float v) { return v > lo && v < hi; };
    return in(p.r) && in(p.g) && in(p.b);
}

std::vector<LumaSample> luma_samples(const ColourModel& model, const raster::RgbImage& raw_proxy,
                                     const raster::RgbImage& preview_proxy, bool away_from_edges) {
    const auto raw = raw_proxy.pixels(), preview = preview_proxy.pixels();
    const std::size_t n = std::min(raw.size(), preview.size());
    std::vector<bool> flat_raw, flat_preview;
    if (away_from_edges) {
        flat_raw = detail::flat_pixels(raw_proxy, EDGE_RATIO);
        flat_preview = detail::flat_pixels(preview_proxy, EDGE_RATIO);
    }
    // Two counters split the two kinds of pixel separately, holding out the 1st, 4th, 7th and so
    // on of each. A pixel with `yp32` below 0.015 counts as `other`, so the number of pair-like
    // pixels around it has no effect on its side of the split.
    std::uint32_t pair_like = 0, other = 0;
    std::vector<Vec3> colours;
    std::vector<LumaSample> candidates;
    for (std::size_t i = 0; i < n; ++i) {
        if (away_from_edges && !(flat_raw[i] && flat_preview[i])) continue;
        const raster::Rgb& r = raw[i];
        const raster::Rgb& p = preview[i];
        if (!(usable_raw(r.r) && usable_raw(r.g) && usable_raw(r.b))) continue;
        const auto preview_ok = [](float v) { return std::isfinite(v) && v >= 0.0f; };
        if (!(preview_ok(p.r) && preview_ok(p.g) && preview_ok(p.b))) continue;
        const float yp32 = detail::luma(p);
        // Written as a negated range so that a NaN luma is dropped as well.
        if (!(yp32 >= 0.0003f && yp32 < 0.85f)) continue;
        const bool like_pair = channels_within(r, 0.001f, 1.5f) && channels_within(p, 0.004f, 0.98f) && yp32 >= 0.015f;
        std::uint32_t& k = like_pair ? pair_like : other;
        const bool held_out = k % 3 == 0;
        // Counted before the model runs, so a sample dropped later for its model luma does not
        // move the others across the split.
        ++k;
        colours.push_back({r.r, r.g, r.b});
        // `ym` stays 0 until the model has run. `colours` and `candidates` grow together, and the
        // shared index joins them again below.
        candidates.push_back({0, tone_luma({p.r, p.g, p.b}), held_out});
    }
    model.apply_all(colours);
    std::vector<LumaSample> samples;
    samples.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double ym = tone_luma(colours[i]);
        if (!std::isfinite(ym) || !(ym > 0)) continue;
        samples.push_back({ym, candidates[i].yp, candidates[i].held_out});
    }
    return samples;
}

// `preview_gamma` holds the preview side of each held-out pair, y^(1/2.2).
double gamma_error(const CameraTone& tone, std::span<const TonePair> held_dark, std::span<const double> preview_gamma) {
    const double g = 1.0 / 2.2;
    double sum = -0.0;
    for (std::size_t i = 0; i < held_dark.size(); ++i) {
        // The gamma makes errors in the shadows count. Between 0.001 and 0.002 the difference
        // becomes about 0.016, while between 0.5 and 0.501 it is under 0.001.
        const double d = std::pow(static_cast<double>(tone.apply(static_cast<float>(held_dark[i].x))), g) - preview_gamma[i];
        sum += d * d;
    }
    // A plain sum is enough, because the two tones being compared are measured on the same pairs.
    return sum;
}

}  // namespace

// Works out a single colour from the matrix and table, without looking at `known`.
Vec3 ColourModel::operator()(const Vec3& raw) const {
    Vec3 c = matrix.apply(raw);
    if (table && table->table()) {
        const auto t = table->apply({static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])});
        c = {t[0], t[1], t[2]};
    }
    for (double& v : c) v = v > 0 ? v : 0.0;  // NaN to 0 too
    return c;
}

// `known` must have been made with this same matrix and table, since nothing here compares them.
void ColourModel::apply_all(std::span<Vec3> colours) const {
    std::size_t i = 0;
    if (known) {
        // The colours come in the order the known ones were taken in: walk both forwards. A colour
        // not found ahead ends the walk, and it and the rest are worked out.
        const std::size_t n = known->raw.size();
        // `at` stays on its entry after a match, so a repeated colour can use it again. With A, B,
        // C, D known and A, C, X, D asked for, A and C are copied; X runs to the end, so X and D
        // are both computed, with D getting its ordinary result at the cost of the work.
        for (std::size_t at = 0; i < colours.size(); ++i) {
            while (at < n && !same_bits(known->raw[at], colours[i])) ++at;
            if (at == n) break;
            colours[i] = known->model[at];
        }
    }
    evaluate(matrix, table, colours.subspan(i));
}

// Filters by edges and raw range alone, while luma_samples also filters by the preview. With the
// same proxies and edge flag, the colours luma_samples asks for are therefore a subsequence of
// these in the same pixel order, which is what the forward walk in apply_all needs.
KnownColours known_colours(const ColourModel& model, const raster::RgbImage& raw_proxy,
                           const raster::RgbImage& preview_proxy, bool away_from_edges) {
    const auto raw = raw_proxy.pixels();
    std::vector<bool> flat_raw, flat_preview;
    if (away_from_edges) {
        flat_raw = detail::flat_pixels(raw_proxy, EDGE_RATIO);
        flat_preview = detail::flat_pixels(preview_proxy, EDGE_RATIO);
    }
    const std::size_t n = std::min(raw.size(), preview_proxy.pixels().size());
    KnownColours out;
    for (std::size_t i = 0; i < n; ++i) {
        if (away_from_edges && !(flat_raw[i] && flat_preview[i])) continue;
        const raster::Rgb& r = raw[i];
        if (usable_raw(r.r) && usable_raw(r.g) && usable_raw(r.b)) out.raw.push_back({r.r, r.g, r.b});
    }
    // Evaluated in place on a copy, so entry i of `model` belongs to entry i of `raw`.
    out.model = out.raw;
    evaluate(model.matrix, model.table, out.model);
    return out;
}

// The model keeps the pointer and does not own the table; the caller's HueSat has to outlive it.
ColourModel fit_pairs_on(const color::Mat3& matrix, const HueSat* table) { return {matrix, table}; }

ColourModel fit_partial_on(const color::Mat3& matrix) { return {matrix, nullptr}; }

// Fits a tone to two thirds of the given pairs, then a second one to samples that reach further
// into the shadows. The second replaces the first when it is clearly better on dark samples that
// its training left out. If there is too little dark material to judge by, the first result is
// returned as it is, even when empty.
std::optional<CameraTone> fit_tone_with_shadows(const ColourModel& model, const raster::RgbImage& raw_proxy,
                                                const raster::RgbImage& preview_proxy, std::span<const ColourPair> fit_list,
                                                bool away_from_edges, bool conditional) {
    std::vector<Vec3> colours;
    colours.reserve(fit_list.size());
    // Every third pair, starting with index 0, is left out. fit_tone_only measures its result on
    // exactly these indices.
    for (std::size_t i = 0; i < fit_list.size(); ++i)
        if (i % 3 != 0) colours.push_back(fit_list[i].raw);
    model.apply_all(colours);
    std::vector<TonePair> pairs;
    pairs.reserve(colours.size());
    // `j` counts the kept pairs alone: i = 1, 2, 4, 5 go with j = 0, 1, 2, 3.
    for (std::size_t i = 0, j = 0; i < fit_list.size(); ++i)
        if (i % 3 != 0) pairs.push_back({tone_luma(colours[j++]), tone_luma(fit_list[i].preview)});
    std::optional<CameraTone> tone = ToneFit::fit(conditional, std::move(pairs));

    const auto samples = luma_samples(model, raw_proxy, preview_proxy, away_from_edges);
    std::size_t dark = 0;
    std::vector<TonePair> held_dark, training;
    std::vector<ColourPair> held_dark_grey;
    for (const LumaSample& s : samples) {
        if (s.yp < DARK_LUMA) ++dark;
        if (s.held_out && s.yp < DARK_LUMA) {
            held_dark.push_back({s.ym, s.yp});
            // The rank correlation takes colour pairs, so each luma is passed as a grey.
            held_dark_grey.push_back({{s.ym, s.ym, s.ym}, {s.yp, s.yp, s.yp}});
        }
        if (!s.held_out) training.push_back({s.ym, s.yp});
    }
    // Besides the two minimum counts, the held-out dark samples must rank alike on both sides; a
    // correlation below 0.5 means the preview's shadows say too little about the raw's.
    if (dark < LEAST_DARK || held_dark.size() < LEAST_HELD_DARK || rank_correlation_ties(held_dark_grey) < 0.5)
        return tone;
    const auto refit = ToneFit::fit(conditional, std::move(training));
    if (!refit) return tone;
    // With no first tone there is nothing to compare against, so the refit is taken without the
    // error test.
    if (!tone) return refit;
    std::vector<double> preview_gamma(held_dark.size());
    for (std::size_t i = 0; i < held_dark.size(); ++i) preview_gamma[i] = std::pow(held_dark[i].y, 1.0 / 2.2);
    const double e1 = gamma_error(*tone, held_dark, preview_gamma), e2 = gamma_error(*refit, held_dark, preview_gamma);
    if (pipeline::profiling())
        std::fputs(fmt::format("[profile] camera toe: {} dark pairs, held-out error {:.5f} -> {:.5f}\n", dark, e1, e2).c_str(),
                   stderr);
    return refit_wins(e1, e2) ? refit : tone;
}

bool refit_wins(double e1, double e2) noexcept { return e2 < 0.99 * e1 && std::isfinite(e2); }

// Leaves colour as declared, or as the identity matrix without a declaration, and fits the tone
// alone. The first pass uses pixels near edges too, the second leaves them out; the first result
// that passes the holdout test is returned.
std::optional<CameraLook> fit_tone_only(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
                                        const std::optional<DeclaredColour>& declared) {
    std::optional<HueSat> table;
    // `model` points at this local copy, so it has to stay alive through both passes.
    if (declared && declared->table) table.emplace(*declared->table);
    const color::Mat3 matrix = declared ? declared->matrix : color::Mat3::identity();
    const ColourModel model = fit_pairs_on(matrix, table ? &*table : nullptr);
    // The baseline to beat: the raw colours shown through a tone map with zero settings, without
    // the model or the fitted tone.
    const auto tm0 = pipeline::tone::ToneMap::make(0, 0, 0);
    for (const bool away : {false, true}) {
        const auto lists = collect_pairs(raw_proxy, preview_proxy, away, false, -std::numeric_limits<float>::infinity(), EDGE_RATIO);
        if (!lists) continue;
        const double rho = rank_correlation_ties(lists->fit);
        if (rho < 0.5) {
            if (pipeline::profiling())
                std::fputs(fmt::format("[profile] camera look from a black-and-white JPEG: luminance rank correlation {:.3f}, "
                                       "not the same picture\n",
                                       rho)
                               .c_str(),
                           stderr);
            continue;
        }
        auto tone = fit_tone_with_shadows(model, raw_proxy, preview_proxy, lists->fit, away, false);
        if (!tone) continue;
        const auto tm = pipeline::tone::ToneMap::camera(*tone, 0, 0, 0);
        const double g = 1.0 / 2.2;
        double lb = 0, lf = 0, gb = 0, gf = 0;
        std::uint32_t count = 0;
        // Steps through the pairs that the first tone fit skipped.
        for (std::size_t i = 0; i < lists->fit.size(); i += 3) {
            const ColourPair& p = lists->fit[i];
            const double yb = tone_luma(displayed(p.raw, tm0)), yf = tone_luma(displayed(model(p.raw), tm));
            const double yp = tone_luma(p.preview);
            lb += (yb - yp) * (yb - yp);
            lf += (yf - yp) * (yf - yp);
            // Negative luma is raised to 0 first, because a fractional power of a negative number
            // is NaN.
            const double pp = std::pow(std::max(yp, 0.0), g);
            gb += (std::pow(std::max(yb, 0.0), g) - pp) * (std::pow(std::max(yb, 0.0), g) - pp);
            gf += (std::pow(std::max(yf, 0.0), g) - pp) * (std::pow(std::max(yf, 0.0), g) - pp);
            ++count;
        }
        if (pipeline::profiling()) {
            // At least 1, so that an empty holdout does not divide zero by zero in the printed
            // figures.
            const double c = static_cast<double>(std::max<std::uint32_t>(count, 1));
            std::fputs(fmt::format("[profile] camera look from a black-and-white JPEG: holdout luminance RMS {:.5f} -> {:.5f} "
                                   "({} pixels{})\n",
                                   std::sqrt(lb / c), std::sqrt(lf / c), count, away ? ", away from edges" : "")
                           .c_str(),
                       stderr);
        }
        // Both squared errors must fall below 70 percent of the baseline's, which means an RMS
        // about 16 percent lower. The linear sum answers mostly for bright areas and the gamma sum
        // for dark ones, so a gain in one cannot hide a loss in the other. If the baseline error
        // is 0, the strict comparison fails and no look is returned.
        if (std::isfinite(lf) && std::isfinite(gf) && lf < 0.7 * lb && count >= 1 && gf < 0.7 * gb) {
            CameraLook look;
            if (declared && declared->table) look.hue_sat = *declared->table;
            look.matrix = matrix;
            look.tone = *tone;
            return look;
        }
    }
    return std::nullopt;
}

}  // namespace zorva::looks
