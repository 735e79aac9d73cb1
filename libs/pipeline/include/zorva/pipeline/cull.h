#pragma once
// Culling measures of a linear picture: how much of it is clipped, how sharp it is, and an
// 8 × 8 signature of its tonal layout whose comparison finds near-duplicates. All but
// `clipped` work on a luminance plane of at most 512 pixels on the long side.

#include <array>

#include "zorva/raster/image.h"

namespace zorva::pipeline::cull {

// The 8 × 8 cells in row order, with zero mean and unit length.
using Signature = std::array<float, 64>;

// The reduced (box-averaged, at least 8 × 8) Rec. 2020 luminance, clamped to 0..1 and
// encoded with the sRGB curve.
raster::Plane luma(const raster::RgbImage& image);

// The fraction of pixels with a channel at or above 0.985 or all three at or below 0.002.
float clipped(const raster::RgbImage& image);

// 0..100 from the 90th percentile of the mean squared Laplacian of 16 × 16 tiles of luma.
float sharpness(const raster::RgbImage& image);

Signature signature(const raster::RgbImage& image);

// The dot product of two signatures, held to -1..1.
float similarity(const Signature& a, const Signature& b);

}  // namespace zorva::pipeline::cull
