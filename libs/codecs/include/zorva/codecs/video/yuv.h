// The video encoder's input: 8-bit RGB as BT.709 limited-range Y'CbCr 4:2:0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/codecs/error.h"

namespace zorva::codecs::video {

struct Yuv420 {
    std::vector<std::uint8_t> y;  // width × height
    std::vector<std::uint8_t> u;  // (width / 2) × (height / 2)
    std::vector<std::uint8_t> v;
};

// `pixels` are RGBA words with R in the lowest byte, row-major, at least width × height of
// them; width and height must be even and non-zero ("frame size" otherwise).
std::expected<Yuv420, Error> yuv420(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height);

}  // namespace zorva::codecs::video
