#pragma once
// The network input made from a photo's pixels: stretched to a square with an antialiased
// triangle filter, rounded and clamped like 8-bit values, and mapped to −1 … 1.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/segment/error.h"

namespace zorva::segment::mask {

// One output sample's filter: the first input index and the weights from there on.
struct Taps {
    std::uint64_t first = 0;
    std::vector<float> weights;
    bool operator==(const Taps&) const = default;
};

// The taps of every output index for resampling `in` samples to `out`.
std::vector<Taps> weights(std::size_t in, std::size_t out);

// Packed 8-bit RGB rows → three planes (red, green, blue) of side × side values.
std::expected<std::vector<float>, Error> preprocess(std::span<const std::uint8_t> pixels, std::uint64_t width,
                                                    std::uint64_t height, std::size_t side);

}  // namespace zorva::segment::mask
