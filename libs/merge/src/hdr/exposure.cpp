// Exposure ratios of neighbouring frames measured from their green channels, and the chain of
// ratios out from the reference.

#include <algorithm>
#include <cmath>

#include "pixel_max.h"
#include "zorva/base/parallel.h"
#include "zorva/merge/hdr_steps.h"
#include "zorva/merge/order.h"

namespace zorva::merge::hdr {
namespace {

using detail::largest_channel;

// The stride comes from an integer division, so the sample count can reach almost twice this
// number: 799,999 pixels give stride 1 and are sampled in full, 1,000,000 give stride 2 and
// 500,000 samples.
constexpr std::size_t SAMPLES_PER_STRIDE = 400'000;
constexpr std::size_t FEWEST_SAMPLES = 500;
constexpr std::size_t CHUNK = 1 << 16;  // sampled pixels per parallel task
constexpr double LN2 = 0.6931471805599453;

// An absent coverage map counts as full coverage.
inline bool covers(const Coverage& covered, std::size_t p) { return !covered || (*covered)[p] != 0; }

}  // namespace

// Natural log of b's exposure over a's: the median of log(green b / green a) over pixels that are
// covered, above the noise floor and well below clipping in both frames. One index addresses both
// images, so they must share their dimensions. Too few usable pixels give no value, and the caller
// falls back.
std::optional<double> log_ratio(const Frame& a, const Frame& b, const Coverage& a_covered, const Coverage& b_covered) {
    const std::size_t n = a.image.pixel_count();
    const std::size_t stride = std::max<std::size_t>(n / SAMPLES_PER_STRIDE, 1);
    const float floor_a = a.clip * (a.is_raw ? 0.01f : 0.04f);
    const float floor_b = b.clip * (b.is_raw ? 0.01f : 0.04f);
    const float high_a = 0.8f * a.clip, high_b = 0.8f * b.clip;
    const auto pa = a.image.pixels(), pb = b.image.pixels();
    const std::size_t sampled = n == 0 ? 0 : (n - 1) / stride + 1;
    const std::size_t chunks = (sampled + CHUNK - 1) / CHUNK;
    std::vector<std::vector<float>> parts(chunks);
    base::par_for(chunks, [&](std::size_t c) {
        auto& out = parts[c];
        const std::size_t end = std::min(sampled, (c + 1) * CHUNK);
        for (std::size_t k = c * CHUNK; k < end; ++k) {
            const std::size_t p = k * stride;
            if (!covers(a_covered, p) || !covers(b_covered, p)) continue;
            if (!(largest_channel(pa[p]) < high_a) || !(largest_channel(pb[p]) < high_b)) continue;
            const float ga = pa[p].g, gb = pb[p].g;
            // Negated comparisons drop a NaN as well. What passes is positive for a positive clip,
            // so the logarithm below stays finite.
            if (!(ga > floor_a) || !(gb > floor_b)) continue;
            out.push_back(std::log(gb / ga));
        }
    });
    std::vector<float> samples;
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    if (total < FEWEST_SAMPLES) return std::nullopt;
    samples.reserve(total);
    // A part's memory is released once it has been copied, which keeps the two copies from
    // coexisting in full.
    for (auto& part : parts) {
        samples.insert(samples.end(), part.begin(), part.end());
        std::vector<float>().swap(part);
    }
    // The element a full sort puts at count ÷ 2: under a total order it is one value.
    const auto mid = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), mid, samples.end(), TotalLess{});
    return static_cast<double>(*mid);
}

Exposures normalise_exposures(std::span<const Frame> frames, std::span<const Coverage> covered,
                              std::span<const float> median_luma, const std::optional<std::vector<double>>& metadata,
                              std::size_t reference) {
    const std::size_t n = frames.size();
    std::vector<double> pair(n > 0 ? n - 1 : 0);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (const auto r = log_ratio(frames[k], frames[k + 1], covered[k], covered[k + 1])) {
            pair[k] = *r;
        } else if (metadata) {
            // Metadata counts in stops, the chain in natural logs: a difference of one stop
            // becomes 0.693.
            pair[k] = LN2 * ((*metadata)[k + 1] - (*metadata)[k]);
        } else {
            // The two lower bounds prevent a division by zero and the log of zero when a median is
            // black.
            const float q = median_luma[k + 1] / std::max(median_luma[k], 0.000001f);
            pair[k] = std::log(std::max(static_cast<double>(q), 0.000001));
        }
    }
    Exposures out;
    out.offsets.assign(n, 0.0);
    // pair[k] is the log step from frame k to k + 1, subtracted going down and added going up.
    // With reference 1 and both steps 0.693, the offsets are -0.693, 0, 0.693, so relative is 0.5,
    // 1, 2 and ev is -1, 0, 1. A reference outside the frames leaves the offsets at 0.
    for (std::size_t k = reference; k >= 1 && k < n; --k) out.offsets[k - 1] = out.offsets[k] - pair[k - 1];
    for (std::size_t k = reference; k + 1 < n; ++k) out.offsets[k + 1] = out.offsets[k] + pair[k];
    out.relative.reserve(n);
    out.ev.reserve(n);
    for (const double o : out.offsets) {
        out.relative.push_back(static_cast<float>(std::exp(o)));
        out.ev.push_back(o / LN2);
    }
    return out;
}

}  // namespace zorva::merge::hdr
