#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "local/plane_ops.h"
#include "total_order.h"
#include "zorva/pipeline/local/filters.h"

namespace zorva::pipeline::local {

namespace {

// The total-order key is its own inverse on the bits.
float from_key(std::int32_t key) { return std::bit_cast<float>(key ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 31) >> 1)); }

}  // namespace

void median_row(std::span<const float> src, std::span<float> dst, std::size_t r) {
    const std::size_t n = src.size();
    if (n == 0) return;
    // Once the window spans the whole row the extra copies are all edge values, and the
    // median no longer changes with the radius: n − 1 gives the same selection with a window
    // of at most 2n − 1 values, whatever radius is asked for.
    r = std::min(r, n - 1);
    const auto at = [&](std::ptrdiff_t k) {
        return src[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(n) - 1))];
    };
    std::vector<std::int32_t> window;
    window.reserve(2 * r + 1);
    const auto sr = static_cast<std::ptrdiff_t>(r);
    for (std::ptrdiff_t k = -sr; k <= sr; ++k) window.push_back(total_order_key(at(k)));
    std::sort(window.begin(), window.end());
    for (std::size_t i = 0; i < n; ++i) {
        dst[i] = from_key(window[r]);
        if (i + 1 == n) break;
        const float leaving = at(static_cast<std::ptrdiff_t>(i) - sr);
        const float entering = at(static_cast<std::ptrdiff_t>(i) + sr + 1);
        if (std::bit_cast<std::uint32_t>(leaving) == std::bit_cast<std::uint32_t>(entering)) continue;
        const std::int32_t out = total_order_key(leaving), in = total_order_key(entering);
        // One removal and one insertion, moving only the values between the two places.
        auto gone = std::lower_bound(window.begin(), window.end(), out);
        if (in < out) {
            auto place = std::upper_bound(window.begin(), gone, in);
            std::move_backward(place, gone, gone + 1);
            *place = in;
        } else {
            auto place = std::upper_bound(gone, window.end(), in);
            std::move(gone + 1, place, gone);
            *(place - 1) = in;
        }
    }
}

Plane median_hv(const Plane& p, std::size_t r) {
    if (r == 0 || p.empty()) return p;
    const std::size_t w = p.width(), h = p.height();
    Plane t = uninitialised_plane(w, h);
    raster::par_rows(t.pixels(), w, [&](std::size_t y, std::span<float> row) { median_row(p.row(y), row, r); });
    const Plane tt = t.transpose();
    Plane u = uninitialised_plane(h, w);
    raster::par_rows(u.pixels(), h, [&](std::size_t y, std::span<float> row) { median_row(tt.row(y), row, r); });
    return u.transpose();
}

}  // namespace zorva::pipeline::local
