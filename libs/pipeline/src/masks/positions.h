// Per-pixel loops of the mask shapes over output positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/geom/affine.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::masks::detail {

// plane(x, y) = f(p.x, p.y) for every pixel, p the image of the pixel centre under `m`
// (doubles), rows in parallel. Output widths are 32-bit, and a 32-bit column index lets the
// compiler run the row four pixels at a time.
template <class F>
void for_each_pos(raster::Plane& plane, const geom::Affine& m, F&& f) {
    raster::par_rows(plane.pixels(), plane.width(), [&](std::size_t y, std::span<float> row) {
        const double yc = static_cast<double>(y) + 0.5;
        const double ex = m.c * yc + m.e, ey = m.d * yc + m.f;
        const auto n = static_cast<std::uint32_t>(row.size());
        float* out = row.data();
        for (std::uint32_t x = 0; x < n; ++x) {
            const double xc = static_cast<double>(x) + 0.5;
            out[x] = f(m.a * xc + ex, m.b * xc + ey);
        }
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
