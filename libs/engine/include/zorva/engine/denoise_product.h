#pragma once
// Mixing a photo's AI-denoised picture into its plain one.

#include "zorva/raster/image.h"

namespace zorva::engine::product {

// plain = plain + (denoised - plain) × amount, the amount clamped to 0..1; false, leaving
// the picture unchanged, when the sizes differ.
bool blend(raster::RgbImage& plain, const raster::RgbImage& denoised, double amount);

}  // namespace zorva::engine::product
