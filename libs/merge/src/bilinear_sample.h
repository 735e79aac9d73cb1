#pragma once
// The bilinear sample of a float plane, inlined into the descriptor loop that takes 64 of
// them per candidate; features::bilinear is the same function.

#include <algorithm>
#include <cmath>

#include "zorva/raster/image.h"

namespace zorva::merge::features::detail {

inline float bilinear_sample(const raster::Plane& image, float x, float y) {
    const std::size_t w = image.width(), h = image.height();
    const float xs = x - 0.5f, ys = y - 0.5f;
    const float fx0 = std::floor(xs), fy0 = std::floor(ys);
    const float fx = xs - fx0, fy = ys - fy0;
    // Clamped in float first: a position far outside stays within range of the index type.
    const auto index = [](float v, std::size_t last) {
        const float c = std::clamp(v, 0.0f, static_cast<float>(last));
        return static_cast<std::size_t>(c == c ? c : 0.0f);
    };
    const std::size_t x0 = index(fx0, w - 1), x1 = index(fx0 + 1.0f, w - 1);
    const std::size_t y0 = index(fy0, h - 1), y1 = index(fy0 + 1.0f, h - 1);
    const float* row0 = image.pixels().data() + y0 * w;
    const float* row1 = image.pixels().data() + y1 * w;
    const float p00 = row0[x0], p10 = row0[x1], p01 = row1[x0], p11 = row1[x1];
    const float top = p00 + fx * (p10 - p00);
    const float bottom = p01 + fx * (p11 - p01);
    return top + fy * (bottom - top);
}

}  // namespace zorva::merge::features::detail
