// Conversion of device samples through an embedded profile into linear Rec. 2020 with the
// colour-management engine, for profiles the system cannot apply itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zorva/raster/image.h"

namespace zorva::codecs::icc {

// Pixels run in chunks of this many, in parallel.
inline constexpr std::size_t CMS_CHUNK_PIXELS = 65536;

// `samples` holds `channels` (1 grey, 3 RGB, 4 CMYK) floats 0..1 per pixel. None when the
// profile does not read, its data space does not match the channel count, or no
// transform can be built. The result is unclamped.
std::optional<raster::PixelVec<raster::Rgb>> cms_to_linear_rec2020(std::span<const std::uint8_t> profile,
                                                                   std::span<const float> samples,
                                                                   std::size_t channels);

}  // namespace zorva::codecs::icc
