// Decoded YCbCr planes to interleaved 16-bit RGB(A), full scale whatever the coded depth.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/heif/planes.h"

namespace zorva::heif::ycc {

// None when the planes do not give every row the picture needs, or the size or bit depth
// is impossible (0, or a depth outside 8..16). Alpha, when asked for, is filled with 65535.
std::optional<std::vector<std::uint16_t>> to_rgb16(const Planes& planes, std::uint16_t matrix, bool full_range,
                                                   bool with_alpha, bool interpolate);

// One chroma value per luma column of row y (out.size() = luma width), upsampled from plane
// p (0 Cb, 1 Cr) by repetition, or by the centred filter with `interpolate` for 4:2:0 and
// 4:2:2. `near` and `far` are scratch rows of the chroma width.
bool chroma_at(const Planes& planes, unsigned p, std::uint32_t y, bool interpolate, std::span<std::uint16_t> near,
               std::span<std::uint16_t> far, std::span<std::uint16_t> out);

// Channel 3 of an RGBA buffer from the alpha picture's luma; false when a row is missing.
bool put_alpha(const Planes& alpha, std::span<std::uint16_t> rgba);

}  // namespace zorva::heif::ycc
