// Box and Gaussian blur: three box passes per direction whose widths
// (Kovesi's rule, n = 3) match the requested Gaussian's variance. All sums in 32-bit floats,
// per channel; the result does not depend on scheduling (the vertical running sum restarts at
// every band of 32 rows, by design).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "zorva/raster/image.h"

namespace zorva::raster {

// Radii r0 <= r1 <= r2 (r2 - r0 <= 1), in the order the passes apply them; 0 skips a pass.
using BoxRadii = std::array<std::size_t, 3>;

// None when width or height is 0, or sigma is NaN or <= 0.3f. Sigma is capped to twice the
// longer side (at least 1) and to 65536.
std::optional<BoxRadii> radii_for(std::size_t width, std::size_t height, float sigma) noexcept;

// The standard deviation the three boxes chosen for sigma really apply (no image cap);
// 0 when sigma is NaN or <= 0.3f.
float box_sigma(float sigma) noexcept;

// The rows of the vertical pass handed to one row-kernel call.
inline constexpr std::size_t BLUR_BAND_ROWS = 32;

// Vertical box pass of radius r (> 0): dst = vertical running mean of src, clamped at the top
// and bottom edges, divisor always 2r + 1, in bands of 32 rows run through par_rows.
// src and dst hold width*height pixels each and must not overlap. Instances: float, Rgb, Rgba.
template <FloatPixel P>
void box_v(std::span<const P> src, std::span<P> dst, std::size_t width, std::size_t height, std::size_t r);

// A new blurred image of the same size (a copy when radii_for gives none). Instances: float,
// Rgb, Rgba; an RGB blur equals three independent plane blurs.
template <FloatPixel P>
Image<P> gaussian(const Image<P>& img, float sigma);

// The Gaussian blurs of N planes at once, each equal to gaussian() of that plane, with no
// image of the planes before blurring: `fill(y, row)` writes row y of the N planes
// interleaved (N × width values, as in an RGB row), the horizontal passes run on that row,
// and it is then split into the planes. N planes and one scratch plane are held, where N
// blurs of N made planes hold 2N + 2. Instance: N = 3.
template <std::size_t N>
std::array<Image<float>, N> gaussian_planes(std::size_t width, std::size_t height, float sigma,
                                            const std::function<void(std::size_t, std::span<float>)>& fill);

// Blurred values handed over: `take(y, x0, x1, values)` gets pixels [x0, x1) of row y, N
// interleaved values per pixel (as `fill` writes them).
using BlurredRowsFn = std::function<void(std::size_t, std::size_t, std::size_t, const float*)>;

// The same blurs, each plane to the bit as gaussian_planes gives it, handed over a tile of rows
// at a time, top to bottom, in strips of columns taken side by side. Every row is filled
// before any part of it is taken, and never after, so `take` may change what `fill` reads of
// its own rows; `fill` runs for different rows at once, and so does `take`. The rows are kept
// interleaved and in cache-sized strips; a few tiles of rows are held instead of N + 1
// planes. Instance: N = 3.
template <std::size_t N>
void gaussian_rows_banded(std::size_t width, std::size_t height, float sigma,
                          const std::function<void(std::size_t, std::span<float>)>& fill, const BlurredRowsFn& take);

// gaussian() of a plane to the bit, through gaussian_rows_banded: the result and a few tiles
// of rows are held where gaussian() holds two more planes. For blurs whose reach is small
// beside the height (each tile holds its rows with the reach above and below).
Image<float> gaussian_banded(const Image<float>& img, float sigma);

// gaussian() of the width x height plane whose row y fill(y, row) writes, to the bit, handed
// over a tile of rows at a time from the top, each tile once: take(y0, rows, values) gets rows
// [y0, y0 + rows), `width` values a row, valid until it returns. Each row is filled once, in
// groups from the top, the rows up to a tile and its reach below before that tile is taken.
// Where tiles would hold more than the whole blur does, the whole plane is filled, blurred and
// handed over as one tile.
void gaussian_in_tiles(std::size_t width, std::size_t height, float sigma,
                       const std::function<void(std::size_t, std::span<float>)>& fill,
                       const std::function<void(std::size_t, std::size_t, const float*)>& take);

extern template void box_v(std::span<const float>, std::span<float>, std::size_t, std::size_t, std::size_t);
extern template void box_v(std::span<const Rgb>, std::span<Rgb>, std::size_t, std::size_t, std::size_t);
extern template void box_v(std::span<const Rgba>, std::span<Rgba>, std::size_t, std::size_t, std::size_t);
extern template Image<float> gaussian(const Image<float>&, float);
extern template Image<Rgb> gaussian(const Image<Rgb>&, float);
extern template Image<Rgba> gaussian(const Image<Rgba>&, float);
extern template std::array<Image<float>, 3> gaussian_planes(std::size_t, std::size_t, float,
                                                            const std::function<void(std::size_t, std::span<float>)>&);
extern template void gaussian_rows_banded<3>(std::size_t, std::size_t, float,
                                            const std::function<void(std::size_t, std::span<float>)>&,
                                            const BlurredRowsFn&);

}  // namespace zorva::raster
