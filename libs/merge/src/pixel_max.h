#pragma once
// The brightest channel of a pixel, channels that are not numbers left out.

#include <cmath>

#include "zorva/raster/pixel.h"

namespace zorva::merge::detail {

// NaN when no channel is a number.
inline float largest_channel(const raster::Rgb& p) {
    float m = NAN;
    for (const float v : {p.r, p.g, p.b})
        if (!std::isnan(v) && !(v <= m)) m = v;
    return m;
}

// Limited to [0, 1]; NaN becomes 0.
inline float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// 0 up to t = 0, 1 from t = 1, smooth between; t already in [0, 1].
inline float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace zorva::merge::detail
