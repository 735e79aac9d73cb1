// Correcting one tile's output: its level matched to the input's, then clipped highlights
// handed back to the undenoised values.

#include <algorithm>
#include <cmath>
#include <vector>

#include "zorva/denoise_core/run/run.h"

namespace zorva::denoise_core::run {

namespace {

// Divides each colour plane by the measured ratio of output mean to input mean, held within the
// allowed deviation from the nominal gain. The planes are handled separately, so each gets its own
// ratio.
void match_gain(std::span<const float> input, std::span<float> output, const RunOptions& options, const TilePlace& p,
                const manifest::MatchMean& gain) {
    // Half the overlap is left out of the means on sides that have a neighbour: T = 16 and overlap
    // 6 with both neighbours gives cells 3 to 12.
    const std::size_t T = options.tile, h = options.overlap / 2;
    const std::size_t c0 = p.left ? h : 0, c1 = T - (p.right ? h : 0);
    const std::size_t r0 = p.top ? h : 0, r1 = T - (p.bottom ? h : 0);
    if (c1 <= c0 || r1 <= r0) return;
    const auto cells = static_cast<double>((c1 - c0) * (r1 - r0));
    const std::size_t area = T * T, side = 2 * T;
    const auto plane_sum = [&](std::size_t k) {
        double s = 0;
        for (std::size_t r = r0; r < r1; ++r)
            for (std::size_t c = c0; c < c1; ++c) s += input[k * area + r * T + c];
        return s;
    };
    // The input has two green planes and the output one, so the greens are averaged to make the
    // means comparable.
    const double in[3] = {plane_sum(0) / cells, (plane_sum(1) + plane_sum(2)) / (2 * cells), plane_sum(3) / cells};
    const float m = gain.nominal, d = gain.max_deviation;
    const float low = m * (1.0f - d), high = m * (1.0f + d);
    for (std::size_t k = 0; k < 3; ++k) {
        std::span<float> plane = output.subspan(k * 4 * area, 4 * area);
        double s = 0;
        for (std::size_t v = 2 * r0; v < 2 * r1; ++v)
            for (std::size_t u = 2 * c0; u < 2 * c1; ++u) s += plane[v * side + u];
        const double out = s / (4 * cells);
        // A nearly black input or an output mean that isn't positive gives no usable ratio, so the
        // nominal gain stands in.
        float ratio = in[k] >= static_cast<double>(0.003f) && out > 0 ? static_cast<float>(out / in[k]) : m;
        // With nominal 2 and deviation 0.1 the ratio stays between 1.8 and 2.2; a measured 3
        // becomes 2.2.
        ratio = std::clamp(ratio, low, high);
        if (!std::isfinite(ratio) || !(ratio > 0)) continue;
        const float inverse = 1.0f / ratio;
        // The whole plane is scaled, including the margins that the means left out.
        for (float& v : plane) v *= inverse;
    }
}

}  // namespace

// Fades the output back to the input's own values around cells at or near the clip. The input's
// cell values are spread over the 2 × 2 pixels, green as the mean of its two samples.
void protect_clipped(std::span<const float> input, std::span<float> output, std::size_t T, float clip) {
    const std::size_t area = T * T, side = 2 * T;
    std::vector<float> peak(area);
    bool reached = false;
    for (std::size_t i = 0; i < area; ++i) {
        peak[i] = std::max({input[i], input[area + i], input[2 * area + i], input[3 * area + i]});
        reached = reached || peak[i] >= clip;
    }
    // Values just under the clip don't trigger the fade by themselves; at least one cell of the
    // tile must reach it.
    if (!reached) return;
    // A 3 × 3 maximum: along rows, then along columns, inside the tile.
    std::vector<float> across(area);
    for (std::size_t r = 0; r < T; ++r)
        for (std::size_t c = 0; c < T; ++c) {
            float v = peak[r * T + c];
            if (c > 0) v = std::max(v, peak[r * T + c - 1]);
            if (c + 1 < T) v = std::max(v, peak[r * T + c + 1]);
            across[r * T + c] = v;
        }
    for (std::size_t r = 0; r < T; ++r)
        for (std::size_t c = 0; c < T; ++c) {
            float v = across[r * T + c];
            if (r > 0) v = std::max(v, across[(r - 1) * T + c]);
            if (r + 1 < T) v = std::max(v, across[(r + 1) * T + c]);
            peak[r * T + c] = v;
        }
    const float knee = clip - 0.03f;
    // Taken from the rounded knee, not written as 0.03, so that a peak equal to the clip divides
    // to exactly 1.
    const float width = clip - knee;
    for (std::size_t r = 0; r < T; ++r)
        for (std::size_t c = 0; c < T; ++c) {
            const std::size_t i = r * T + c;
            // With clip 1 a peak of 0.985 lies halfway from the knee at 0.97, so t and s are about
            // 0.5 and the pixel is an even mix.
            const float t = std::clamp((peak[i] - knee) / width, 0.0f, 1.0f);
            if (!(t > 0)) continue;
            const float s = t * t * (3.0f - 2.0f * t);
            const float target[3] = {input[i], (input[area + i] + input[2 * area + i]) / 2.0f, input[3 * area + i]};
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t dy = 0; dy < 2; ++dy)
                    for (std::size_t dx = 0; dx < 2; ++dx) {
                        float& o = output[k * 4 * area + (2 * r + dy) * side + 2 * c + dx];
                        // Fully at the clip the plain value itself, whatever the rounding.
                        o = s == 1.0f ? target[k] : o + s * (target[k] - o);
                    }
        }
}

void finish_tile(std::span<const float> input, std::span<float> output, const RunOptions& options, const TilePlace& place) {
    // The gain comes first: run after the fade, it would rescale the input values just put back
    // and count them in its means.
    if (options.gain) match_gain(input, output, options, place, *options.gain);
    if (options.clip) protect_clipped(input, output, options.tile, *options.clip);
}

}  // namespace zorva::denoise_core::run
