// How near each pixel and its neighbours come to clipping: the brightest channel dilated by a
// 3 × 3 maximum. Each output row takes the column maximum of its three source rows, then the
// maximum along the row: no plane-sized intermediate.

#include <algorithm>
#include <vector>

#include "pixel_max.h"
#include "zorva/merge/hdr_steps.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::hdr {

SaturationPlane saturation(const raster::RgbImage& image) {
    const std::size_t w = image.width(), h = image.height();
    if (w == 0 || h == 0) return {};
    const auto pixels = image.pixels();
    SaturationPlane out(w * h);  // every row written below
    raster::par_rows(out, w, [&](std::size_t y, std::span<float> row) {
        std::vector<float> column(w, 0.0f);
        for (std::size_t k = y > 0 ? y - 1 : 0; k <= std::min(y + 1, h - 1); ++k) {
            const raster::Rgb* src = pixels.data() + k * w;
            for (std::size_t x = 0; x < w; ++x) {
                const float v = detail::largest_channel(src[x]);
                if (v > column[x]) column[x] = v;
            }
        }
        for (std::size_t x = 0; x < w; ++x) {
            float m = column[x];
            if (x > 0 && column[x - 1] > m) m = column[x - 1];
            if (x + 1 < w && column[x + 1] > m) m = column[x + 1];
            row[x] = m;
        }
    });
    return out;
}

}  // namespace zorva::merge::hdr
