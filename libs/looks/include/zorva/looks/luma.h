#pragma once
// Luminance of a proxy pixel with the Rec. 2020 weights, in floats and in the order the fit's
// float references use.

#include "zorva/raster/pixel.h"

namespace zorva::looks::detail {

inline float luma(float r, float g, float b) noexcept { return (0.2627f * r + 0.678f * g) + 0.0593f * b; }
inline float luma(const raster::Rgb& p) noexcept { return luma(p.r, p.g, p.b); }

}  // namespace zorva::looks::detail
