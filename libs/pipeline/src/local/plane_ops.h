// Small element-wise helpers on f32 planes shared by the filters and the masks.
#pragma once

#include <cstddef>
#include <utility>

#include "zorva/raster/image.h"

namespace zorva::pipeline::local {

// Planes that callers always pass at one size: a mismatch is a broken contract and raises
// the raster's panic with its message ("zip_map: size mismatch ...").
template <class P, class Q>
void require_same_size(const raster::Image<P>& a, const raster::Image<Q>& b) {
    if (a.width() != b.width() || a.height() != b.height())
        throw raster::RasterFailure(raster::detail::size_mismatch(a.width(), a.height(), b.width(), b.height()));
}

template <class P, class Q, class F>
auto zip_or_fail(const raster::Image<P>& a, const raster::Image<Q>& b, F&& f) {
    require_same_size(a, b);
    return std::move(*a.zip_map(b, std::forward<F>(f)));
}

// A plane whose pixels the caller writes in full (not zero-filled first).
inline raster::Plane uninitialised_plane(std::size_t w, std::size_t h) {
    return raster::Plane(w, h, raster::PixelVec<float>(w * h));
}

}  // namespace zorva::pipeline::local
