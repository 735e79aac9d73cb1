// Clipped-highlight reconstruction: rebuilds, in place, the clipped channels of a linear
// camera-RGB image (1.0 = the sensor's white level, not white-balanced). The colour of a clipped
// area comes from unclipped pixels around it, spread over any distance by a push-pull pyramid,
// and each clipped pixel is fitted to that colour. Pixels with no clipped channel are never
// touched; an image without any is left bit-for-bit as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/raster/image.h"
#include "zorva/raw/highlight_rebuild.h"

namespace zorva::raw::highlight {

// Which channels of pixel i (row * width + column) count as clipped: a value at or above t
// (NaN never), or bit k of mask[i] (an index past the mask reads as 0).
struct ClipTest {
    float t;
    std::span<const std::uint8_t> mask;

    ClipFlags operator()(std::size_t i, const raster::Rgb& p) const noexcept {
        const std::uint8_t bits = i < mask.size() ? mask[i] : 0;
        return {p.r >= t || (bits & 1) != 0, p.g >= t || (bits & 2) != 0, p.b >= t || (bits & 4) != 0};
    }
};

// Runs every pass with the given classifier; returns the number of clipped pixels (0: untouched).
std::uint64_t rebuild_clipped(raster::Image<raster::Rgb>& image, const Px& wb, const Px& white, float t,
                              const ClipTest& clip);

// Channels at or above t are clipped. `wb` are the white-balance multipliers, `white` the neutral
// white in white-balanced camera space (replaced by (1, 1, 1) unless every component is finite
// and within [0.0625, 16]).
std::uint64_t reconstruct_with(raster::Image<raster::Rgb>& image, const Px& wb, const Px& white, float t);

// The same, with a clip mask of one byte per pixel (bit 0 red, 1 green, 2 blue) from binned
// development also marking channels as clipped; a mask of another length is ignored.
std::uint64_t reconstruct_masked(raster::Image<raster::Rgb>& image, const Px& wb, const Px& white,
                                 std::span<const std::uint8_t> mask, float t);

}  // namespace zorva::raw::highlight
