/*
 * Moves each pixel of one picture towards another in place, with rows handed to par_rows; pictures
 * of different sizes are refused before anything is changed.
 */
#include <cmath>

#include "zorva/denoise_core/product/product.h"
#include "zorva/raster/par_rows.h"

namespace zorva::denoise_core::product {

bool blend(raster::RgbImage& target, const raster::RgbImage& source, float amount) {
    if (target.width() != source.width() || target.height() != source.height()) return false;
    // NaN and both infinities count as 0, which leaves finite pixels as they were; 1.5 counts as
    // 1.
    const float a = !std::isfinite(amount) || amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount);
    raster::par_rows(target.pixels(), target.width(), [&](std::size_t y, std::span<raster::Rgb> row) {
        const auto from = source.row(y);
        for (std::size_t x = 0; x < row.size(); ++x) {
            raster::Rgb& t = row[x];
            t.r = t.r + (from[x].r - t.r) * a;
            t.g = t.g + (from[x].g - t.g) * a;
            t.b = t.b + (from[x].b - t.b) * a;
        }
    });
    return true;
}

}  // namespace zorva::denoise_core::product
