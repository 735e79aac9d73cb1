// Tone knots from luma pairs, the DNG form of a fitted tone and the DNG profile kernel.

#include "zorva/looks/tone_fit.h"

#include <algorithm>
#include <cmath>

#include "total_order.h"
#include "zorva/raw/profile.h"
#include "zorva/raw/tone_curve.h"

namespace zorva::looks {

namespace {

using pipeline::tone::CameraTone;
constexpr std::size_t MIN_TONE_PAIRS = 128;

// Pool adjacent violators over the knots' y, in floats.
void pool_violators(CameraTone::Knots& knots) {
    // A run of `count` neighbouring knots that share one y, the mean of their original values.
    struct Block {
        float value, weight;
        std::size_t count;
    };
    std::vector<Block> stack;
    for (const auto& k : knots) {
        stack.push_back({k.second, 1.0f, 1});
        // Merging lowers the top block, which may then fall below the one under it, hence a loop.
        // For y = 2, 3, 0 the last two merge to 1.5, then 2 and 1.5 merge to (2 + 1.5 * 2) / 3 =
        // 1.67 for the three knots.
        while (stack.size() >= 2 && stack[stack.size() - 2].value > stack.back().value) {
            const Block top = stack.back();
            stack.pop_back();
            Block& below = stack.back();
            const float weight = below.weight + top.weight;
            below.value = (below.value * below.weight + top.value * top.weight) / weight;
            below.weight = weight;
            below.count += top.count;
        }
    }
    std::size_t i = 0;
    for (const Block& b : stack)
        for (std::size_t n = 0; n < b.count; ++n) knots[i++].second = b.value;
}

}  // namespace

// Builds the knots in one of two ways. Unconditional matches distributions: x and y are sorted
// apart from each other, so it does not matter which y belonged to which x. Conditional groups the
// pairs by x and takes the median y of each group, which keeps the pairing but can let y fall from
// one knot to the next.
std::optional<CameraTone> ToneFit::fit(bool conditional, std::vector<TonePair> pairs) {
    const std::size_t n = pairs.size();
    if (n < MIN_TONE_PAIRS) return std::nullopt;
    // One bad pair rejects the whole set; it is not skipped.
    for (const TonePair& p : pairs)
        if (!std::isfinite(p.x) || !(p.x > 0) || !std::isfinite(p.y)) return std::nullopt;
    CameraTone::Knots knots{};
    const std::size_t bins = knots.size();
    if (!conditional) {
        std::vector<double> xs(n), ys(n);
        for (std::size_t i = 0; i < n; ++i) {
            xs[i] = pairs[i].x;
            ys[i] = pairs[i].y;
        }
        detail::sort_total(xs);
        detail::sort_total(ys);
        for (std::size_t k = 0; k < bins; ++k) {
            // Integer bounds split the n values without gaps or overlap, as one bin's `hi` is the
            // next one's `lo`. With 130 values and, say, 16 bins, bin 1 covers 8 to 15 and its
            // middle index is 12.
            const std::size_t lo = k * n / bins, hi = (k + 1) * n / bins, m = lo + (hi - lo) / 2;
            knots[k] = {static_cast<float>(xs[m]), static_cast<float>(ys[m])};
        }
    } else {
        // A stable sort by x: equal x keep their order, which decides their bins.
        std::vector<double> all_x(n);
        for (std::size_t i = 0; i < n; ++i) all_x[i] = pairs[i].x;
        const auto order = detail::stable_total_order(all_x);
        std::vector<std::int64_t> xs, ys;
        for (std::size_t k = 0; k < bins; ++k) {
            const std::size_t lo = k * n / bins, hi = (k + 1) * n / bins;
            xs.clear();
            ys.clear();
            for (std::size_t i = lo; i < hi; ++i) {
                xs.push_back(detail::order_key(pairs[order[i]].x));
                ys.push_back(detail::order_key(pairs[order[i]].y));
            }
            // The two sides are sorted separately, so a knot's x and y may come from different
            // pairs of the bin.
            std::sort(xs.begin(), xs.end());
            std::sort(ys.begin(), ys.end());
            const std::size_t m = (hi - lo) / 2;  // the upper median of an even count
            knots[k] = {static_cast<float>(detail::from_order_key(xs[m])), static_cast<float>(detail::from_order_key(ys[m]))};
        }
    }
    // The knots must span some range of x before a curve means anything: if the first is at 0.10,
    // the last must reach 0.15.
    if (!(knots[bins - 1].first >= 1.5f * knots[0].first)) return std::nullopt;
    // Unconditional knots need no pooling, since they are picked in ascending order from sorted
    // values.
    if (conditional) pool_violators(knots);
    return CameraTone::make(knots);
}

// The list alternates x and y: the point (0, 0), then 257 points evenly spaced in log2, 2 + 2 *
// 257 = 516 numbers. Index 0 gives x = 2^-12, index 128 gives 2^-6 and index 256 gives exactly 1,
// so the shadows are sampled densely.
std::optional<raw::profile::ToneCurve> dng_tone_curve(const CameraTone& tone) {
    std::vector<double> values{0.0, 0.0};
    values.reserve(516);
    for (int i = 0; i <= 256; ++i) {
        const float x = std::exp2(static_cast<float>(12 * i) / 256.0f - 12.0f);
        const float y = tone.apply(x);
        values.push_back(x);
        values.push_back(std::isnan(y) ? 1.0 : std::min(static_cast<double>(y), 1.0));
    }
    return raw::profile::ToneCurve::from_tag(values);
}

// The hue/saturation map works on values with `scale` divided out, the look table on values with
// it multiplied back in, so the order of these steps matters. `scale` must not be zero. A table
// that is absent is passed over.
void fit_dng_tone(raster::Rgb& pixel, const raw::profile::ProfileTables& tables, float scale) noexcept {
    std::array<float, 3> c{pixel.r / scale, pixel.g / scale, pixel.b / scale};
    c = tables.to_profile.apply(c);
    if (tables.hue_sat_map) c = tables.hue_sat_map->apply(c);
    for (float& v : c) v *= scale;
    if (tables.look) c = tables.look->apply(c);
    c = tables.from_profile.apply(c);
    pixel = {c[0], c[1], c[2]};
}

void fit_dng_tone(raster::RgbImage& image, const raw::profile::ProfileTables& tables, float scale) {
    image.map_in_place([&](raster::Rgb p) {
        fit_dng_tone(p, tables, scale);
        return p;
    });
}

}  // namespace zorva::looks
