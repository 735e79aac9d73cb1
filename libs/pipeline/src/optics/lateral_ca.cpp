// Edges are found on green, sampled along their outward direction in all three channels,
// and the red and blue profiles slid along the green one in steps of 1/20 pixel; the shifts
// against radius are fitted by a line through the origin, with outliers set aside.

#include "zorva/pipeline/optics/lateral_ca.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "../recent_cache.h"
#include "../source_key.h"
#include "../total_order.h"

namespace zorva::pipeline::optics {

namespace {

constexpr std::size_t CACHE_SIZE = 16;
constexpr int GRID = 24;
constexpr std::size_t PER_CELL = 12;
// Candidates stay this far from every border, so the gradient's neighbours at ±1 and the green
// profile at ±4 lie inside the plane. The fine profile reaches 7 pixels and may step over the
// edge, where sample() clamps it.
constexpr int MARGIN = 6;
constexpr int PROFILE = 4;         // green samples at t = −4..4
constexpr int FINE_STEPS = 20;     // per pixel
// The reach has to cover the profile plus the largest shift: (4 + 3) · 20 = 140. Raising PROFILE
// or MAX_SHIFT without raising this would index past the fine array in best_shift.
constexpr int FINE_REACH = 140;    // ±7 pixels
constexpr int MAX_SHIFT = 60;      // ±3 pixels
// Two normalised profiles of nine samples each have a sum of squares of 9, so the summed squared
// difference is 18 · (1 − correlation). A limit of 2.7 therefore asks for a correlation above
// 0.85.
constexpr float MAX_COST = 2.7f;
constexpr std::size_t MIN_MEASUREMENTS = 12;
constexpr std::size_t MIN_INLIERS = 8;

// One instance for the whole process, constructed on first use. The estimate and the computation
// counter both go through it.
RecentCache<LateralCa, CACHE_SIZE>& cache() {
    static RecentCache<LateralCa, CACHE_SIZE> c;
    return c;
}

struct Plane {
    std::size_t w, h;
    std::vector<float> v;
    // Row by row, with no bounds check: callers keep x < w and y < h.
    float at(std::size_t x, std::size_t y) const { return v[y * w + x]; }

    // Bilinear in pixel-index coordinates, clamped to the plane, in 32-bit floats.
    float sample(double x, double y) const {
        // The clamp needs a plane of at least 1 × 1, since w − 1 would wrap at zero; compute()
        // admits nothing below 32 × 32. At the last column x1 equals x0, so the blend reads the
        // same sample twice.
        x = std::clamp(x, 0.0, static_cast<double>(w - 1));
        y = std::clamp(y, 0.0, static_cast<double>(h - 1));
        const auto x0 = static_cast<std::size_t>(std::floor(x)), y0 = static_cast<std::size_t>(std::floor(y));
        const std::size_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const auto fx = static_cast<float>(x - static_cast<double>(x0));
        const auto fy = static_cast<float>(y - static_cast<double>(y0));
        const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
        const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
        return top + (bottom - top) * fy;
    }
};

std::array<Plane, 3> split(const raster::RgbImage& img) {
    const std::size_t w = img.width(), h = img.height();
    std::array<Plane, 3> p{Plane{w, h, std::vector<float>(w * h)}, Plane{w, h, std::vector<float>(w * h)},
                           Plane{w, h, std::vector<float>(w * h)}};
    // The red plane is what gets shared out by row. Green and blue are written through y in the
    // same pass, and as each row touches only its own stretch of them, the rows do not collide.
    raster::par_rows(p[0].v, w, [&](std::size_t y, std::span<float> red) {
        const auto row = img.row(y);
        for (std::size_t x = 0; x < w; ++x) {
            red[x] = row[x].r;
            p[1].v[y * w + x] = row[x].g;
            p[2].v[y * w + x] = row[x].b;
        }
    });
    return p;
}

// (v − mean)/σ over the list; false (and untouched meaning) when σ < 1e-5.
template <std::size_t N>
bool normalise(std::array<float, N>& v) {
    float sum = 0;
    for (float x : v) sum += x;
    const float mean = sum / static_cast<float>(N);
    float ss = 0;
    for (float x : v) ss += (x - mean) * (x - mean);
    const float sigma = std::sqrt(ss / static_cast<float>(N));
    // Written as a negation so that a NaN sigma is refused too. A flat list is refused because
    // dividing by a tiny sigma would blow its noise up into a profile.
    if (!(sigma >= 1e-5f)) return false;
    for (float& x : v) x = (x - mean) / sigma;
    return true;
}

struct Candidate {
    float score;
    int x, y;
};

// Radius from the centre in pixels, outward shift in pixels, and the weight, which is the
// candidate's relative contrast.
struct Measurement {
    double r, s, w;
};

// Scans every second pixel for strong edges that run across the radius and keeps the 12 strongest
// in each cell of a 24 × 24 grid, so that one busy region cannot dominate the fit. The lists come
// back in no particular order.
std::vector<std::vector<Candidate>> edge_candidates(const Plane& g, double cx, double cy, double diag) {
    std::vector<std::vector<Candidate>> cells(GRID * GRID);
    const int W = static_cast<int>(g.w), H = static_cast<int>(g.h);
    for (int y = MARGIN; y < H - MARGIN; y += 2) {
        for (int x = MARGIN; x < W - MARGIN; x += 2) {
            const float right = g.at(x + 1, y), left = g.at(x - 1, y), down = g.at(x, y + 1), up = g.at(x, y - 1);
            const float gx = right - left, gy = down - up;
            const float mag = std::hypot(gx, gy);
            // Contrast relative to the mean of the four neighbours, with 0.02 added so that
            // near-black areas do not divide by almost nothing. With 0.6 and 0.4 to the sides and
            // 0.5 above and below, this is 0.2 / 0.52 ≈ 0.38, which passes.
            const float rel = mag / (0.25f * (right + left + down + up) + 0.02f);
            if (!(rel >= 0.2f)) continue;
            const double r = std::hypot(x - cx, y - cy);
            // Leaves out the inner fifth of the half diagonal, where a shift proportional to
            // radius is too small to measure. For 4000 × 3000 that is 500 pixels. It also keeps r
            // above zero for the divisions here and in compute().
            if (r < 0.2 * diag / 2.0) continue;
            // The cosine between gradient and radius; 0.85 allows about 32 degrees either way. The
            // absolute value accepts edges that brighten outward as well as those that darken.
            if (!(std::abs(((x - cx) * gx + (y - cy) * gy) / (r * mag)) >= 0.85)) continue;
            auto& cell = cells[static_cast<std::size_t>(GRID * x / W + GRID * (GRID * y / H))];
            if (cell.size() < PER_CELL) {
                cell.push_back({rel, x, y});
                continue;
            }
            auto weakest = cell.begin();
            for (auto it = cell.begin() + 1; it != cell.end(); ++it)
                if (total_order_key(it->score) < total_order_key(weakest->score)) weakest = it;
            // Only a strictly stronger edge replaces the weakest, so on a tie the earlier one
            // stays.
            if (rel > weakest->score) *weakest = {rel, x, y};
        }
    }
    return cells;
}

// The shift of one channel's edge against green's, in pixels, when it is clear.
std::optional<double> best_shift(const Plane& c, double x, double y, double ux, double uy,
                                 const std::array<float, 2 * PROFILE + 1>& green) {
    std::array<float, 2 * FINE_REACH + 1> fine;
    for (int k = -FINE_REACH; k <= FINE_REACH; ++k)
        fine[k + FINE_REACH] = c.sample(x + ux * k / FINE_STEPS, y + uy * k / FINE_STEPS);
    float best_cost = std::numeric_limits<float>::max();
    int best = 0;
    bool any = false;
    for (int j = -MAX_SHIFT; j <= MAX_SHIFT; ++j) {
        std::array<float, 2 * PROFILE + 1> trial;
        // Index 140 is the edge point itself, so t = 0 with j = 10 reads index 150, half a pixel
        // outward. The extremes t = −4, j = −60 and t = 4, j = 60 give 0 and 280, the two ends of
        // the array.
        for (int t = -PROFILE; t <= PROFILE; ++t) trial[t + PROFILE] = fine[(t + 7) * FINE_STEPS + j];
        // Every trial is normalised afresh, so a channel's own brightness and contrast drop out
        // and only the shape of the edge is compared.
        if (!normalise(trial)) continue;
        float cost = 0;
        for (std::size_t i = 0; i < trial.size(); ++i) cost += (trial[i] - green[i]) * (trial[i] - green[i]);
        if (cost < best_cost) {
            best_cost = cost;
            best = j;
            any = true;
        }
    }
    // A best match at ±60 is dropped, because the true minimum may lie beyond the searched range.
    if (!any || !(best_cost < MAX_COST) || std::abs(best) >= MAX_SHIFT) return std::nullopt;
    // Positive when this channel's edge lies farther from the centre than green's.
    return static_cast<double>(best) / FINE_STEPS;
}

// Least squares for s = k · r: the sum of w·r·s over the sum of w·r², or 0 when there is nothing
// to fit.
double weighted_slope(std::span<const Measurement> m) {
    double num = 0, den = 0;
    for (const Measurement& v : m) {
        num += v.w * v.r * v.s;
        den += v.w * v.r * v.r;
    }
    return den > 0 ? num / den : 0.0;
}

// A line through the origin of shift against radius, refitted twice without outliers.
double fit(const std::vector<Measurement>& all) {
    if (all.size() < MIN_MEASUREMENTS) return 0.0;
    double k = weighted_slope(all);
    for (int round = 0; round < 2; ++round) {
        std::vector<double> residuals;
        // Residuals are taken over all measurements in both rounds, so a point set aside in the
        // first can return in the second.
        for (const Measurement& m : all) residuals.push_back(std::abs(m.s - k * m.r));
        std::sort(residuals.begin(), residuals.end(),
                  [](double a, double b) { return total_order_key(a) < total_order_key(b); });
        // The median residual, at least 0.05 pixel. Without that floor a nearly perfect fit would
        // throw out good points; with it the limit never falls below 2.5 · 0.05 = 0.125 pixel.
        const double threshold = std::max(residuals[residuals.size() / 2], 0.05);
        std::vector<Measurement> inliers;
        for (const Measurement& m : all)
            if (std::abs(m.s - k * m.r) <= 2.5 * threshold) inliers.push_back(m);
        // Too few points agree to refit, so the previous slope stands.
        if (inliers.size() < MIN_INLIERS) break;
        k = weighted_slope(inliers);
    }
    return k;
}

LateralCa compute(const raster::RgbImage& source) {
    const std::size_t W = source.width(), H = source.height();
    if (W < 32 || H < 32) return {};
    const auto planes = split(source);
    const double cx = static_cast<double>(W) / 2.0, cy = static_cast<double>(H) / 2.0;
    const double diag = std::hypot(static_cast<double>(W), static_cast<double>(H));
    std::array<std::vector<Measurement>, 2> found;  // red, blue
    for (const auto& cell : edge_candidates(planes[1], cx, cy, diag)) {
        for (const Candidate& cand : cell) {
            const double x = cand.x, y = cand.y;
            const double r = std::hypot(x - cx, y - cy);
            const double ux = (x - cx) / r, uy = (y - cy) / r;
            std::array<float, 2 * PROFILE + 1> green;
            for (int t = -PROFILE; t <= PROFILE; ++t) green[t + PROFILE] = planes[1].sample(x + t * ux, y + t * uy);
            // Normalised once here and compared with both red and blue; a flat profile drops the
            // candidate for both.
            if (!normalise(green)) continue;
            for (std::size_t c = 0; c < 2; ++c) {
                if (const auto s = best_shift(planes[c == 0 ? 0 : 2], x, y, ux, uy, green))
                    found[c].push_back({r, *s, cand.score});
            }
        }
    }
    // Each slope is shift per pixel of radius: half a pixel at radius 1000 gives 0.0005.
    return {fit(found[0]), fit(found[1])};
}

}  // namespace

LateralCa estimate_lateral_ca(const raster::RgbImage& source) {
    // The fingerprint alone is the key, which holds as long as compute() reads nothing but the
    // picture. A further input would have to join the key.
    return cache().get_or_compute(source_fingerprint(source), [&] { return compute(source); });
}

std::uint64_t lateral_ca_computations() { return cache().computations(); }

}  // namespace zorva::pipeline::optics
