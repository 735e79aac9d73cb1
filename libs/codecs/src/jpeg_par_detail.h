// Shared by the parts of the parallel JPEG encoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/codecs/jpeg_par.h"

namespace zorva::codecs::jpeg_par::detail {

// Natural index of each zig-zag position.
inline constexpr std::array<std::uint8_t, 64> ZIGZAG = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Plane::block of a grey picture's plane, from its bytes.
Block grey_block(const std::uint8_t* pixels, std::size_t width, std::size_t height, std::size_t bx, std::size_t by);
// Whether the block at (8 bx, 8 by) lies wholly inside a grey picture and its 64 bytes are one
// value; such a block needs no samples made (a gain map is half such blocks).
bool grey_flat(const std::uint8_t* pixels, std::size_t width, std::size_t height, std::size_t bx, std::size_t by);

// A picture's entropy-coded scan with what its file needs besides the segments, so that the
// segments can be chosen once the slow part is done (a gain-map file names the length of one
// JPEG in the segments of the other, and codes the two at once). encode() is scan() then file().
struct Scan {
    struct Stripe {
        std::size_t offset = 0;  // of its bytes in `coded`
        std::size_t bytes = 0;   // before byte stuffing
        std::size_t ff = 0;      // 0xFF bytes among them, each to be followed by 0x00
    };
    std::size_t width = 0, height = 0;
    bool grey = false;
    std::size_t sampling = 1;  // of Y, across and down: 1, or 2 for 4:2:0
    std::array<QuantTable, 2> tables{};
    std::array<HuffSpec, 4> specs;
    std::size_t restart_interval = 0;
    std::vector<Stripe> stripes;
    std::vector<std::uint8_t, base::DefaultInitAllocator<std::uint8_t>> coded;
};

// The same promises and failures as encode(), but for the segments.
std::expected<Scan, Error> scan(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                                std::uint8_t channels, std::uint8_t quality, std::uint8_t subsample);
// The whole file around the scan, with room reserved for `room_after` more bytes.
std::expected<Bytes, Error> file(const Scan& scan, std::span<const AppSegment> segments, std::size_t room_after = 0);

}  // namespace zorva::codecs::jpeg_par::detail
