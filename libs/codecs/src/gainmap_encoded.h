// Shared by compute and the gain-map JPEG made straight from the renditions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "zorva/codecs/gainmap.h"

namespace zorva::codecs::gainmap::detail {

// compute's checks, in its order, with the SDR rendition `sdr_values` long at `sdr_channels`
// values a pixel.
std::expected<void, Error> check_inputs(std::size_t sdr_values, std::size_t sdr_channels, std::size_t hdr_values,
                                        std::size_t width, std::size_t height, const GainMapOptions& options);

// compute of inputs that passed check_inputs, the SDR rendition given as bytes (3 or 4 a
// pixel, the fourth ignored) and the linear value of each byte: the map compute makes of the
// floats that table gives. May throw std::bad_alloc.
GainMap compute_encoded(std::span<const std::uint8_t> sdr, std::size_t channels, const std::array<float, 256>& linear,
                        std::span<const float> hdr, std::size_t width, std::size_t height,
                        const std::array<float, 3>& luma, const GainMapOptions& options);

}  // namespace zorva::codecs::gainmap::detail
