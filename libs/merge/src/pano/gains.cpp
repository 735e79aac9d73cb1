/*
 * Evens out the brightness of overlapping tiles by solving one linear system for a gain per tile.
 * Each pair of tiles is sampled over its common rectangle, and the sample counts and mean
 * luminances become the coefficients. The gains passed in are both the starting values and what
 * the solution is held close to. They are replaced all together or, when there is no usable
 * overlap or solution, left as they were.
 */
#include <cmath>

#include "zorva/merge/linalg.h"
#include "zorva/merge/pano/tile.h"

namespace zorva::merge::pano {
namespace {

constexpr std::size_t FEWEST_SAMPLES = 50;  // an overlap needs more
// A pixel is left out once a channel reaches this share of the frame's clip level, since clipped
// values no longer follow the exposure.
constexpr float CLIP_SHARE = 0.95f;
constexpr double SPREAD = 0.1;  // of the luminance ratios, relative to the overlaps' mean

double luminance(const raster::Rgb& p) {
    return 0.25 * static_cast<double>(p.r) + 0.6 * static_cast<double>(p.g) + 0.15 * static_cast<double>(p.b);
}

bool below(const raster::Rgb& p, float limit) { return p.r < limit && p.g < limit && p.b < limit; }

struct Overlap {
    std::size_t count = 0;
    double sum_i = 0;  // tile i's luminances
    double sum_j = 0;  // tile j's over the same pixels
};

// Every second row and column of the two tiles' common rectangle.
Overlap overlap(const Tile& a, float clip_a, const Tile& b, float clip_b) {
    Overlap out;
    const std::size_t r0 = std::max(a.y, b.y), r1 = std::min(a.y + a.height, b.y + b.height);
    const std::size_t c0 = std::max(a.x, b.x), c1 = std::min(a.x + a.width, b.x + b.width);
    // Tested before any index is formed: tiles that do not meet give an empty rectangle and a
    // count of 0.
    if (r1 <= r0 || c1 <= c0) return out;
    const float limit_a = CLIP_SHARE * clip_a, limit_b = CLIP_SHARE * clip_b;
    for (std::size_t r = r0; r < r1; r += 2)
        for (std::size_t c = c0; c < c1; c += 2) {
            // The same canvas pixel, as an index into each tile's own rows.
            const std::size_t ia = (r - a.y) * a.width + (c - a.x), ib = (r - b.y) * b.width + (c - b.x);
            if (!(a.weights[ia] > 0 && b.weights[ib] > 0)) continue;
            const auto pa = a.at(ia), pb = b.at(ib);
            // Both tiles must pass, otherwise the two sums would cover different pixels and their
            // ratio would mean nothing.
            if (!below(pa, limit_a) || !below(pb, limit_b)) continue;
            ++out.count;
            out.sum_i += luminance(pa);
            out.sum_j += luminance(pb);
        }
    return out;
}

}  // namespace

void compensate_gains(std::span<const std::optional<Tile>> tiles, std::span<double> gains,
                      std::span<const frame::Frame> frames) {
    const std::size_t n = std::min({tiles.size(), gains.size(), frames.size()});
    if (n == 0) return;
    // The sampling and tests are the same both ways, so one pass gives (i, j) and (j, i).
    std::vector<double> count(n * n, 0.0), mean(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!tiles[i] || !tiles[j]) continue;
            const auto o = overlap(*tiles[i], frames[i].clip, *tiles[j], frames[j].clip);
            if (o.count <= FEWEST_SAMPLES) continue;
            const auto k = static_cast<double>(o.count);
            // The count is the same both ways but the means are not: entry (i, j) holds tile i's
            // mean over its overlap with j, and (j, i) holds tile j's.
            count[i * n + j] = count[j * n + i] = k;
            mean[i * n + j] = o.sum_i / k;
            mean[j * n + i] = o.sum_j / k;
        }

    const std::vector<double> start(gains.begin(), gains.begin() + static_cast<std::ptrdiff_t>(n));
    double total = 0, level = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) total += count[i * n + j];
    if (!(total > 0)) return;
    // The average luminance of all overlaps after the starting gains, weighted by sample count.
    // Dividing by it below makes SPREAD a relative measure, whatever the scale of the pixel
    // values.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) level += mean[i * n + j] * count[i * n + j] * start[i];
    level /= total;
    if (!(level > 0)) return;

    const double s2 = SPREAD * SPREAD;
    std::vector<double> a(n * n, 0.0), b(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double& diagonal = a[i * n + i];
        if (tiles[i]) {
            for (std::size_t j = 0; j < n; ++j) {
                if (!(count[i * n + j] > 0 && count[j * n + i] > 0)) continue;
                const double aij = mean[i * n + j] / level, aji = mean[j * n + i] / level;
                const double k = 2 * count[i * n + j];
                // Row i asks that gain i times aij meet gain j times aji, for every overlapping j.
                diagonal += aij * (k * aij) / s2;
                a[i * n + j] -= k * aij * aji / s2;
                // Pulls the gain towards its starting value; without this, gains of zero would
                // solve the system. With SPREAD at 0.1, a mismatch weighs 100 times as much as
                // this pull when aij is 1.
                diagonal += k / (start[i] * start[i]);
                b[i] += k / start[i];
            }
        }
        // A tile without a usable overlap gets the equation gain = start. That keeps its gain and
        // avoids a row of zeros, which would make the system singular.
        if (diagonal == 0) {
            diagonal = 1;
            b[i] = start[i];
        }
    }
    const auto solved = linalg::solve(std::move(a), std::move(b), n);
    if (!solved) return;
    // One bad gain rejects the whole solution, as the gains only make sense together.
    for (const double g : *solved)
        if (!(std::isfinite(g) && g > 0)) return;
    for (std::size_t i = 0; i < n; ++i) gains[i] = (*solved)[i];
}

}  // namespace zorva::merge::pano
