/*
 * Rebuilds clipped pixels in place from the colour of bright, unclipped pixels around them. It
 * first gathers colour shares on a half-resolution grid and a rim colour on a quarter-resolution
 * grid, spreads both through pyramids, and then replaces the clipped pixels in one last pass. Both
 * fields must be complete before that pass, because they are computed from the image it
 * overwrites. A map of cells near clipped pixels is filled along with the first grid and steers
 * the later steps. An image without clipped pixels is left untouched.
 */
#include "zorva/raw/highlight.h"

#include <cmath>
#include <optional>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "zorva/raw/highlight_pyramid.h"

namespace zorva::raw::highlight {

using raster::Image;
using raster::max_ignore_nan;
using raster::Rgb;

namespace {

bool any(const ClipFlags& f) { return f[0] || f[1] || f[2]; }

float max3(const Rgb& p) { return max_ignore_nan(max_ignore_nan(p.r, p.g), p.b); }

// Sums integers, so the total does not depend on how the range is split between threads.
std::uint64_t count_clipped(const Image<Rgb>& image, const ClipTest& clip) {
    const auto px = image.pixels();
    return oneapi::tbb::parallel_reduce(
        oneapi::tbb::blocked_range<std::size_t>(0, px.size(), 1 << 14), std::uint64_t{0},
        [&](const oneapi::tbb::blocked_range<std::size_t>& r, std::uint64_t n) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) n += any(clip(i, px[i])) ? 1 : 0;
            return n;
        },
        [](std::uint64_t a, std::uint64_t b) { return a + b; });
}

// Derives the constants shared by all pixels, among them the share of each channel in white: a
// white of 1, 1, 1 gives a sum of 3 and shares of one third.
RebuildParams scalars(const Px& wb, const Px& white, float t) {
    auto usable = [](float v) { return std::isfinite(v) && v >= 0.0625f && v <= 16.0f; };
    // One channel that is not finite or lies outside 1/16 to 16 discards the whole white in favour
    // of neutral. The lower bound also keeps the sum above zero for the divisions below.
    const Px w = usable(white[0]) && usable(white[1]) && usable(white[2]) ? white : Px{1.0f, 1.0f, 1.0f};
    const float sum = (w[0] + w[1]) + w[2];
    const float top = max_ignore_nan(max_ignore_nan(max_ignore_nan(0.0f, wb[0]), wb[1]), wb[2]);
    return RebuildParams{wb, t, t * top, w, {w[0] / sum, w[1] / sum, w[2] / sum}, sum};
}

// The half-resolution source grid: which cells hold a clipped pixel, widened by one cell left
// and right.
struct NearClip {
    std::vector<std::uint8_t> flags;
    std::size_t width = 0, height = 0;

    // A clipped pixel in the 3 x 3 cells around (x, y).
    bool operator()(std::size_t x, std::size_t y) const noexcept {
        // Also covers an empty grid, for which height - 1 below would wrap.
        if (x >= width) return false;
        const std::size_t y_end = std::min(y + 1, height - 1);
        // Taking max(y, 1) - 1 is y - 1 stopped at 0 without unsigned wrap. Three rows of one
        // column are enough, since the flags are already widened to the left and right.
        for (std::size_t yy = std::max<std::size_t>(y, 1) - 1; yy <= y_end; ++yy) {
            const std::size_t i = yy * width + x;
            if (i < flags.size() && flags[i] != 0) return true;
        }
        return false;
    }
};

// Source level 0: per 2 x 2 block, the white-balanced red and blue shares of its bright
// unclipped pixels with their weight, pruned next to clipped pixels and across strong edges.
Level<3> sources(const Image<Rgb>& image, const RebuildParams& rp, const ClipTest& clip, NearClip& near) {
    const std::size_t W = image.width(), H = image.height();
    // Rounds up so that an odd last row or column gets a cell of its own: a width of 5 gives 3
    // cells, the last one pixel wide.
    const std::size_t hw = (W + 1) / 2, hh = (H + 1) / 2;
    const float t = rp.t;
    Level<3> level{std::vector<std::array<float, 3>>(hw * hh), hw, hh};
    std::vector<float> brightness(hw * hh);
    std::vector<std::uint8_t> has_clip(hw * hh);
    near = NearClip{std::vector<std::uint8_t>(hw * hh), hw, hh};
    // The weight of a pixel rises from 25 % to 60 % of the threshold, measured on its largest
    // channel.
    const float ramp = 0.6f - 0.25f;

    raster::par_rows(std::span<std::array<float, 3>>(level.data), hw,
                     [&](std::size_t y, std::span<std::array<float, 3>> row) {
        for (std::size_t x = 0; x < hw; ++x) {
            float red = 0.0f, blue = 0.0f, weight = 0.0f, bright = 0.0f;
            unsigned cnt = 0;
            bool clipped_here = false;
            for (std::size_t py = 2 * y; py < std::min(2 * y + 2, H); ++py) {
                for (std::size_t px = 2 * x; px < std::min(2 * x + 2, W); ++px) {
                    const Rgb& p = image(px, py);
                    ++cnt;
                    const float R = max_ignore_nan(p.r * rp.wb[0], 0.0f), G = max_ignore_nan(p.g * rp.wb[1], 0.0f),
                                B = max_ignore_nan(p.b * rp.wb[2], 0.0f);
                    const float L = (R + G) + B;
                    // Clipped pixels are included here, so that brightness describes the whole
                    // block for the edge test, though they add nothing to the colour.
                    bright += L;
                    if (any(clip(py * W + px, p))) {
                        clipped_here = true;
                        continue;
                    }
                    const float m = max3(p);
                    if (m > 0.25f * t && L > 1e-4f) {
                        // Dividing by L makes the sums independent of brightness. For R, G, B of
                        // 1, 2, 1 at full weight, red and blue gain 0.25 each and the weight gains
                        // 1. Green needs no slot, being the weight less red and blue.
                        const float g = smoothstep((m / t - 0.25f) / ramp) / L;
                        red += R * g;
                        blue += B * g;
                        weight += L * g;
                    }
                }
            }
            const float n = static_cast<float>(cnt);
            // Divides by all pixels of the block, skipped ones too, so a block with one usable
            // pixel in four has a weight of at most about 0.25.
            row[x] = {red / n, blue / n, weight / n};
            // The floor keeps the brightness ratios of the second pass away from a division by
            // zero in black areas.
            brightness[y * hw + x] = max_ignore_nan(bright / n, 1e-6f);
            has_clip[y * hw + x] = clipped_here ? 1 : 0;
        }
        const std::uint8_t* c = has_clip.data() + y * hw;
        // Needs a loop of its own because it looks at the right neighbour, which is set only when
        // the loop above has finished the row. It stays within row y, so rows can run in parallel.
        for (std::size_t x = 0; x < hw; ++x) {
            near.flags[y * hw + x] = (c[x] != 0 || (x > 0 && c[x - 1] != 0) || (x + 1 < hw && c[x + 1] != 0)) ? 1 : 0;
        }
    });

    // Samples next to clipped pixels are distrusted; so are those on an edge of more than 0.4
    // stops of local contrast (none below 0.15 stops).
    const float lo_stops = 1.1095694f, hi_stops = 1.3195080f;
    // A separate pass, since it reads flags and brightness from the rows above and below, which
    // the first pass must have completed. The two limits are ratios: 2^0.15 = 1.1096 and 2^0.4 =
    // 1.3195.
    raster::par_rows(std::span<std::array<float, 3>>(level.data), hw,
                     [&](std::size_t y, std::span<std::array<float, 3>> row) {
        for (std::size_t x = 0; x < hw; ++x) {
            auto& cell = row[x];
            if (!(cell[2] > 0.0f)) continue;
            if (near(x, y)) {
                cell = {0.0f, 0.0f, 0.0f};
                continue;
            }
            const float c = brightness[y * hw + x];
            float hi = c, lo = c;
            for (std::size_t yy = std::max<std::size_t>(y, 1) - 1; yy <= std::min(y + 1, hh - 1); ++yy) {
                for (std::size_t xx = std::max<std::size_t>(x, 1) - 1; xx <= std::min(x + 1, hw - 1); ++xx) {
                    hi = max_ignore_nan(hi, brightness[yy * hw + xx]);
                    lo = std::min(lo, brightness[yy * hw + xx]);
                }
            }
            // Takes the stronger contrast, towards the brightest or the darkest neighbour. With c
            // = 1, hi = 1.2 and lo = 1 the ratio is 1.2, about 43 % of the way from the lower to
            // the upper limit.
            const float r = max_ignore_nan(hi / c, c / lo);
            const float q = 1.0f - smoothstep((r - lo_stops) / (hi_stops - lo_stops));
            // Scaling all three alike lowers the trust in the cell but keeps red and blue in
            // proportion to the weight.
            cell = {cell[0] * q, cell[1] * q, cell[2] * q};
        }
    });
    return level;
}

// Replaces the weight of level-0 cells near clipped pixels by the confidence in their colour:
// whether, at one of the scales up to about a quarter of the longer side, the neighbourhood's
// mean source weight reaches 0.05.
void confidence(std::vector<Level<3>>& pyramid, const NearClip& near, std::size_t W, std::size_t H) {
    const std::size_t levels = pyramid.size();
    std::size_t depth = 0;
    // Level k spans 2^k half-resolution cells, or 2^(k+1) pixels. For 4000 x 3000 the reach is
    // 500, so the depth becomes 9 (2^9 = 512, or 1024 pixels), unless the pyramid ends sooner.
    const float reach = static_cast<float>(std::max(W, H)) / 8.0f;
    while (depth + 1 < levels && !(reach <= std::ldexp(1.0f, static_cast<int>(std::min<std::size_t>(depth, 62))))) {
        ++depth;
    }
    Level<3>& base = pyramid[0];
    raster::par_rows(std::span<std::array<float, 3>>(base.data), base.width,
                     [&](std::size_t y, std::span<std::array<float, 3>> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            // Cells away from clipped pixels keep their weight. The loop below reads from level 1
            // upwards and writes level 0, so parallel rows do not disturb each other.
            if (!near(x, y)) continue;
            float conf = 0.0f;
            for (std::size_t k = 1; k <= depth && conf < 1.0f; ++k) {
                const float w = sample(pyramid[k], x, y, std::ldexp(1.0f, static_cast<int>(k)))[2];
                conf = max_ignore_nan(conf, smoothstep(w / 0.05f));
            }
            // From here on the third value of these cells is a confidence and no longer a weight,
            // and it stays 0 if no coarser level was searched.
            row[x][2] = conf;
        }
    });
}

// The quarter-resolution rim field: white-balanced colour of bright unclipped pixels (85 % to
// 100 % of the threshold) away from clipped areas; none when no such pixel exists.
std::optional<std::vector<Level<4>>> rim(const Image<Rgb>& image, const RebuildParams& rp, const ClipTest& clip,
                                         const NearClip& near) {
    const std::size_t W = image.width(), H = image.height();
    const std::size_t rw = (W + 3) / 4, rh = (H + 3) / 4;
    const float t = rp.t, span = 1.0f - 0.85f;
    std::vector<Level<4>> pyramid;
    pyramid.push_back(Level<4>{std::vector<std::array<float, 4>>(rw * rh), rw, rh});
    raster::par_rows(std::span<std::array<float, 4>>(pyramid[0].data), rw,
                     [&](std::size_t y, std::span<std::array<float, 4>> row) {
        for (std::size_t x = 0; x < rw; ++x) {
            std::array<float, 4> sum{};
            unsigned cnt = 0;
            for (std::size_t py = 4 * y; py < std::min(H, 4 * y + 4); ++py) {
                for (std::size_t px = 4 * x; px < std::min(W, 4 * x + 4); ++px) {
                    ++cnt;
                    const Rgb& p = image(px, py);
                    const float r = max3(p) / t;
                    // The negated range also skips a NaN ratio. near works on half-resolution
                    // cells, hence the halved coordinates.
                    if (!(r >= 0.85f && r < 1.0f) || near(px / 2, py / 2) || any(clip(py * W + px, p))) continue;
                    const float u = (r - 0.85f) / span;
                    // The fourth power favours pixels close to the threshold: at r = 0.925, u is
                    // 0.5 and the weight just 0.0625.
                    const float g = u * u * u * u;
                    sum[0] += p.r * g * rp.wb[0];
                    sum[1] += p.g * g * rp.wb[1];
                    sum[2] += p.b * g * rp.wb[2];
                    sum[3] += g;
                }
            }
            const float n = static_cast<float>(cnt);
            row[x] = {sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n};
        }
    });
    build(pyramid);
    bool exists = false;
    // Tests the coarsest level after build instead of scanning the full field; without weight
    // there, the caller gets no rim colour at all.
    for (const auto& cell : pyramid.back().data) exists = exists || cell[3] > 0.0f;
    if (!exists) return std::nullopt;
    push(std::span<Level<4>>(pyramid), {0.0f, 0.0f, 0.0f, 0.0f});
    return pyramid;
}

}  // namespace

// Returns the number of clipped pixels found before the rebuild. image must not be changed by
// others meanwhile, as it is read in several passes before it is written.
std::uint64_t rebuild_clipped(Image<Rgb>& image, const Px& wb, const Px& white, float t, const ClipTest& clip) {
    const std::size_t W = image.width(), H = image.height();
    if (W == 0 || H == 0) return 0;
    const std::uint64_t count = count_clipped(image, clip);
    if (count == 0) return 0;
    const RebuildParams rp = scalars(wb, white, t);

    NearClip near;
    std::vector<Level<3>> source;
    source.push_back(sources(image, rp, clip, near));
    build(source);
    // Has to run before confidence, which overwrites the weights of level 0. The red and blue
    // shares of white are given in the cell's order of red, blue, weight.
    push(std::span<Level<3>>(source), {rp.shares[0], rp.shares[2], 0.0f}, CellGuard(near));
    confidence(source, near, W, H);
    // The final pass samples level 0 alone, so the coarser levels are dropped before the rim
    // pyramid is built.
    source.resize(1);

    // Must come before the loop below, which overwrites pixels that the rim would otherwise read.
    const auto rim_field = rim(image, rp, clip, near);
    const Level<3>& src0 = source[0];
    raster::par_rows(image.pixels(), W, [&](std::size_t y, std::span<Rgb> row) {
        for (std::size_t x = 0; x < W; ++x) {
            Rgb& p = row[x];
            // The flags are taken from the pixel's old value, before it is replaced. Each step
            // reads just its own pixel and the finished fields, so rows can be rebuilt in
            // parallel.
            const ClipFlags flags = clip(y * W + x, p);
            if (!any(flags)) continue;
            // The factor is the pixel size of a cell: 2 for the half-resolution sources, 4 for the
            // quarter-resolution rim.
            const auto s = sample(src0, x, y, 2.0f);
            std::optional<Px> rim_colour;
            if (rim_field) {
                const auto r = sample((*rim_field)[0], x, y, 4.0f);
                rim_colour = Px{r[0], r[1], r[2]};
            }
            const Px v = rebuild_pixel({p.r, p.g, p.b}, flags, rp, s, rim_colour);
            p = Rgb{v[0], v[1], v[2]};
        }
    });
    return count;
}

std::uint64_t reconstruct_with(Image<Rgb>& image, const Px& wb, const Px& white, float t) {
    return rebuild_clipped(image, wb, white, t, ClipTest{t, {}});
}

std::uint64_t reconstruct_masked(Image<Rgb>& image, const Px& wb, const Px& white, std::span<const std::uint8_t> mask,
                                 float t) {
    // A mask whose size does not match the pixel count cannot be indexed by pixel, so it is
    // ignored as a whole and the test runs with an empty mask.
    if (mask.size() != image.pixel_count()) return reconstruct_with(image, wb, white, t);
    return rebuild_clipped(image, wb, white, t, ClipTest{t, mask});
}

}  // namespace zorva::raw::highlight
