// How near each pixel and its neighbours come to clipping: the brightest channel dilated by a
// 3 × 3 maximum, as two separable passes.

#include <algorithm>

#include "pixel_max.h"
#include "zorva/merge/hdr_steps.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::hdr {

std::vector<float> saturation(const raster::RgbImage& image) {
    const std::size_t w = image.width(), h = image.height();
    if (w == 0 || h == 0) return {};
    const auto pixels = image.pixels();
    std::vector<float> across(w * h), out(w * h);
    // Rows: the brightest channel of each pixel, then the largest of it and its left and right
    // neighbours'.
    raster::par_rows(across, w, [&](std::size_t y, std::span<float> row) {
        const raster::Rgb* src = pixels.data() + y * w;
        float left = 0.0f, here = std::max(0.0f, detail::largest_channel(src[0]));
        for (std::size_t x = 0; x < w; ++x) {
            const float v = x + 1 < w ? detail::largest_channel(src[x + 1]) : 0.0f;
            const float right = v > 0.0f ? v : 0.0f;
            row[x] = std::max(std::max(left, here), right);
            left = here;
            here = right;
        }
    });
    raster::par_rows(out, w, [&](std::size_t y, std::span<float> row) {
        const std::size_t top = y > 0 ? y - 1 : 0, bottom = std::min(y + 1, h - 1);
        for (std::size_t x = 0; x < w; ++x) row[x] = 0.0f;
        for (std::size_t k = top; k <= bottom; ++k) {
            const float* src = across.data() + k * w;
            for (std::size_t x = 0; x < w; ++x)
                if (src[x] > row[x]) row[x] = src[x];
        }
    });
    return out;
}

}  // namespace zorva::merge::hdr
