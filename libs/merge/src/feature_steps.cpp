#include "zorva/merge/feature_steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "bilinear_sample.h"
#include "zorva/base/parallel.h"
#include "zorva/base/simd.h"
#include "zorva/merge/order.h"
#include "zorva/raster/blur.h"
#include "zorva/raster/resample.h"

namespace zorva::merge::features::steps {
namespace {

using raster::Plane;

constexpr std::size_t MAX_LEVELS = 4;
constexpr std::size_t MIN_HALVED_SIDE = 96;
constexpr std::size_t BORDER = 22;
constexpr std::size_t THRESHOLD_STRIDE = 7;
constexpr float GRID_STEP = 5.0f;

// (p(x + 1) - p(x - 1)) / 2 along a row, the ends clamped.
inline float diff_x(const float* row, std::size_t x, std::size_t w) {
    const float right = row[x + 1 < w ? x + 1 : w - 1];
    const float left = row[x > 0 ? x - 1 : 0];
    return (right - left) * 0.5f;
}

inline float diff_y(const Plane& p, std::size_t x, std::size_t y) {
    const std::size_t h = p.height();
    const float below = p(x, y + 1 < h ? y + 1 : h - 1);
    const float above = p(x, y > 0 ? y - 1 : 0);
    return (below - above) * 0.5f;
}

// The offset of the parabola through a, c, b from its middle sample.
inline float parabola_offset(float a, float c, float b) {
    const float d = a - 2.0f * c + b;
    if (!(std::fabs(d) > 1e-12f)) return 0.0f;
    return std::clamp(0.5f * (a - b) / d, -0.5f, 0.5f);
}

// The smallest squared distance from (x, y) to the first n points, +inf for none. The minimum
// is exact in any order, so it runs eight lanes at a time (a copy for AVX2 chosen at run time;
// no instruction fuses the products and sums, so both copies give the same bits).
ZORVA_AVX2_CLONES float nearest_square(const float* xs, const float* ys, std::size_t n, float x, float y) {
    float lanes[8];
    for (float& l : lanes) l = INFINITY;
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        for (std::size_t t = 0; t < 8; ++t) {
            const float dx = x - xs[j + t], dy = y - ys[j + t];
            const float d = dx * dx + dy * dy;
            lanes[t] = d < lanes[t] ? d : lanes[t];
        }
    }
    for (; j < n; ++j) {
        const float dx = x - xs[j], dy = y - ys[j];
        const float d = dx * dx + dy * dy;
        lanes[0] = d < lanes[0] ? d : lanes[0];
    }
    float best = lanes[0];
    for (const float l : lanes) best = l < best ? l : best;
    return best;
}

}  // namespace

std::vector<Plane> pyramid(const Plane& image) {
    std::vector<Plane> levels{image};
    for (Plane& above : halvings(image)) levels.push_back(std::move(above));
    return levels;
}

std::vector<Plane> halvings(const Plane& image) {
    std::vector<Plane> above;
    while (above.size() + 1 < MAX_LEVELS) {
        const Plane& last = above.empty() ? image : above.back();
        if (std::min(last.width(), last.height()) < MIN_HALVED_SIDE) break;
        above.push_back(raster::half(last));
    }
    return above;
}

namespace {

// Row y of the central differences of b, handed to out(x, gx, gy) pixel by pixel.
template <class Out>
void gradient_row(const Plane& b, std::size_t y, Out&& out) {
    const std::size_t w = b.width(), h = b.height();
    const float* row = b.row(y).data();
    const float* above = b.row(y > 0 ? y - 1 : 0).data();
    const float* below = b.row(y + 1 < h ? y + 1 : h - 1).data();
    for (std::size_t x = 0; x < w; ++x) out(x, diff_x(row, x, w), (below[x] - above[x]) * 0.5f);
}

}  // namespace

Gradients gradients(const Plane& image) {
    const std::size_t w = image.width(), h = image.height();
    Gradients g{Plane(w, h, raster::PixelVec<float>(w * h)), Plane(w, h, raster::PixelVec<float>(w * h))};
    if (w == 0 || h == 0) return g;
    const Plane b = raster::gaussian(image, 1.0f);
    raster::par_rows(g.gx.pixels(), w, [&](std::size_t y, std::span<float> row) {
        float* gy = g.gy.row(y).data();
        gradient_row(b, y, [&](std::size_t x, float dx, float dy) { row[x] = dx, gy[x] = dy; });
    });
    return g;
}

Plane harris(const Plane& level) {
    const std::size_t w = level.width(), h = level.height();
    if (w == 0 || h == 0) return Plane::zeroed(w, h);
    // The gradients and their three products are made row by row inside the blur, never held.
    const Plane b = raster::gaussian(level, 1.0f);
    const auto s = raster::gaussian_planes<3>(w, h, 1.5f, [&](std::size_t y, std::span<float> row) {
        gradient_row(b, y, [&](std::size_t x, float gx, float gy) {
            row[3 * x] = gx * gx;
            row[3 * x + 1] = gy * gy;
            row[3 * x + 2] = gx * gy;
        });
    });
    // Each response needs only the three sums at its own pixel, so it replaces the first.
    Plane r = std::move(s[0]);
    raster::par_rows(r.pixels(), w, [&](std::size_t y, std::span<float> row) {
        const float* syy = s[1].row(y).data();
        const float* sxy = s[2].row(y).data();
        for (std::size_t x = 0; x < w; ++x) {
            const float sxx = row[x];
            const float trace = sxx + syy[x];
            row[x] = trace > 1e-12f ? (sxx * syy[x] - sxy[x] * sxy[x]) / trace : 0.0f;
        }
    });
    return r;
}

float threshold(const Plane& response) {
    std::vector<float> sample;
    const auto values = response.pixels();
    sample.reserve(values.size() / THRESHOLD_STRIDE + 1);
    for (std::size_t i = 0; i < values.size(); i += THRESHOLD_STRIDE) sample.push_back(values[i]);
    if (sample.empty()) return 1e-7f;
    // Only the value at that rank matters, so a partial sort finds it.
    const std::size_t k = sample.size() / 200;
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(k), sample.end(),
                     [](float a, float b) { return total_less(b, a); });
    return std::max(0.01f * sample[k], 1e-7f);
}

namespace {

using Oct = float __attribute__((vector_size(8 * sizeof(float))));
using OctMask = std::int32_t __attribute__((vector_size(8 * sizeof(std::int32_t))));

// The places x in [begin, end) of a row whose value is above t, strictly above the neighbours
// met before it in row-major order and at least equal to the ones after (a plateau keeps its
// first pixel), in order. The nine tests are taken eight places at a time, with no branch on
// each; a copy for AVX2 is chosen at run time.
ZORVA_AVX2_CLONES void row_maxima(const float* up, const float* mid, const float* down, std::size_t begin,
                                  std::size_t end, float t, std::vector<std::uint32_t>& found) {
    // Loaded into the caller's own variables: a helper returning a vector would take AVX
    // registers that the default copy has not got.
    const auto load = [](Oct& v, const float* p) { std::memcpy(&v, p, sizeof v); };
    std::size_t x = begin;
    for (; x + 8 <= end; x += 8) {
        Oct c, ul, u, ur, l, r, dl, d, dr;
        load(c, mid + x);
        load(ul, up + x - 1), load(u, up + x), load(ur, up + x + 1), load(l, mid + x - 1);
        load(r, mid + x + 1), load(dl, down + x - 1), load(d, down + x), load(dr, down + x + 1);
        const OctMask before = (c > ul) & (c > u) & (c > ur) & (c > l);
        const OctMask after = (c >= r) & (c >= dl) & (c >= d) & (c >= dr);
        const OctMask keep = (c > t) & before & after;
        std::uint64_t parts[4];
        std::memcpy(parts, &keep, sizeof parts);
        if ((parts[0] | parts[1] | parts[2] | parts[3]) == 0) continue;
        for (std::size_t k = 0; k < 8; ++k)
            if (keep[k]) found.push_back(static_cast<std::uint32_t>(x + k));
    }
    for (; x < end; ++x) {
        const float c = mid[x];
        const bool before = (c > up[x - 1]) & (c > up[x]) & (c > up[x + 1]) & (c > mid[x - 1]);
        const bool after = (c >= mid[x + 1]) & (c >= down[x - 1]) & (c >= down[x]) & (c >= down[x + 1]);
        if ((c > t) & before & after) found.push_back(static_cast<std::uint32_t>(x));
    }
}

}  // namespace

std::vector<Candidate> local_maxima(const Plane& response, float t) {
    const std::size_t w = response.width(), h = response.height();
    if (w < 2 * BORDER + 1 || h < 2 * BORDER + 1) return {};
    const std::size_t rows = h - 2 * BORDER;
    std::vector<std::vector<Candidate>> per_row(rows);
    base::par_for(rows, [&](std::size_t k) {
        const std::size_t y = k + BORDER;
        const float* up = response.row(y - 1).data();
        const float* mid = response.row(y).data();
        const float* down = response.row(y + 1).data();
        std::vector<std::uint32_t> found;
        row_maxima(up, mid, down, BORDER, w - BORDER, t, found);
        auto& out = per_row[k];
        out.reserve(found.size());
        for (const std::uint32_t x : found) {
            const float c = mid[x];
            const float dx = parabola_offset(mid[x - 1], c, mid[x + 1]);
            const float dy = parabola_offset(up[x], c, down[x]);
            out.push_back({static_cast<float>(x) + 0.5f + dx, static_cast<float>(y) + 0.5f + dy, c});
        }
    });
    std::vector<Candidate> all;
    for (auto& row : per_row) all.insert(all.end(), row.begin(), row.end());
    return all;
}

namespace {

// bilinear_sample at (x, y) inside the band 0.5 <= x <= w - 0.5, 0.5 <= y <= h - 0.5: x - 0.5
// and y - 0.5 are then at least 0, so truncation is the floor, and only the second column and
// row can need clamping; the value is the general function's.
inline float sample_inside(const float* pixels, std::size_t w, std::size_t h, float x, float y) {
    const float xs = x - 0.5f, ys = y - 0.5f;
    const auto x0 = static_cast<std::size_t>(xs), y0 = static_cast<std::size_t>(ys);
    const float fx = xs - static_cast<float>(x0), fy = ys - static_cast<float>(y0);
    const std::size_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float* row0 = pixels + y0 * w;
    const float* row1 = pixels + y1 * w;
    const float p00 = row0[x0], p10 = row0[x1], p01 = row1[x0], p11 = row1[x1];
    const float top = p00 + fx * (p10 - p00);
    const float bottom = p01 + fx * (p11 - p01);
    return top + fy * (bottom - top);
}

}  // namespace

std::optional<Descriptor> sample_descriptor(const Plane& sampling, float cx, float cy, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const std::size_t w = sampling.width(), h = sampling.height();
    const float hi_x = static_cast<float>(w) - 0.5f;
    const float hi_y = static_cast<float>(h) - 0.5f;
    // Every position first: one outside the band drops the candidate whichever comes first.
    std::array<float, 64> xs, ys;
    bool inside = true;
    for (int i = 0; i < 8; ++i) {
        const float u = GRID_STEP * (static_cast<float>(i) - 3.5f);
        for (int j = 0; j < 8; ++j) {
            const float v = GRID_STEP * (static_cast<float>(j) - 3.5f);
            const float X = cx + c * v - s * u;
            const float Y = cy + s * v + c * u;
            inside = inside && X >= 0.5f && X <= hi_x && Y >= 0.5f && Y <= hi_y;
            xs[static_cast<std::size_t>(8 * i + j)] = X;
            ys[static_cast<std::size_t>(8 * i + j)] = Y;
        }
    }
    if (!inside) return std::nullopt;
    Descriptor d;
    const float* pixels = sampling.pixels().data();
    for (std::size_t k = 0; k < 64; ++k) d[k] = sample_inside(pixels, w, h, xs[k], ys[k]);
    float sum = 0;
    for (const float v : d) sum += v;
    const float mean = sum / 64.0f;
    float squares = 0;
    for (const float v : d) squares += (v - mean) * (v - mean);
    const float variance = squares / 64.0f;
    if (!(variance >= 1e-10f)) return std::nullopt;
    const float inv = 1.0f / std::sqrt(variance);
    for (float& v : d) v = (v - mean) * inv;
    return d;
}

DescribeImages describe_images(const Plane& level) {
    return {raster::gaussian(level, 4.5f), raster::gaussian(level, 2.5f)};
}

std::optional<Described> describe_one(const DescribeImages& images, const Candidate& c, std::uint8_t level_index) {
    // The orientation needs the gradient of the σ 4.5 image at the candidate's pixel only.
    const Plane& oriented = images.oriented;
    const std::size_t w = oriented.width(), h = oriented.height();
    const auto px = std::min(static_cast<std::size_t>(std::floor(c.x)), w - 1);
    const auto py = std::min(static_cast<std::size_t>(std::floor(c.y)), h - 1);
    const float ox = diff_x(oriented.row(py).data(), px, w);
    const float oy = diff_y(oriented, px, py);
    const float angle = std::atan2(oy, ox);
    auto d = sample_descriptor(images.sampling, c.x, c.y, angle);
    if (!d) return std::nullopt;
    const float to_level0 = static_cast<float>(1u << level_index);
    return Described{{c.x * to_level0, c.y * to_level0, angle, c.response, level_index}, *d};
}

Features describe(const Plane& level, std::span<const Candidate> candidates, std::uint8_t level_index) {
    Features out;
    if (candidates.empty() || level.empty()) return out;
    const DescribeImages images = describe_images(level);
    std::vector<std::optional<Described>> slots(candidates.size());
    base::par_for(candidates.size(), [&](std::size_t k) { slots[k] = describe_one(images, candidates[k], level_index); });
    for (auto& slot : slots) {
        if (!slot) continue;
        out.keypoints.push_back(slot->keypoint);
        out.descriptors.push_back(slot->descriptor);
    }
    return out;
}

namespace {

// Below this many stronger points a radius is their plain minimum.
constexpr std::size_t GRID_FROM = 512;

// The points on a square grid, each cell's points in list order, so that "the first n points"
// of a cell is a prefix of it. A search visits rings of cells around a point's own and stops
// once every cell left is surely farther than the nearest found: the radius is the minimum of
// the same squared distances, found in another order, so it is the plain search's exactly.
class Grid {
public:
    Grid(const std::vector<float>& xs, const std::vector<float>& ys) : xs_(xs), ys_(ys) {
        const std::size_t n = xs.size();
        lo_x_ = *std::min_element(xs.begin(), xs.end());
        lo_y_ = *std::min_element(ys.begin(), ys.end());
        const float span = std::max(*std::max_element(xs.begin(), xs.end()) - lo_x_,
                                    *std::max_element(ys.begin(), ys.end()) - lo_y_);
        side_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<double>(n))));
        cell_ = span > 0 ? span / static_cast<float>(side_) : 1.0f;
        start_.assign(side_ * side_ + 1, 0);
        std::vector<std::uint32_t> cell_of(n);
        for (std::size_t i = 0; i < n; ++i) {
            cell_of[i] = static_cast<std::uint32_t>(row(ys[i]) * side_ + column(xs[i]));
            ++start_[cell_of[i] + 1];
        }
        for (std::size_t c = 0; c < side_ * side_; ++c) start_[c + 1] += start_[c];
        points_.resize(n);
        std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
        for (std::size_t i = 0; i < n; ++i) points_[next[cell_of[i]]++] = static_cast<std::uint32_t>(i);
    }

    // The smallest squared distance from point i to the first n points (n > 0).
    float nearest(std::size_t i, std::size_t n) const {
        const float x = xs_[i], y = ys_[i];
        const auto cx = static_cast<std::ptrdiff_t>(column(x)), cy = static_cast<std::ptrdiff_t>(row(y));
        const auto last = static_cast<std::ptrdiff_t>(side_) - 1;
        float best = INFINITY;
        for (std::ptrdiff_t ring = 0;; ++ring) {
            const std::ptrdiff_t x0 = cx - ring, x1 = cx + ring, y0 = cy - ring, y1 = cy + ring;
            for (std::ptrdiff_t gy = std::max<std::ptrdiff_t>(y0, 0); gy <= std::min(y1, last); ++gy) {
                const bool edge = gy == y0 || gy == y1;
                for (std::ptrdiff_t gx = std::max<std::ptrdiff_t>(x0, 0); gx <= std::min(x1, last);
                     gx += edge || gx == x1 ? 1 : x1 - gx) {
                    const std::size_t c = static_cast<std::size_t>(gy) * side_ + static_cast<std::size_t>(gx);
                    for (std::size_t k = start_[c]; k < start_[c + 1] && points_[k] < n; ++k) {
                        const float dx = x - xs_[points_[k]], dy = y - ys_[points_[k]];
                        const float d = dx * dx + dy * dy;
                        best = d < best ? d : best;
                    }
                }
            }
            if (x0 <= 0 && y0 <= 0 && x1 >= last && y1 >= last) return best;
            // A point outside these rings lies at least `ring` cells away in x or y (less a
            // hundredth for a cell taken across a boundary by rounding); a margin covers the
            // rounding of the distances.
            const float reach = (static_cast<float>(ring) - 0.01f) * cell_;
            if (ring >= 1 && best < 0.999f * reach * reach) return best;
        }
    }

private:
    std::size_t column(float x) const { return index((x - lo_x_) / cell_); }
    std::size_t row(float y) const { return index((y - lo_y_) / cell_); }
    std::size_t index(float t) const {
        return t >= 1.0f ? std::min(static_cast<std::size_t>(t), side_ - 1) : 0;  // NaN goes to 0
    }

    const std::vector<float>& xs_;
    const std::vector<float>& ys_;
    float lo_x_ = 0, lo_y_ = 0, cell_ = 1;
    std::size_t side_ = 1;
    std::vector<std::size_t> start_;
    std::vector<std::uint32_t> points_;
};

}  // namespace

std::vector<std::size_t> anms(std::span<const Keypoint> sorted, std::size_t max_features) {
    const std::size_t n = sorted.size();
    std::vector<float> xs(n), ys(n), radius(n);
    for (std::size_t i = 0; i < n; ++i) xs[i] = sorted[i].x, ys[i] = sorted[i].y;
    const std::optional<Grid> grid = n > GRID_FROM ? std::optional<Grid>(std::in_place, xs, ys) : std::nullopt;
    // Responses fall along the list and 0.9 r is monotone in r, so the pairs strong enough to
    // suppress pair i are a prefix of the list.
    base::par_chunks(n, 64, [&](std::size_t begin, std::size_t end) {
        const float first = sorted[begin].response;
        std::size_t strong = static_cast<std::size_t>(
            std::partition_point(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                                 [first](const Keypoint& k) { return 0.9f * k.response > first; }) -
            sorted.begin());
        for (std::size_t i = begin; i < end; ++i) {
            const float r = sorted[i].response;
            while (strong < i && 0.9f * sorted[strong].response > r) ++strong;
            strong = std::min(strong, i);
            radius[i] = strong > GRID_FROM ? grid->nearest(i, strong)
                                           : nearest_square(xs.data(), ys.data(), strong, xs[i], ys[i]);
        }
    });
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return total_less(radius[b], radius[a]); });
    order.resize(std::min(max_features, n));
    return order;
}

}  // namespace zorva::merge::features::steps
