#include "zorva/merge/align.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "pixel_max.h"
#include "zorva/base/simd.h"
#include "zorva/merge/features.h"
#include "zorva/merge/order.h"
#include "zorva/merge/ransac.h"
#include "zorva/raster/resample.h"

namespace zorva::merge::align {
namespace {

using geom::Point;

constexpr std::size_t MEDIAN_SAMPLES = 100'000;
constexpr double RANSAC_THRESHOLD = 1.5;
constexpr double PLAUSIBLE_TOLERANCE = 0.12;
constexpr double SIMPLER_WINS = 0.97;

inline float luma_of(const raster::Rgb& p) { return 0.25f * p.r + 0.6f * p.g + 0.15f * p.b; }

using detail::largest_channel;

struct Candidate {
    std::string_view name;
    ransac::ModelKind kind;
    std::size_t min_inliers;
};
constexpr std::array<Candidate, 3> CANDIDATES{{{"translation", ransac::ModelKind::Translation, 5},
                                              {"similarity", ransac::ModelKind::Similarity, 8},
                                              {"homography", ransac::ModelKind::Homography, 16}}};

}  // namespace

namespace {

inline float work_value(const raster::Rgb& p, float gain) {
    const float v = luma_of(p) * gain;
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN counts as black
    return std::pow(clamped, 0.45454544f);
}

using Quad = float __attribute__((vector_size(4 * sizeof(float))));
using Pair = float __attribute__((vector_size(8 * sizeof(float))));

// The horizontal weight table laid out for the row kernel: outputs go two at a time, each
// pair's taps interleaved as [w0 w0 w0 w0 w1 w1 w1 w1] per tap, so one vector product sums
// both outputs' three channels. An output whose partner has another tap count, or whose
// window ends at the row's last pixel, goes alone, channel by channel.
struct Across {
    struct Group {
        std::uint32_t first, second;  // the first source pixel of each output's window
        std::uint32_t count, taps;    // taps per output, offset in `pairs` or `singles`
        bool pair;
    };
    std::vector<Group> groups;
    std::vector<Pair> pairs;
    std::vector<float> singles;
};

Across lay_out(const std::vector<raster::WeightEntry>& table, std::size_t in_w) {
    Across a;
    for (std::size_t x = 0; x < table.size();) {
        const raster::WeightEntry& e = table[x];
        const std::size_t n = e.taps.size();
        const bool pairs = x + 1 < table.size() && table[x + 1].taps.size() == n && table[x + 1].first + n < in_w;
        if (pairs) {
            const raster::WeightEntry& f = table[x + 1];
            a.groups.push_back({static_cast<std::uint32_t>(e.first), static_cast<std::uint32_t>(f.first),
                                static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(a.pairs.size()), true});
            for (std::size_t k = 0; k < n; ++k) {
                const float u = e.taps[k], v = f.taps[k];
                a.pairs.push_back(Pair{u, u, u, u, v, v, v, v});
            }
            x += 2;
        } else {
            a.groups.push_back({static_cast<std::uint32_t>(e.first), 0, static_cast<std::uint32_t>(n),
                                static_cast<std::uint32_t>(a.singles.size()), false});
            a.singles.insert(a.singles.end(), e.taps.begin(), e.taps.end());
            x += 1;
        }
    }
    return a;
}

// One source row through the horizontal table, added with weight wk into the output row's
// sums: sum[3x + c] = sum[3x + c] + wk × (sum over k of w_k × in[first + k].c, in tap order
// from 0), as the resampler sums its horizontal pass and then its vertical one. A pair's
// vector also reads the pixel after each window's last (its fourth lanes, dropped), which the
// layout only allows inside the row. A copy for AVX2 is chosen at run time; with no fused
// multiply-add both give the same bits.
ZORVA_AVX2_CLONES void add_box_row(const raster::Rgb* in, const Across& across, float wk, float* __restrict sum) {
    const float* base = reinterpret_cast<const float*>(in);
    float* out = sum;
    // By index: clang 16 leaves out the vector iterators a cloned function alone uses.
    const Across::Group* groups = across.groups.data();
    for (std::size_t i = 0; i < across.groups.size(); ++i) {
        const Across::Group& g = groups[i];
        const float* s = base + 3 * std::size_t{g.first};
        if (g.pair) {
            const float* t = base + 3 * std::size_t{g.second};
            const Pair* w = across.pairs.data() + g.taps;
            Pair acc = {};
            for (std::size_t k = 0; k < g.count; ++k) {
                Quad lo, hi;
                std::memcpy(&lo, s + 3 * k, sizeof lo);
                std::memcpy(&hi, t + 3 * k, sizeof hi);
                const Pair v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
                acc = acc + w[k] * v;
            }
            out[0] = out[0] + wk * acc[0], out[1] = out[1] + wk * acc[1], out[2] = out[2] + wk * acc[2];
            out[3] = out[3] + wk * acc[4], out[4] = out[4] + wk * acc[5], out[5] = out[5] + wk * acc[6];
            out += 6;
        } else {
            const float* w = across.singles.data() + g.taps;
            float acc[3] = {0.0f, 0.0f, 0.0f};
            for (std::size_t k = 0; k < g.count; ++k) {
                for (std::size_t c = 0; c < 3; ++c) acc[c] = acc[c] + w[k] * s[3 * k + c];
            }
            for (std::size_t c = 0; c < 3; ++c) out[c] = out[c] + wk * acc[c];
            out += 3;
        }
    }
}

}  // namespace

// The box fit of the resampler (horizontal pass, then vertical, the same weights and sums) one
// output row at a time, each row from its own few source rows, so the frame is read once and no
// frame-sized intermediate is made; the grey values are those of fitting first.
WorkImage work_image(const raster::RgbImage& image, std::size_t max_side, float gain) {
    const std::size_t sw = image.width(), sh = image.height();
    const std::size_t longer = std::max(sw, sh);
    const auto [w, h] = max_side < longer ? raster::fit_size(sw, sh, max_side, max_side) : std::pair{sw, sh};
    raster::Plane grey(w, h, raster::PixelVec<float>(w * h));
    if (w == sw && h == sh) {
        raster::par_rows(grey.pixels(), w, [&](std::size_t y, std::span<float> row) {
            const auto src = image.row(y);
            for (std::size_t x = 0; x < row.size(); ++x) row[x] = work_value(src[x], gain);
        });
    } else {
        const Across across = lay_out(raster::weights(sw, w, raster::ResampleFilter::Box), sw);
        const auto down = raster::weights(sh, h, raster::ResampleFilter::Box);
        raster::par_rows(grey.pixels(), w, [&](std::size_t y, std::span<float> row) {
            std::vector<float> sums(3 * w, 0.0f);
            const raster::WeightEntry& e = down[y];
            for (std::size_t k = 0; k < e.taps.size(); ++k)
                add_box_row(image.pixels().data() + (e.first + k) * sw, across, e.taps[k], sums.data());
            const float* sum = sums.data();
            for (std::size_t x = 0; x < w; ++x) row[x] = work_value({sum[3 * x], sum[3 * x + 1], sum[3 * x + 2]}, gain);
        });
    }
    const double scale = sw == 0 ? 1.0 : static_cast<double>(w) / static_cast<double>(sw);
    return {std::move(grey), scale};
}

float median_luma(const raster::RgbImage& image, float clip) {
    const auto pixels = image.pixels();
    const std::size_t step = std::max<std::size_t>(pixels.size() / MEDIAN_SAMPLES, 1);
    const float limit = 0.98f * clip;
    std::vector<float> kept;
    kept.reserve(pixels.size() / step + 1);
    for (std::size_t i = 0; i < pixels.size(); i += step) {
        if (largest_channel(pixels[i]) < limit) kept.push_back(luma_of(pixels[i]));
    }
    if (kept.empty()) return clip;
    const auto mid = kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2);
    std::nth_element(kept.begin(), mid, kept.end(), TotalLess{});
    return std::max(*mid, 1e-6f);
}

bool plausible(const Homography& h, double w, double hgt, double tolerance) {
    const std::array<Point, 4> corners{{{0, 0}, {w, 0}, {w, hgt}, {0, hgt}}};
    std::array<Point, 4> mapped;
    const double reach = tolerance * std::sqrt(w * w + hgt * hgt);
    for (std::size_t i = 0; i < 4; ++i) {
        mapped[i] = h.apply(corners[i].x, corners[i].y);
        if (!std::isfinite(mapped[i].x) || !std::isfinite(mapped[i].y)) return false;
        if (!(mapped[i].dist(corners[i]) <= reach)) return false;
    }
    double twice_area = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point& p = mapped[i];
        const Point& q = mapped[(i + 1) % 4];
        twice_area += p.x * q.y - q.x * p.y;
    }
    const double ratio = std::fabs(twice_area) * 0.5 / (w * hgt);
    return ratio >= 0.8 && ratio < 1.25;
}

Alignment align_pair(const features::Features& reference, const features::Features& frame, std::size_t width,
                     std::size_t height, std::uint64_t seed, double scale) {
    const auto matches = features::match_features(reference, frame, 0.8f);
    std::vector<Point> a, b;
    a.reserve(matches.size());
    b.reserve(matches.size());
    for (const auto& [i, j] : matches) {
        a.push_back({reference.keypoints[i].x, reference.keypoints[i].y});
        b.push_back({frame.keypoints[j].x, frame.keypoints[j].y});
    }
    const double work_w = static_cast<double>(width) * scale, work_h = static_cast<double>(height) * scale;
    std::array<std::optional<ransac::Fit>, 3> fits;
    std::size_t most = 0;
    for (std::size_t k = 0; k < CANDIDATES.size(); ++k) {
        auto fit = ransac::ransac(CANDIDATES[k].kind, a, b, CANDIDATES[k].min_inliers, seed, RANSAC_THRESHOLD);
        if (fit && plausible(fit->model, work_w, work_h, PLAUSIBLE_TOLERANCE)) {
            most = std::max(most, fit->inliers.size());
            fits[k] = std::move(fit);
        }
    }
    for (std::size_t k = 0; k < CANDIDATES.size(); ++k) {
        if (!fits[k] || static_cast<double>(fits[k]->inliers.size()) < SIMPLER_WINS * static_cast<double>(most)) continue;
        Homography h = fits[k]->model;
        h.m[2] /= scale;
        h.m[5] /= scale;
        h.m[6] *= scale;
        h.m[7] *= scale;
        return {CANDIDATES[k].name, h, fits[k]->inliers.size(), fits[k]->rms / scale};
    }
    return {};
}

Warped warp(const raster::RgbImage& image, const Homography& transform) {
    const std::size_t w = image.width(), h = image.height();
    if (transform == Homography{}) return {image, std::vector<std::uint8_t>(w * h, 1)};
    Warped out{raster::RgbImage::zeroed(w, h), std::vector<std::uint8_t>(w * h, 0)};
    if (w == 0 || h == 0) return out;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    raster::par_rows(out.image.pixels(), w, [&](std::size_t y, std::span<raster::Rgb> row) {
        std::uint8_t* covered = out.covered.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            const Point p = transform.apply(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5);
            const float px = static_cast<float>(p.x), py = static_cast<float>(p.y);
            if (px >= 0.0f && px <= fw && py >= 0.0f && py <= fh) {
                row[x] = image.sample_bilinear(px, py);
                covered[x] = 1;
            }
        }
    });
    return out;
}

}  // namespace zorva::merge::align
