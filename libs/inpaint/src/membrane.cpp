/*
 * Fills a hole smoothly from its surroundings by driving hole pixels towards the mean of their
 * direct neighbours. membrane_fill splits the interleaved image into one plane per channel and
 * solves each on its own. solve_rec gets starting values from a half-size copy, recursively, and
 * sor then relaxes the hole in place. Known pixels are read but not written by either, so they act
 * as the fixed rim the fill has to meet.
 */
#include "zorva/inpaint/membrane.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "checked_size.h"
#include "zorva/base/parallel.h"

namespace zorva::inpaint::membrane {

namespace {

// solve_rec relaxes directly beyond this depth, on a plane with a side under 8, or with at most 64
// hole pixels; otherwise it halves the plane first.
constexpr unsigned direct_depth_limit = 15;
constexpr std::size_t direct_min_side = 8;
constexpr std::size_t direct_max_hole = 64;
constexpr std::size_t direct_sweeps = 2000;
constexpr float direct_omega = 1.85f;
// Fewer and gentler sweeps follow a coarse start, which already carries the broad shape of the
// fill.
constexpr std::size_t refine_sweeps = 30;
constexpr float refine_omega = 1.7f;
// In pixel value units: sor stops once no pixel moved by this much in a sweep.
constexpr float tolerance = 0.00002f;
constexpr std::size_t parallel_channels_from = 4096;

// One hole pixel of a relaxation: its index and which of its four neighbours exist.
struct Relaxed {
    std::uint32_t index;
    std::uint8_t neighbours;  // bit 0 left, 1 right, 2 up, 3 down
};

enum : std::uint8_t { has_left = 1, has_right = 2, has_up = 4, has_down = 8 };

}  // namespace

void sor(std::size_t width, std::size_t height, std::span<const std::uint8_t> hole, std::span<float> plane,
         std::size_t sweep_limit, float omega) {
    const std::size_t count = width * height;
    if (hole.size() < count || plane.size() < count) return;
    // Listing the hole once spares the sweeps the known pixels and the edge tests. The index has
    // 32 bits, and membrane_fill turns away larger planes.
    std::vector<Relaxed> list;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = y * width + x;
            if (!hole[i]) continue;
            std::uint8_t n = 0;
            if (x > 0) n |= has_left;
            if (x + 1 < width) n |= has_right;
            if (y > 0) n |= has_up;
            if (y + 1 < height) n |= has_down;
            list.push_back({static_cast<std::uint32_t>(i), n});
        }
    }
    float* p = plane.data();
    std::size_t sweeps = 0;
    for (;;) {
        ++sweeps;
        float largest = 0.0f;
        for (const Relaxed& r : list) {
            const std::size_t i = r.index;
            float target;
            if (r.neighbours == (has_left | has_right | has_up | has_down)) {
                target = (((p[i - 1] + p[i + 1]) + p[i - width]) + p[i + width]) / 4.0f;
            } else {
                // At the image edge the mean covers just the neighbours that exist, two for a
                // corner, so the border pulls towards no value of its own.
                float sum = 0.0f;
                int n = 0;
                if (r.neighbours & has_left) sum += p[i - 1], ++n;
                if (r.neighbours & has_right) sum += p[i + 1], ++n;
                if (r.neighbours & has_up) sum += p[i - width], ++n;
                if (r.neighbours & has_down) sum += p[i + width], ++n;
                // A pixel without neighbours occurs only in a 1 by 1 plane, and it keeps its
                // value.
                if (n == 0) continue;
                target = sum / static_cast<float>(n);
            }
            // Updates happen in place, so later pixels of the same sweep already use them. An
            // omega above 1 overshoots the mean to converge in fewer sweeps: from 0 with a target
            // of 0.5, omega 1.7 steps to 0.85.
            const float change = omega * (target - p[i]);
            p[i] = p[i] + change;
            // A NaN change fails the comparison and leaves the largest change as it is.
            if (std::fabs(change) > largest) largest = std::fabs(change);
        }
        // The test comes after the sweep, so at least one runs even with a sweep_limit of 0.
        if (largest < tolerance || sweeps >= sweep_limit) break;
    }
}

void solve_rec(std::size_t width, std::size_t height, std::span<const std::uint8_t> hole, std::span<float> plane,
               unsigned depth) {
    if (hole.empty()) return;
    const std::size_t count = width * height;
    if (hole.size() < count || plane.size() < count) return;
    std::size_t holes = 0;
    for (std::size_t i = 0; i < count; ++i) holes += hole[i] ? 1 : 0;
    if (holes == 0) return;
    if (holes == count) return;  // no known value to meet

    if (depth > direct_depth_limit || width < direct_min_side || height < direct_min_side ||
        holes <= direct_max_hole) {
        float sum = 0.0f;
        std::size_t known = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!hole[i]) sum += plane[i], ++known;
        }
        // known is above 0 here, since a plane that is all hole returned earlier.
        const float mean = sum / static_cast<float>(known);
        for (std::size_t i = 0; i < count; ++i) {
            if (hole[i]) plane[i] = mean;
        }
        sor(width, height, hole, plane, direct_sweeps, direct_omega);
        return;
    }

    const std::size_t cw = width - width / 2;
    const std::size_t ch = height - height / 2;
    std::vector<float> coarse(cw * ch, 0.0f);
    // Coarse pixels start as holes and become known as soon as one of their fine pixels is. This
    // is the reverse of downsample in complete.cpp: the hole shrinks at each halving, and narrow
    // parts vanish into plain means of known pixels.
    std::vector<std::uint8_t> coarse_hole(cw * ch, 1);
    for (std::size_t cy = 0; cy < ch; ++cy) {
        for (std::size_t cx = 0; cx < cw; ++cx) {
            float sum = 0.0f;
            int n = 0;
            const std::size_t fx[4] = {2 * cx, 2 * cx + 1, 2 * cx, 2 * cx + 1};
            const std::size_t fy[4] = {2 * cy, 2 * cy, 2 * cy + 1, 2 * cy + 1};
            for (int k = 0; k < 4; ++k) {
                if (fx[k] >= width || fy[k] >= height) continue;
                const std::size_t i = fy[k] * width + fx[k];
                if (hole[i]) continue;
                sum += plane[i];
                ++n;
            }
            if (n > 0) {
                coarse[cy * cw + cx] = sum / static_cast<float>(n);
                coarse_hole[cy * cw + cx] = 0;
            }
        }
    }
    solve_rec(cw, ch, coarse_hole, coarse, depth + 1);

    const float max_u = static_cast<float>(cw - 1);
    const float max_v = static_cast<float>(ch - 1);
    for (std::size_t y = 0; y < height; ++y) {
        // Pixel centres are mapped onto the coarse grid: row 3 gives 3.5 * 0.5 - 0.5 = 1.25, a
        // quarter of the way from coarse row 1 to row 2. Row 0 gives -0.25 and is clamped to 0.
        const float v = std::clamp((static_cast<float>(y) + 0.5f) * 0.5f - 0.5f, 0.0f, max_v);
        const std::size_t y0 = static_cast<std::size_t>(std::floor(v));
        const std::size_t y1 = std::min(y0 + 1, ch - 1);
        const float fy = v - static_cast<float>(y0);
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = y * width + x;
            if (!hole[i]) continue;
            const float u = std::clamp((static_cast<float>(x) + 0.5f) * 0.5f - 0.5f, 0.0f, max_u);
            const std::size_t x0 = static_cast<std::size_t>(std::floor(u));
            const std::size_t x1 = std::min(x0 + 1, cw - 1);
            const float fx = u - static_cast<float>(x0);
            const float c00 = coarse[y0 * cw + x0], c10 = coarse[y0 * cw + x1];
            const float c01 = coarse[y1 * cw + x0], c11 = coarse[y1 * cw + x1];
            const float top = c00 + fx * (c10 - c00);
            const float bottom = c01 + fx * (c11 - c01);
            plane[i] = top + fy * (bottom - top);
        }
    }
    sor(width, height, hole, plane, refine_sweeps, refine_omega);
}

std::vector<float> membrane_fill(std::size_t width, std::size_t height, std::size_t channels,
                                 std::span<const float> pixels, std::span<const std::uint8_t> hole) {
    // Sizes that do not fit together return the input values unchanged, with no error signalled.
    const auto count = detail::checked_mul(width, height);
    if (!count || *count != hole.size()) return {pixels.begin(), pixels.end()};
    const auto values = detail::checked_mul(*count, channels);
    if (!values || *values != pixels.size()) return {pixels.begin(), pixels.end()};
    // The relaxation list indexes planes with 32 bits.
    if (*count > std::numeric_limits<std::uint32_t>::max()) return {pixels.begin(), pixels.end()};

    const std::size_t n = *count;
    // One slot per channel exists before the work starts. A task writes just its own slot, so no
    // lock is needed.
    std::vector<std::vector<float>> planes(channels);
    auto solve_channel = [&](std::size_t c) {
        std::vector<float> plane(n);
        // Input values under the hole are dropped, so they cannot influence the result. If the
        // whole image is a hole, solve_rec leaves these zeros and the output is all zero.
        for (std::size_t i = 0; i < n; ++i) plane[i] = hole[i] ? 0.0f : pixels[i * channels + c];
        solve_rec(width, height, hole, plane, 0);
        planes[c] = std::move(plane);
    };
    if (n >= parallel_channels_from) {
        (void)base::par_for(channels, solve_channel);
    } else {
        for (std::size_t c = 0; c < channels; ++c) solve_channel(c);
    }

    std::vector<float> out(pixels.size(), 0.0f);
    for (std::size_t c = 0; c < channels; ++c) {
        const std::vector<float>& plane = planes[c];
        for (std::size_t i = 0; i < n; ++i) out[i * channels + c] = plane[i];
    }
    return out;
}

}  // namespace zorva::inpaint::membrane
