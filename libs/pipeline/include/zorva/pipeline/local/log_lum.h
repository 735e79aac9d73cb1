#pragma once
// Log luminance of linear Rec. 2020: log2(max(0.2627·R + 0.678·G + 0.0593·B, 1e-7) / 0.18),
// in stops from mid grey. Noise reduction, the prepare stage's planes and the masks read it.
// The logarithm is within a few units in the last place of the exact one (a NaN luminance
// counts as 1e-7).

#include <span>

#include "zorva/raster/image.h"

namespace zorva::pipeline::local {

float log_lum(const raster::Rgb& c);

// The log-luminance plane of an image, rows in parallel; pixel by pixel equal to log_lum.
raster::Plane log_lum(const raster::RgbImage& image);

// One row of it: out[x] = log_lum(in[x]) for every x of `out` (`in` at least as long).
void log_lum_row(std::span<const raster::Rgb> in, std::span<float> out);

}  // namespace zorva::pipeline::local
