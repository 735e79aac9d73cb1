/*
 * Finds a similar source patch for each pixel whose patch touches the hole, then rebuilds the hole
 * pixels from those matches. patchmatch improves field and distances in place, in bands of rows
 * that do not read one another, and vote blends the matched source pixels into the image. The
 * caller alternates the two and has to refresh the distances after a vote, because the image has
 * changed. Matching just reads the image, and vote writes it after its rows are computed, so bands
 * and rows can run in parallel.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "zorva/base/parallel.h"
#include "zorva/inpaint/patchmatch.h"

namespace zorva::inpaint::patchmatch {

namespace {

// Bands have a fixed height that does not depend on the number of threads, so neither does the
// result.
constexpr std::size_t band_rows = 16;
constexpr std::size_t parallel_from_pixels = 16384;
constexpr float sigma2_floor = 0.000001f;
constexpr float weight_floor = 0.00000001f;
constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t band_multiplier = 0x2545F4914F6CDD1Dull;
constexpr unsigned pass_shift = 40;

// IEEE 754 total order as an integer key: negative values reversed below the positive ones.
std::int32_t total_order_key(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    // The exclusive or flips every bit but the sign: -0.0 becomes -1, right below +0.0 at 0, and
    // larger negative magnitudes go further down.
    return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

// A uniform offset in [-j, j] from one draw.
std::int64_t uniform_offset(std::uint64_t draw, std::int32_t j) {
    // For j = 2 the span is 5, so draw % 5 runs from 0 to 4 and the offset from -2 to 2.
    const std::uint64_t span = 2 * static_cast<std::uint64_t>(j) + 1;
    return static_cast<std::int64_t>(draw % span) - j;
}

}  // namespace

Solver::Solver(std::vector<std::uint8_t> source_ok, std::vector<Match> sources, std::vector<std::uint8_t> active,
               std::span<float> image, std::span<const std::uint8_t> hole, const CancelFn& cancel, std::size_t width,
               std::size_t height, std::size_t channels, std::int32_t radius)
    : source_ok_(std::move(source_ok)),
      sources_(std::move(sources)),
      active_(std::move(active)),
      image_(image),
      hole_(hole),
      cancel_(cancel),
      width_(width),
      height_(height),
      channels_(channels),
      radius_(std::max(radius, std::int32_t{1})) {
    // Hole pixels are listed in row order, and row y owns the entries from hole_row_begin_[y] up
    // to hole_row_begin_[y + 1]. The closing entry after the loop gives the last row an end too.
    hole_row_begin_.reserve(height_ + 1);
    for (std::size_t y = 0; y < height_; ++y) {
        hole_row_begin_.push_back(hole_pixels_.size());
        for (std::size_t x = 0; x < width_; ++x) {
            if (hole_[y * width_ + x]) hole_pixels_.push_back(y * width_ + x);
        }
    }
    hole_row_begin_.push_back(hole_pixels_.size());
}

// Mean squared difference per channel value between the patches around (x, y) and (sx, sy).
// Offsets that leave the image at (x, y) are skipped and not counted. The other patch is not range
// checked, so (sx, sy) must be a source pixel. The result is infinity once the mean is sure to
// exceed bound_distance, which a caller asking for a strictly smaller distance rejects anyway.
float Solver::dist(std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy, float bound_distance) const {
    const std::int32_t r = radius_;
    const auto side = static_cast<float>(2 * r + 1);
    // The limit on the sum assumes a full patch: 3 channels, radius 1 and a bound of 0.5 give 0.5
    // * 3 * 9 = 13.5. A clipped patch has fewer values, so a sum over the limit still means a mean
    // over the bound.
    const float bound = bound_distance * static_cast<float>(channels_) * (side * side);
    const auto w = static_cast<std::int64_t>(width_);
    const auto h = static_cast<std::int64_t>(height_);
    const std::size_t c = channels_;
    const float* img = image_.data();
    float s = 0.0f;
    std::size_t n = 0;
    for (std::int32_t dy = -r; dy <= r; ++dy) {
        const std::int64_t py = static_cast<std::int64_t>(y) + dy;
        if (py < 0 || py >= h) continue;
        const std::int64_t qy = static_cast<std::int64_t>(sy) + dy;
        for (std::int32_t dx = -r; dx <= r; ++dx) {
            const std::int64_t px = static_cast<std::int64_t>(x) + dx;
            if (px < 0 || px >= w) continue;
            const std::int64_t qx = static_cast<std::int64_t>(sx) + dx;
            const float* a = img + static_cast<std::size_t>(py * w + px) * c;
            const float* b = img + static_cast<std::size_t>(qy * w + qx) * c;
            for (std::size_t k = 0; k < c; ++k) {
                const float d = a[k] - b[k];
                s += d * d;
            }
            n += c;
        }
        if (s > bound) return std::numeric_limits<float>::infinity();
    }
    if (n == 0) return std::numeric_limits<float>::infinity();
    return s / static_cast<float>(n);
}

// One band's share of a pass. It touches field and distances within its own rows only, and its
// random state depends on seed, band and pass alone, so bands can run in any order or at once with
// the same result. A stored distance is replaced only by a smaller one.
void Solver::run_band(std::size_t band, std::span<Match> field, std::span<float> distances,
                      std::int32_t search_radius, std::uint64_t seed_base, std::size_t pass) const {
    if (cancel_()) return;
    // Odd passes scan from bottom right to top left, so good matches spread in both directions.
    const bool reverse = (pass & 1) != 0;
    const std::int32_t dir = reverse ? -1 : 1;
    std::uint64_t state = seed_base ^ golden ^ (static_cast<std::uint64_t>(band) * band_multiplier) ^
                          (static_cast<std::uint64_t>(pass) << pass_shift);
    const std::size_t y_begin = band * band_rows;
    const std::size_t y_end = std::min(y_begin + band_rows, height_);
    const auto w = static_cast<std::int64_t>(width_);
    const auto h = static_cast<std::int64_t>(height_);
    auto usable = [&](std::int64_t cx, std::int64_t cy) {
        return cx >= 0 && cy >= 0 && cx < w && cy < h && source_ok_[static_cast<std::size_t>(cy * w + cx)];
    };

    const std::size_t rows = y_end - y_begin;
    for (std::size_t ry = 0; ry < rows; ++ry) {
        const std::size_t y = reverse ? y_end - 1 - ry : y_begin + ry;
        for (std::size_t rx = 0; rx < width_; ++rx) {
            const std::size_t x = reverse ? width_ - 1 - rx : rx;
            const std::size_t i = y * width_ + x;
            if (!active_[i]) continue;
            const auto xi = static_cast<std::int32_t>(x);
            const auto yi = static_cast<std::int32_t>(y);
            Match best = field[i];
            float bestd = distances[i];
            auto consider = [&](std::int64_t cx, std::int64_t cy) {
                if (!usable(cx, cy)) return;
                const Match cand{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
                if (cand == best) return;
                const float d = dist(xi, yi, cand.x, cand.y, bestd);
                if (d < bestd) best = cand, bestd = d;
            };
            // Propagation from the neighbours visited before this pixel, within the band.
            const std::int64_t hx = static_cast<std::int64_t>(x) - dir;
            if (hx >= 0 && hx < w) {
                // The neighbour's match is shifted by the step between the two pixels: if the left
                // one matched (30, 12), this one tries (31, 12). In reverse the right neighbour is
                // used and the shift is -1.
                const Match m = field[y * width_ + static_cast<std::size_t>(hx)];
                consider(static_cast<std::int64_t>(m.x) + dir, m.y);
            }
            const std::int64_t vy = static_cast<std::int64_t>(y) - dir;
            // Rows outside the band may be changing in another task, so they are not read.
            if (vy >= static_cast<std::int64_t>(y_begin) && vy < static_cast<std::int64_t>(y_end)) {
                const Match m = field[static_cast<std::size_t>(vy) * width_ + x];
                consider(m.x, static_cast<std::int64_t>(m.y) + dir);
            }
            // Random search in shrinking windows around the current best.
            for (std::int32_t j = search_radius; j >= 1; j /= 2) {
                // Separate statements fix the order of the two draws, and drawing before the tests
                // makes rejected candidates use up the same numbers. A search radius of 28 tries
                // reaches of 28, 14, 7, 3 and 1, and the centre moves whenever best improves.
                const std::int64_t dx = uniform_offset(splitmix64(state), j);
                const std::int64_t dy = uniform_offset(splitmix64(state), j);
                if (dx == 0 && dy == 0) continue;
                const std::int64_t cx = static_cast<std::int64_t>(best.x) + dx;
                const std::int64_t cy = static_cast<std::int64_t>(best.y) + dy;
                if (!usable(cx, cy)) continue;
                const float d = dist(xi, yi, static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), bestd);
                if (d < bestd) best = {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)}, bestd = d;
            }
            field[i] = best;
            distances[i] = bestd;
        }
    }
}

void Solver::patchmatch(std::span<Match> field, std::span<float> distances, std::int32_t search_radius,
                        std::uint64_t seed_base, std::size_t pass) const {
    // Rounded up: 40 rows make 3 bands, the last with 8 rows.
    const std::size_t bands = (height_ + band_rows - 1) / band_rows;
    auto band = [&](std::size_t b) { run_band(b, field, distances, search_radius, seed_base, pass); };
    if (width_ * height_ >= parallel_from_pixels) {
        (void)base::par_for(bands, band);
    } else {
        for (std::size_t b = 0; b < bands; ++b) band(b);
    }
}

// Computes the new hole pixels of row y into out, leaving the image alone. Each is the weighted
// mean of what the matched patches covering it propose. Results are placed by position in
// hole_pixels_, so rows write separate stretches of out.
void Solver::vote_row(std::size_t y, float two_sigma2, std::span<const Match> field,
                      std::span<const float> distances, std::span<float> out) const {
    const std::int32_t r = radius_;
    const auto w = static_cast<std::int64_t>(width_);
    const auto h = static_cast<std::int64_t>(height_);
    const std::size_t c = channels_;
    const float* img = image_.data();
    std::vector<float> acc(c);
    const std::size_t first = hole_row_begin_[y];
    for (std::size_t k = first; k < hole_row_begin_[y + 1]; ++k) {
        const std::size_t p = hole_pixels_[k];
        const auto x = static_cast<std::int64_t>(p % width_);
        std::fill(acc.begin(), acc.end(), 0.0f);
        float wsum = 0.0f;
        for (std::int32_t dy = -r; dy <= r; ++dy) {
            const std::int64_t qy = static_cast<std::int64_t>(y) + dy;
            if (qy < 0 || qy >= h) continue;
            for (std::int32_t dx = -r; dx <= r; ++dx) {
                const std::int64_t qx = x + dx;
                if (qx < 0 || qx >= w) continue;
                const auto q = static_cast<std::size_t>(qy * w + qx);
                if (!active_[q]) continue;
                const float dq = distances[q];
                if (!std::isfinite(dq)) continue;
                const Match m = field[q];
                // Closer matches weigh more: a distance equal to sigma2 gives exp(-0.5), about
                // 0.61. The floor keeps a weight above zero when the exponential underflows.
                const float weight = std::max(std::exp(-dq / two_sigma2), weight_floor);
                // The patch centred on q covers this pixel at offset (-dx, -dy), so the proposed
                // value lies there relative to the match: x = 10, dx = 2 and m.x = 30 give column
                // 28. A match is a source with its full patch inside the image, which keeps this
                // in range.
                const std::int64_t sx = static_cast<std::int64_t>(m.x) - dx;
                const std::int64_t sy = static_cast<std::int64_t>(m.y) - dy;
                const float* src = img + static_cast<std::size_t>(sy * w + sx) * c;
                for (std::size_t ch = 0; ch < c; ++ch) acc[ch] += weight * src[ch];
                wsum += weight;
            }
        }
        float* dst = out.data() + k * c;
        if (wsum > 0.0f) {
            for (std::size_t ch = 0; ch < c; ++ch) dst[ch] = acc[ch] / wsum;
        } else {
            // No finite distance contributed, so the pixel keeps its current value.
            std::copy_n(img + p * c, c, dst);
        }
    }
}

void Solver::vote(std::span<const Match> field, std::span<const float> distances) const {
    std::vector<float> finite;
    for (std::size_t i = 0; i < active_.size(); ++i) {
        if (active_[i] && std::isfinite(distances[i])) finite.push_back(distances[i]);
    }
    float sigma2 = 1.0f;
    if (!finite.empty()) {
        const std::size_t n = finite.size();
        // sigma2 is taken at the upper quartile of the distances: 8 of them give k = 6, the
        // seventh smallest. Only that element is needed, so a partial ordering is enough.
        const std::size_t k = std::min(n - 1, 3 * n / 4);
        std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(k), finite.end(),
                         [](float a, float b) { return total_order_key(a) < total_order_key(b); });
        // Perfect matches can bring the quartile to 0, and without the floor the weights would
        // divide by zero.
        sigma2 = std::max(finite[k], sigma2_floor);
    }
    const float two_sigma2 = 2.0f * sigma2;

    // Every row reads the image as the vote found it; results land after all rows are done.
    const std::size_t c = channels_;
    std::vector<float> out(hole_pixels_.size() * c);
    // Bytes and not vector<bool>, whose packed bits parallel rows could not set without a data
    // race. A row skipped by cancellation stays 0, so its untouched zeros in out do not reach the
    // image.
    std::vector<std::uint8_t> done(height_, 0);
    auto row = [&](std::size_t y) {
        if (cancel_()) return;
        if (hole_row_begin_[y] == hole_row_begin_[y + 1]) return;
        vote_row(y, two_sigma2, field, distances, out);
        done[y] = 1;
    };
    if (width_ * height_ >= parallel_from_pixels) {
        (void)base::par_for(height_, row);
    } else {
        for (std::size_t y = 0; y < height_; ++y) row(y);
    }
    for (std::size_t y = 0; y < height_; ++y) {
        if (!done[y]) continue;
        for (std::size_t k = hole_row_begin_[y]; k < hole_row_begin_[y + 1]; ++k) {
            // image_ is a view, so this const method still changes the caller's image.
            std::copy_n(out.data() + k * c, c, image_.data() + hole_pixels_[k] * c);
        }
    }
}

}  // namespace zorva::inpaint::patchmatch
