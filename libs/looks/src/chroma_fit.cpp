// Fits of the colour matrix, the hue/saturation/value table and the chroma gains to colour
// pairs. Sums run in pair order so a fit is the same on every run.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "zorva/looks/chroma.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/pipeline/profiling.h"

namespace zorva::looks {

namespace {

using Vec3 = std::array<double, 3>;

// Fits three corrections from raw and preview colour pairs: a 3x3 matrix, a hue and saturation
// table on top of that matrix, and chroma gains on top of a finished tone. Each depends on the one
// before, so they run in that order. They share one split, in which pairs at indices divisible by
// 3 stay out of the fitting and, for the chroma gains, decide whether the result is kept. Each fit
// returns nothing when its data is too thin or its numbers are unusable, leaving the caller to go
// on without it.
constexpr std::size_t HUES = 72, SATS = 5, VALS = 5;
// Least number of accepted samples, for the table and for the chroma gains alike.
constexpr std::size_t MIN_SAMPLES = 64;

// Indices 0, 3, 6 and so on are held out. The loops that step by 3 over the pairs rely on this
// same rule.
bool fitted(std::size_t index) { return index % 3 != 0; }

// The Rec. 2020 luma weights; they sum to 1, so a grey keeps its own value.
double chroma_luma(const Vec3& c) { return 0.2627 * c[0] + 0.678 * c[1] + 0.0593 * c[2]; }

// Cofactor inverse of a 3x3; none when the determinant is below 1e-300 in magnitude.
std::optional<std::array<double, 9>> cofactor_inverse(const std::array<double, 9>& a, double* det_out = nullptr) {
    const double c00 = a[4] * a[8] - a[5] * a[7], c01 = a[5] * a[6] - a[3] * a[8], c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (det_out) *det_out = det;
    // Written as a negation so that a NaN determinant is refused too.
    if (!(std::abs(det) >= 1e-300)) return std::nullopt;
    const double c10 = a[2] * a[7] - a[1] * a[8], c11 = a[0] * a[8] - a[2] * a[6], c12 = a[1] * a[6] - a[0] * a[7];
    const double c20 = a[1] * a[5] - a[2] * a[4], c21 = a[2] * a[3] - a[0] * a[5], c22 = a[0] * a[4] - a[1] * a[3];
    const double k = 1.0 / det;
    // The cofactors go in transposed, as the inverse requires.
    return std::array<double, 9>{c00 * k, c10 * k, c20 * k, c01 * k, c11 * k, c21 * k, c02 * k, c12 * k, c22 * k};
}

// Hue in degrees, saturation as (max - min) / max. Saturation exceeds 1 when a channel is
// negative: (1, 0.5, -0.2) gives 1.2.
struct HueSatOf {
    double hue = 0, sat = 0, max = 0;
};

// None unless the largest channel is finite and above 0 and the smallest finite.
std::optional<HueSatOf> hsv_of(const Vec3& c) {
    const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    if (!std::isfinite(mx) || !(mx > 0) || !std::isfinite(mn)) return std::nullopt;
    HueSatOf out{0, 0, mx};
    const double d = mx - mn;
    if (d > 0) {
        double sector;
        // The largest channel picks the sector. For (0.2, 0.4, 0.8) blue leads, so the sector is
        // -0.2 / 0.6 + 4 = 3.667 and the hue 220 degrees.
        if (mx == c[0]) {
            sector = std::fmod((c[1] - c[2]) / d, 6.0);
            if (sector < 0) sector += 6.0;
        } else if (mx == c[1]) {
            sector = (c[2] - c[0]) / d + 2.0;
        } else {
            sector = (c[0] - c[1]) / d + 4.0;
        }
        out.hue = sector * 60.0;
        out.sat = d / mx;
    }
    return out;
}

float srgb_encoded(float x) { return x > 0.0031308f ? 1.055f * std::pow(x, 0.41666666f) - 0.055f : 12.92f * x; }

// Brings an angle into one turn from 0. Callers add 180 before and subtract it after to get the
// signed shortest difference between two hues.
double wrapped(double degrees) {
    // fmod's own result on the angles the fits meet, without its cost.
    if (degrees >= 0.0 && degrees < 360.0) return degrees;
    if (degrees >= 360.0 && degrees < 720.0) return degrees - 360.0;
    if (degrees < 0.0 && degrees > -360.0) return degrees + 360.0;
    double h = std::fmod(degrees, 360.0);
    if (h < 0) h += 360.0;
    return h;
}

// One usable pair: the raw colour's position in the table, plus the hue shift in degrees and the
// log saturation ratio that would take it to the preview.
struct Sample {
    double hue, sat, val, dhue, lsat;
    // The kernel's saturation and value factors at every saturation and value index, the same
    // for every hue node the sample serves.
    std::array<double, SATS> by_sat{};
    std::array<double, VALS> by_val{};
};

std::optional<Sample> sample_of(const ColourPair& pair, const color::Mat3& matrix, const color::Mat3& forward) {
    const auto raw = hsv_of(forward.apply(matrix.apply(pair.raw)));
    if (!raw) return std::nullopt;
    const Vec3 p = forward.apply(pair.preview);
    const auto pre = hsv_of(p);
    // A grey preview has no hue to aim for, so the pair is dropped.
    if (!pre || !(pre->max - std::min({p[0], p[1], p[2]}) > 0)) return std::nullopt;
    // Near grey, hue is mostly noise. The floors also keep the saturation ratio below positive and
    // finite.
    if (raw->sat < 0.08 || pre->sat < 0.02) return std::nullopt;
    // Takes the short way round: raw 350 and preview 10 give -160, wrapped to 200, so a shift of
    // +20 rather than -340. The clamp limits what one mismatched pair can do.
    const double dh = std::clamp(wrapped(pre->hue - raw->hue + 180.0) - 180.0, -30.0, 30.0);
    // The log makes halving and doubling symmetric; 0.7 allows a factor of about 2 either way.
    const double ls = std::clamp(std::log(pre->sat / raw->sat), -0.7, 0.7);
    // The value axis is sRGB-encoded, matching the srgb_value flag that fit_hue_sat sets on the
    // table.
    const float value = srgb_encoded(static_cast<float>(std::min(raw->max, 1.0)));
    Sample out{raw->hue, std::min(raw->sat, 1.0), static_cast<double>(value), dh, ls};
    // Starts at 1 because the zero-saturation column is written as neutral and its factor is never
    // read.
    for (std::size_t s = 1; s < SATS; ++s) {
        const double a2 = (out.sat - static_cast<double>(s) / 4.0) / 0.15;
        out.by_sat[s] = std::exp(-0.5 * a2 * a2);
    }
    for (std::size_t v = 0; v < VALS; ++v) {
        const double a3 = (out.val - static_cast<double>(v) / 4.0) / 0.12;
        out.by_val[v] = std::exp(-0.5 * a3 * a3);
    }
    return out;
}

// The entries of one hue node, every saturation and value index: each sample near the node in
// hue weighs in with its kernel, the product of its hue, saturation and value factors.
void hue_node_entries(const std::vector<std::vector<Sample>>& bins, std::size_t h, std::vector<raw::profile::HsvEntry>& data) {
    const double node_hue = 5.0 * static_cast<double>(h);
    std::array<double, SATS * VALS> w_sum{}, h_sum{}, l_sum{};
    // Bin h begins at node h, so samples within 10 degrees lie in bins h - 2 to h + 2; three
    // either way covers them.
    for (int o = -3; o <= 3; ++o) {
        // Adding HUES first keeps the unsigned sum from going below zero: h = 0 with o = -3 gives
        // 69.
        const std::size_t bin = (h + HUES + static_cast<std::size_t>(o + 3) - 3) % HUES;  // h + o, wrapped
        for (const Sample& x : bins[bin]) {
            const double dh = wrapped(x.hue - node_hue + 180.0) - 180.0;
            // The cut lies at four standard deviations, where the hue factor has fallen to about
            // 0.0003.
            if (std::abs(dh) > 10.0) continue;
            const double a1 = dh / 2.5;
            // Weighting by saturation lets colours with a well-defined hue count for more.
            const double by_hue = x.sat * std::exp(-0.5 * a1 * a1);
            for (std::size_t v = 0; v < VALS; ++v)
                for (std::size_t s = 1; s < SATS; ++s) {
                    const double w = by_hue * x.by_sat[s] * x.by_val[v];
                    const std::size_t k = v * SATS + s;
                    w_sum[k] += w;
                    h_sum[k] += w * x.dhue;
                    l_sum[k] += w * x.lsat;
                }
        }
    }
    for (std::size_t v = 0; v < VALS; ++v)
        for (std::size_t s = 0; s < SATS; ++s) {
            const std::size_t k = v * SATS + s;
            // The table runs by value, then hue, then saturation, while the sums above have no hue
            // axis, hence the two different indices.
            raw::profile::HsvEntry& e = data[v * SATS * HUES + h * SATS + s];
            if (s == 0 || !(w_sum[k] > 0)) {
                // No shift and factors of 1: greys, and nodes that no sample reaches, pass through
                // unchanged.
                e = {0.0f, 1.0f, 1.0f};
                continue;
            }
            // The extra 5 in the divisor pulls thinly supported nodes towards neutral: a weight of
            // 5 with a mean shift of 12 degrees yields only 6. The value factor stays at 1.
            e = {static_cast<float>(h_sum[k] / (w_sum[k] + 5.0)), static_cast<float>(std::exp(l_sum[k] / (w_sum[k] + 5.0))),
                 1.0f};
        }
}

// Distance from grey relative to luma, so it does not change with brightness. The caller must make
// sure y is above 0.
double chroma_of(const Vec3& c, double y) {
    const double r = c[0] / y - 1, g = c[1] / y - 1, b = c[2] / y - 1;
    return std::sqrt(r * r + g * g + b * b);
}

// Rust-style debug text of the gains: shortest form, whole numbers with ".0".
std::string gains_text(const pipeline::tone::Chroma& gains) {
    std::string out = "[";
    for (std::size_t k = 0; k < gains.size(); ++k) {
        std::string g = fmt::format("{}", gains[k]);
        if (std::isfinite(gains[k]) && g.find_first_of(".e") == std::string::npos) g += ".0";
        out += (k ? ", " : "") + g;
    }
    return out + "]";
}

// The colours vector holds just the held-out entries, in pair order, so entry i / 3 must belong to
// pair i. Skipping one while filling it would shift all those after it.
double held_out_error(std::span<const ColourPair> pairs, const std::vector<Vec3>& colours,
                      const pipeline::tone::ToneMap& map) {
    double sum = -0.0;
    for (std::size_t i = 0; i < pairs.size(); i += 3) {
        const Vec3 d = displayed(colours[i / 3], map);
        for (int k = 0; k < 3; ++k) sum += (d[k] - pairs[i].preview[k]) * (d[k] - pairs[i].preview[k]);
    }
    return sum;
}

}  // namespace

// Least squares for the matrix that takes raw to preview: s sums raw times raw, t sums preview
// times raw, and the result is t times the inverse of s.
std::optional<color::Mat3> fit_matrix(std::span<const ColourPair> pairs) {
    std::array<double, 9> s{}, t{};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (!fitted(i)) continue;
        const double yr = chroma_luma(pairs[i].raw), yp = chroma_luma(pairs[i].preview);
        if (!(yr > 0) || !(yp > 0)) continue;
        Vec3 r{}, p{};
        for (int k = 0; k < 3; ++k) {
            // Dividing each side by its own luma leaves only colour, so a brightness difference
            // between raw and preview does not enter the matrix.
            r[k] = pairs[i].raw[k] / yr;
            p[k] = pairs[i].preview[k] / yp;
        }
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                s[a * 3 + b] += r[a] * r[b];
                t[a * 3 + b] += p[a] * r[b];
            }
    }
    const auto inv = cofactor_inverse(s);
    if (!inv) return std::nullopt;
    const double trace = s[0] + s[4] + s[8];
    // Measured before the ridge is added, since the ridge would hide colours too alike to
    // determine a matrix. An s proportional to the identity gives 9, the best case.
    const double condition = trace * (std::abs((*inv)[0]) + std::abs((*inv)[4]) + std::abs((*inv)[8]));
    if (!(trace > 0) || !std::isfinite(condition) || condition > 1e6) return std::nullopt;
    const double lambda = 1e-4 * trace;
    // The same amount on both diagonals pulls the solution towards the identity; on s alone it
    // would pull towards zero.
    for (int k : {0, 4, 8}) {
        s[k] += lambda;
        t[k] += lambda;
    }
    const auto ridged = cofactor_inverse(s);
    if (!ridged) return std::nullopt;
    color::Mat3 m;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += t[a * 3 + k] * (*ridged)[k * 3 + b];
            if (!std::isfinite(v) || !(std::abs(v) < 8.0)) return std::nullopt;
            m.m[static_cast<std::size_t>(a * 3 + b)] = v;
        }
    return m;
}

std::optional<HsvTable> fit_hue_sat(std::span<const ColourPair> pairs, const color::Mat3& matrix) {
    const color::Mat3 forward = table_space_matrix();
    std::vector<std::vector<Sample>> bins(HUES);
    std::size_t count = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (!fitted(i)) continue;
        const auto sample = sample_of(pairs[i], matrix, forward);
        if (!sample) continue;
        // The min keeps the index inside bins should rounding bring the quotient to 72.
        const auto bin = std::min(static_cast<std::size_t>(wrapped(sample->hue) / 5.0), HUES - 1);
        bins[bin].push_back(*sample);
        ++count;
    }
    if (count < MIN_SAMPLES) return std::nullopt;
    HsvTable table;
    table.hue_divisions = HUES;
    table.sat_divisions = SATS;
    table.val_divisions = VALS;
    table.srgb_value = true;
    table.data.resize(HUES * SATS * VALS);
    // Nodes only read the shared bins and write their own entries, so they need no lock, and the
    // way the range is split does not affect the sums.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, HUES), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t h = r.begin(); h != r.end(); ++h) hue_node_entries(bins, h, table.data);
    });
    for (const auto& e : table.data)
        if (!std::isfinite(e[0]) || !std::isfinite(e[1]) || !std::isfinite(e[2])) return std::nullopt;
    return table;
}

// The prepared table is a local here because the model is given its address and must not outlast
// it.
std::optional<pipeline::tone::CameraTone> fit_chroma(std::span<const ColourPair> pairs, const CameraLook& look) {
    std::optional<HueSat> table;
    if (look.hue_sat) table.emplace(*look.hue_sat);
    return detail::fit_chroma_through(pairs, look, fit_pairs_on(look.matrix, table ? &*table : nullptr));
}

// The model clamps its colours at 0 where `displayed` would: the display colours are the same.
std::optional<pipeline::tone::CameraTone> detail::fit_chroma_through(std::span<const ColourPair> pairs,
                                                                     const CameraLook& look, const ColourModel& model) {
    const auto old_map = pipeline::tone::ToneMap::camera(look.tone, 0, 0, 0);
    struct ChromaSample {
        double y, m, q;
    };
    // Bounds on the log ratio: one sample can ask for a chroma factor between 0.05 and 2.5.
    const double low = std::log(0.05), high = std::log(2.5);
    std::vector<ChromaSample> samples;
    std::vector<Vec3> held_out;
    std::vector<Vec3> colours(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) colours[i] = pairs[i].raw;
    model.apply_all(colours);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Vec3& colour = colours[i];
        if (!fitted(i)) {
            // Stored before any of the skips below, which keeps the one-in-three alignment
            // held_out_error needs.
            held_out.push_back(colour);
            continue;
        }
        const Vec3 c = displayed(colour, old_map);
        const double y = chroma_luma(c);
        if (!(y > 0)) continue;
        const double m = chroma_of(c, y);
        // Close to grey the ratio of two small chromas says little, and m is the divisor below.
        if (!(m > 0.05)) continue;
        const double yp = chroma_luma(pairs[i].preview);
        if (!(yp > 0)) continue;
        const double mp = chroma_of(pairs[i].preview, yp);
        // With m = 0.4 and mp = 0.6 the ratio is 1.5 and q about 0.405. The 0.001 floor keeps the
        // log finite for a grey preview.
        samples.push_back({y, m, std::clamp(std::log(std::max(mp, 0.001) / m), low, high)});
    }
    if (samples.size() < MIN_SAMPLES) return std::nullopt;
    pipeline::tone::Chroma gains{};
    for (std::size_t k = 0; k < gains.size(); ++k) {
        // Nodes sit one seventh apart on display luma, starting at 0.
        const double node = static_cast<double>(k) / 7.0;
        double num = 0, den = 0;
        for (const ChromaSample& s : samples) {
            const double z = (s.y - node) / 0.08;
            const double w = s.m * std::exp(-0.5 * z * z);
            num += w * s.q;
            den += w;
        }
        // The extra 2 draws the gain towards 1: without samples near the node, num and den are
        // about 0 and exp(0) is 1.
        gains[k] = static_cast<float>(std::exp(num / (den + 2.0)));
    }
    auto tone = look.tone.with_chroma(gains);
    if (!tone) return std::nullopt;
    const double before = held_out_error(pairs, held_out, old_map);
    const double after = held_out_error(pairs, held_out, pipeline::tone::ToneMap::camera(*tone, 0, 0, 0));
    if (pipeline::profiling())
        std::fputs(fmt::format("[profile] ARW chroma curve {}: held-out error {:.4f} -> {:.4f}\n", gains_text(gains),
                               before, after)
                       .c_str(),
                   stderr);
    // The gains must lower the error on pairs they were not fitted to; a NaN error fails the first
    // test.
    if (!(after < before) || !std::isfinite(after)) return std::nullopt;
    return tone;
}

}  // namespace zorva::looks
