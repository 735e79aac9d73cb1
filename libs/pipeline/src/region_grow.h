#pragma once
// What dust and blemish finding share: regions of 4-connected pixels grown from seeds found in
// row-major order with an explicit stack (last pushed first), luma, and the sensitivity.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorva/raster/pixel.h"

namespace zorva::pipeline {

// Luma of a display-encoded pixel, 0..1.
inline float display_luma(const raster::Rgba8& p) {
    return (0.2126f * static_cast<float>(p.r) + 0.7152f * static_cast<float>(p.g) + 0.0722f * static_cast<float>(p.b)) /
           255.0f;
}

// A sensitivity of 0..100 as a share of 0..1; outside counts as the nearest bound, an
// undefined one as 0.
inline float sensitivity_share(float sensitivity) {
    if (sensitivity >= 100.0f) return 1.0f;
    return sensitivity > 0.0f ? sensitivity / 100.0f : 0.0f;
}

struct GrownRegion {
    std::size_t count = 0;
    double sum_x = 0;
    double sum_y = 0;
    std::size_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // inclusive box
    float peak = 0;                               // the largest value of the region's pixels
    bool stopped = false;                         // grew past the largest area and was cut off

    std::size_t box_width() const { return x1 - x0 + 1; }
    std::size_t box_height() const { return y1 - y0 + 1; }
};

// Every region of pixels for which member(index) holds in a width × height raster. A region
// stops growing once its count exceeds max_area; its pixels already reached stay visited, as
// do the pixels of every region, whatever on_region makes of it.
template <class Member, class OnRegion>
void grow_regions(std::size_t width, std::size_t height, double max_area, const float* value, Member&& member,
                  OnRegion&& on_region) {
    std::vector<std::uint8_t> visited(width * height, 0);
    std::vector<std::size_t> stack;
    for (std::size_t seed = 0; seed < width * height; ++seed) {
        if (visited[seed] || !member(seed)) continue;
        GrownRegion r;
        r.x0 = r.x1 = seed % width;
        r.y0 = r.y1 = seed / width;
        r.peak = value[seed];
        visited[seed] = 1;
        stack.assign(1, seed);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const std::size_t x = i % width, y = i / width;
            ++r.count;
            r.sum_x += static_cast<double>(x);
            r.sum_y += static_cast<double>(y);
            r.x0 = std::min(r.x0, x);
            r.x1 = std::max(r.x1, x);
            r.y0 = std::min(r.y0, y);
            r.y1 = std::max(r.y1, y);
            r.peak = std::max(r.peak, value[i]);
            if (static_cast<double>(r.count) > max_area) {
                r.stopped = true;
                break;
            }
            const auto visit = [&](std::size_t n) {
                if (!visited[n] && member(n)) {
                    visited[n] = 1;
                    stack.push_back(n);
                }
            };
            if (x > 0) visit(i - 1);
            if (x + 1 < width) visit(i + 1);
            if (y > 0) visit(i - width);
            if (y + 1 < height) visit(i + width);
        }
        on_region(r);
    }
}

}  // namespace zorva::pipeline
