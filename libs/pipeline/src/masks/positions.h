// Per-pixel loops of the mask shapes over output positions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/geom/affine.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::masks::detail {

// f(x, x + 0.5) for x = 0 … n − 1. A 32-bit index within pieces of 2^30 lets the compiler run
// the loop four pixels at a time (a 64-bit index has no vector conversion to f64 on x86-64).
template <class F>
inline void for_each_centre(std::size_t n, F&& f) {
    constexpr std::size_t PIECE = std::size_t{1} << 30;
    for (std::size_t base = 0; base < n; base += PIECE) {
        const auto count = static_cast<std::int32_t>(std::min(n - base, PIECE));
        const double first = static_cast<double>(base) + 0.5;
        for (std::int32_t k = 0; k < count; ++k) f(base + static_cast<std::size_t>(k), first + static_cast<double>(k));
    }
}

// plane(x, y) = f(p.x, p.y) for every pixel, p the image of the pixel centre under `m`
// (doubles), rows in parallel.
template <class F>
void for_each_pos(raster::Plane& plane, const geom::Affine& m, F&& f) {
    raster::par_rows(plane.pixels(), plane.width(), [&](std::size_t y, std::span<float> row) {
        const double yc = static_cast<double>(y) + 0.5;
        const double ex = m.c * yc + m.e, ey = m.d * yc + m.f;
        float* out = row.data();
        for_each_centre(row.size(), [&](std::size_t x, double xc) { out[x] = f(m.a * xc + ex, m.b * xc + ey); });
    });
}

// plane[i] = f(i) for i below `count`, 0 beyond it, rows in parallel; f takes the index of
// the first pixel and a span of the row's pixels it writes.
template <class F>
void for_each_run(raster::Plane& plane, std::size_t count, F&& f) {
    const std::size_t w = plane.width();
    raster::par_rows(plane.pixels(), w, [&](std::size_t y, std::span<float> row) {
        const std::size_t first = y * w;
        const std::size_t n = first >= count ? 0 : std::min(row.size(), count - first);
        if (n > 0) f(first, row.first(n));
        for (std::size_t x = n; x < row.size(); ++x) row[x] = 0.0f;
    });
}

}  // namespace zorva::pipeline::masks::detail
