#include "zorva/merge/align.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "pixel_max.h"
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

// One source row through a weight table: out[x] = sum over k of w_k × in[first + k], channel by
// channel, in tap order from 0, as the resampler sums. The three channels go as one vector; its
// fourth lane reads the next pixel's red and is dropped, so a window that ends at the row's last
// pixel is summed channel by channel, never reading past the image.
void box_row(const raster::Rgb* in, std::size_t in_w, float* out, const std::vector<raster::WeightEntry>& table) {
    for (std::size_t x = 0; x < table.size(); ++x) {
        const raster::WeightEntry& e = table[x];
        const std::size_t n = e.taps.size();
        const float* s = reinterpret_cast<const float*>(in + e.first);
        if (e.first + n < in_w) {
            Quad acc = {};
            for (std::size_t k = 0; k < n; ++k) {
                Quad v;
                std::memcpy(&v, s + 3 * k, sizeof v);
                acc = acc + e.taps[k] * v;
            }
            out[3 * x] = acc[0], out[3 * x + 1] = acc[1], out[3 * x + 2] = acc[2];
        } else {
            float acc[3] = {0.0f, 0.0f, 0.0f};
            for (std::size_t k = 0; k < n; ++k) {
                for (std::size_t c = 0; c < 3; ++c) acc[c] = acc[c] + e.taps[k] * s[3 * k + c];
            }
            out[3 * x] = acc[0], out[3 * x + 1] = acc[1], out[3 * x + 2] = acc[2];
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
        const auto across = raster::weights(sw, w, raster::ResampleFilter::Box);
        const auto down = raster::weights(sh, h, raster::ResampleFilter::Box);
        raster::par_rows(grey.pixels(), w, [&](std::size_t y, std::span<float> row) {
            std::vector<float> sums(3 * w, 0.0f), lines(3 * w);
            float* __restrict sum = sums.data();
            float* __restrict line = lines.data();
            const raster::WeightEntry& e = down[y];
            for (std::size_t k = 0; k < e.taps.size(); ++k) {
                box_row(image.pixels().data() + (e.first + k) * sw, sw, line, across);
                const float wk = e.taps[k];
                for (std::size_t i = 0; i < 3 * w; ++i) sum[i] = sum[i] + wk * line[i];
            }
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
