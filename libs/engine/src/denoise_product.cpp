/*
 * Mixes a denoised picture into the plain one in place, row by row, and refuses pictures of
 * unequal size before any pixel is changed.
 */
#include "zorva/engine/denoise_product.h"

#include <algorithm>

#include "zorva/raster/par_rows.h"

namespace zorva::engine::product {

bool blend(raster::RgbImage& plain, const raster::RgbImage& denoised, double amount) {
    if (plain.width() != denoised.width() || plain.height() != denoised.height()) return false;
    // An amount of 1.5 counts as 1. At 0.25, a plain 0.8 and a denoised 0.4 give 0.7.
    const float t = static_cast<float>(std::clamp(amount, 0.0, 1.0));
    const std::size_t width = plain.width();
    raster::par_rows(plain.pixels(), width, [&](std::size_t y, std::span<raster::Rgb> row) {
        const auto from = denoised.row(y);
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = row[x] + (from[x] - row[x]) * t;
    });
    return true;
}

}  // namespace zorva::engine::product
