#pragma once
// The binned raw's mapping into working colour, shared by the proxies.

#include "zorva/raster/image.h"
#include "zorva/raw/color.h"

namespace zorva::looks {

// The binned raw's clip level: a channel at or above it marks the pixel clipped.
inline constexpr float CLIP_LEVEL = 0.99f;

// Camera RGB times 2^(baseline exposure) and the white-balance multipliers, through the
// transform's matrix; the products in floats, rows in parallel.
void map_to_working_colour(raster::RgbImage& image, const raw::color::CameraTransform& transform);

}  // namespace zorva::looks
