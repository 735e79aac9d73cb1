// Ghost maps: where a frame disagrees with a ghost-free estimate of the scene (the reference
// where it is well exposed, else the nearest usable brighter or darker frame), worked out on a
// grid of at most 2048 pixels on the longer side.

#include <algorithm>
#include <cmath>

#include "pixel_max.h"
#include "zorva/base/large_pages_scope.h"
#include "zorva/base/parallel.h"
#include "zorva/merge/hdr_steps.h"
#include "zorva/raster/blur.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::hdr {
namespace {

using detail::largest_channel;
using detail::smoothstep;
using detail::unit;

// Bounds memory and work for the maps, however large the photos are.
constexpr std::size_t LONGEST_MAP = 2048;

// Decides whether a frame can be trusted at one map pixel. It holds references, so the shrunken
// frames must outlive it and must not be reallocated while it is in use.
struct Usable {
    const std::vector<Shrunk>& small;
    std::span<const Frame> frames;
    std::size_t reference;

    bool operator()(std::size_t j, std::size_t k) const {
        const float c = small[j].coverage.pixels()[k];
        const float m = largest_channel(small[j].image.pixels()[k]);
        const float clip = frames[j].clip;
        // The reference is trusted further into the shadows than the others, so that it stays the
        // source wherever possible. For raw frames with a clip level of 1 it is usable from 0.001
        // and the others from 0.01, all up to 0.8.
        const float lo = j == reference ? (frames[j].is_raw ? 0.001f : 0.004f) : (frames[j].is_raw ? 0.01f : 0.04f);
        // The block must be almost fully covered, as a partly covered one averages a different
        // patch of the scene. Both limits are strict, so a value of exactly 0.8 times clip is
        // refused.
        return c > 0.99f && lo * clip < m && m < 0.8f * clip;
    }
};

// Square maximum of radius r, rows then columns, each maximum starting from 0.
raster::Plane dilate(const raster::Plane& map, unsigned r) {
    // Splitting the square into a row pass and a column pass gives the same maximum with about
    // 2(2r + 1) reads per pixel instead of (2r + 1) squared.
    const std::size_t w = map.width(), h = map.height();
    raster::Plane across(w, h, raster::PixelVec<float>(w * h));
    raster::par_rows(across.pixels(), w, [&](std::size_t y, std::span<float> row) {
        const float* src = map.pixels().data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            float m = 0.0f;
            const std::size_t end = std::min<std::size_t>(x + r, w - 1);
            // The window is cut at the borders: x = 1 with r = 3 starts at column 0 and ends at 4.
            // The test before subtracting keeps the unsigned index from wrapping.
            for (std::size_t k = x > r ? x - r : 0; k <= end; ++k)
                if (src[k] > m) m = src[k];
            row[x] = m;
        }
    });
    raster::Plane out(w, h, raster::PixelVec<float>(w * h));
    raster::par_rows(out.pixels(), w, [&](std::size_t y, std::span<float> row) {
        // The rows below are folded into this one by maximum, so it must start at 0.
        std::fill(row.begin(), row.end(), 0.0f);
        const std::size_t end = std::min<std::size_t>(y + r, h - 1);
        for (std::size_t k = y > r ? y - r : 0; k <= end; ++k) {
            const float* src = across.pixels().data() + k * w;
            for (std::size_t x = 0; x < w; ++x)
                if (src[x] > row[x]) row[x] = src[x];
        }
    });
    return out;
}

}  // namespace

// Picks the shrink factor and a radius that grows with the map's size. A longer side of 6000 gives
// scale 3 and a 2000-pixel map, so factor 3 becomes 3 * 2000 / 1024 = 5.86, rounded to 6. Maps
// below 1024 pixels keep the plain factor.
MapGrid map_grid(std::size_t longer, unsigned radius_factor) {
    const std::size_t scale = std::max<std::size_t>((longer + LONGEST_MAP - 1) / LONGEST_MAP, 1);
    const float per_1024 = std::max(static_cast<float>(longer) / static_cast<float>(scale) / 1024.0f, 1.0f);
    return {scale, static_cast<unsigned>(std::lround(per_1024 * static_cast<float>(radius_factor)))};
}

Shrunk shrink(const raster::RgbImage& image, std::size_t scale, const Coverage& covered) {
    const std::size_t w = image.width(), h = image.height();
    // Rounding up keeps the remainder as a smaller last block: 5 pixels at scale 3 make blocks of
    // 3 and 2.
    const std::size_t sw = (w + scale - 1) / scale, sh = (h + scale - 1) / scale;
    Shrunk out{raster::RgbImage::zeroed(sw, sh), raster::Plane::zeroed(sw, sh)};
    if (sw == 0 || sh == 0) return out;
    const auto pixels = image.pixels();
    raster::par_rows(out.image.pixels(), sw, [&](std::size_t y, std::span<raster::Rgb> row) {
        const std::size_t y0 = y * scale, y1 = std::min((y + 1) * scale, h);
        float* share = out.coverage.pixels().data() + y * sw;
        for (std::size_t x = 0; x < sw; ++x) {
            const std::size_t x0 = x * scale, x1 = std::min((x + 1) * scale, w);
            float r = 0, g = 0, b = 0;
            std::size_t counted = 0;
            for (std::size_t j = y0; j < y1; ++j) {
                for (std::size_t i = x0; i < x1; ++i) {
                    const std::size_t p = j * w + i;
                    // An absent coverage means the whole frame is valid, so nothing is skipped.
                    if (covered && (*covered)[p] == 0) continue;
                    r += pixels[p].r;
                    g += pixels[p].g;
                    b += pixels[p].b;
                    ++counted;
                }
            }
            const std::size_t block = (y1 - y0) * (x1 - x0);
            if (counted > 0) {
                // The mean is taken over covered pixels only, so the empty border left by a warp
                // does not darken the block. How much was covered is reported separately in share;
                // a block with nothing covered stays black with a share of 0.
                const float k = static_cast<float>(counted);
                row[x] = {r / k, g / k, b / k};
            }
            share[x] = static_cast<float>(counted) / static_cast<float>(std::max<std::size_t>(block, 1));
        }
    });
    return out;
}

// Needs at least one frame, one coverage entry and one nonzero exposure per frame, and an order
// running from darkest to brightest. First a radiance estimate is built from one source per map
// pixel, then each other frame is compared with that estimate scaled to its own exposure.
GhostMaps deghost_maps(std::span<const Frame> frames, std::span<const Coverage> covered,
                       std::span<const float> exposure, std::span<const std::size_t> order, std::size_t reference,
                       unsigned radius_factor, float threshold) {
    const std::size_t n = frames.size();
    const std::size_t w = frames[0].image.width(), h = frames[0].image.height();
    const MapGrid grid = map_grid(std::max(w, h), radius_factor);
    GhostMaps out;
    out.scale = grid.scale;
    std::vector<Shrunk> small(n);
    base::par_for(n, [&](std::size_t i) { small[i] = shrink(frames[i].image, grid.scale, covered[i]); });
    const std::size_t sw = small[0].image.width(), sh = small[0].image.height();

    const auto at = std::find(order.begin(), order.end(), reference);
    const std::size_t position = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin());
    const Usable usable{small, frames, reference};
    const float ref_high = 0.8f * frames[reference].clip;

    // The scene's radiance in the reference's scale, from one trusted frame per pixel.
    raster::RgbImage radiance = raster::RgbImage::zeroed(sw, sh);
    raster::par_rows(radiance.pixels(), sw, [&](std::size_t y, std::span<raster::Rgb> row) {
        for (std::size_t x = 0; x < sw; ++x) {
            const std::size_t k = y * sw + x;
            std::size_t source = reference;
            if (!usable(reference, k)) {
                // A reference that is too dark here looks to brighter frames, nearest first, and
                // remains the source itself if none is usable. With order 0 to 4 and reference 2,
                // the search tries 3, then 4.
                if (largest_channel(small[reference].image.pixels()[k]) < ref_high) {
                    for (std::size_t q = position + 1; q < order.size(); ++q) {
                        if (usable(order[q], k)) {
                            source = order[q];
                            break;
                        }
                    }
                } else {
                    // A reference near clipping looks to darker frames instead, and the darkest is
                    // the fallback because it is the least likely to be clipped.
                    source = order.empty() ? reference : order[0];
                    // The decrement inside the condition visits position - 1 down to 0 without the
                    // unsigned index passing below zero.
                    for (std::size_t q = position; q-- > 0;) {
                        if (usable(order[q], k)) {
                            source = order[q];
                            break;
                        }
                    }
                }
            }
            const raster::Rgb v = small[source].image.pixels()[k];
            const float e = exposure[source];
            // Dividing by relative exposure puts all sources on one scale: 0.4 from a frame
            // exposed four times the reference becomes 0.1.
            row[x] = {v.r / e, v.g / e, v.b / e};
        }
    });

    // The ghost value climbs smoothly between 70% of the threshold and the threshold. For 0.6, a
    // score of 0.42 gives 0, 0.51 gives 0.5 and 0.6 gives 1.
    const float rise_from = 0.7f * threshold;
    out.maps.resize(n);
    base::par_for(n, [&](std::size_t i) {
        const base::KeepNoLargeBuffers scratch_goes;  // the dilation's and blur's, on this thread
        raster::Plane map = raster::Plane::zeroed(sw, sh);
        // The reference keeps an all-zero map, so map indices stay equal to frame indices.
        if (i == reference) {
            out.maps[i] = std::move(map);
            return;
        }
        const Frame& f = frames[i];
        // Added to both sides before the logarithm, this keeps it finite at black and mutes shadow
        // noise. With 0.01, values 0.001 and 0.003 differ by 0.17 instead of 1.10.
        const float eps = f.clip * (f.is_raw ? 0.01f : 0.03f);
        const float e = exposure[i];
        const auto px = small[i].image.pixels();
        const auto share = small[i].coverage.pixels();
        const auto rad = radiance.pixels();
        raster::par_rows(map.pixels(), sw, [&](std::size_t y, std::span<float> row) {
            for (std::size_t x = 0; x < sw; ++x) {
                const std::size_t k = y * sw + x;
                // A block less than half covered has too little to compare and keeps a score of 0.
                if (!(share[k] >= 0.5f)) continue;
                float score = 0.0f;
                const float frame_values[3] = {px[k].r, px[k].g, px[k].b};
                const float predicted[3] = {rad[k].r, rad[k].g, rad[k].b};
                for (int c = 0; c < 3; ++c) {
                    const float a = eps + std::min(frame_values[c], f.clip);
                    // Both sides are capped at the clip level, so a highlight this frame could not
                    // record is no ghost: a prediction of 0.4 * 4 = 1.6 is capped to 1 and matches
                    // a pixel clipped at 1.
                    const float b = eps + std::min(predicted[c] * e, f.clip);
                    const float d = std::fabs(std::log(a / b));
                    if (d > score) score = d;
                }
                row[x] = smoothstep(unit((score - rise_from) / (threshold - rise_from)));
            }
        });
        // Widening comes before blurring, so the soft edge falls mostly outside the detected area
        // instead of eating into it.
        map = dilate(map, grid.radius);
        map = raster::gaussian(map, static_cast<float>(grid.radius));
        for (float& v : map.pixels()) v = unit(v);
        out.maps[i] = std::move(map);
    });
    return out;
}

raster::Plane ghost_mask_plane(const GhostMaps& ghosts, std::size_t reference, std::size_t width, std::size_t height) {
    raster::Plane plane = raster::Plane::zeroed(width, height);
    const float s = static_cast<float>(ghosts.scale);
    raster::par_rows(plane.pixels(), width, [&](std::size_t y, std::span<float> row) {
        // Pixel centres are mapped to grid units: at scale 3, row 1 gives 1.5 / 3 = 0.5, the
        // middle of the first map row.
        const float fy = (static_cast<float>(y) + 0.5f) / s;
        for (std::size_t x = 0; x < row.size(); ++x) {
            float m = 0.0f;
            for (std::size_t i = 0; i < ghosts.maps.size(); ++i) {
                if (i == reference) continue;
                const float g = sample_plane(ghosts.maps[i], (static_cast<float>(x) + 0.5f) / s, fy);
                // The mask shows the strongest ghost of any frame at this pixel, not a sum over
                // the frames.
                if (g > m) m = g;
            }
            row[x] = m;
        }
    });
    return plane;
}

}  // namespace zorva::merge::hdr
