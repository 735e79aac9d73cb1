// Applying an opcode list to a buffer of 32-bit float samples, in place: vignette gain,
// bad-pixel repair, lookup tables, polynomials, gain maps and per-row and per-column offsets
// and factors. The lens warps, TrimBounds and Other do nothing here (list 3's warps are
// applied by apply_list3).
//
// Sample (x, y, p) is samples[(y * width + x) * channels + p]. The scale is the sample value
// that stands for 1.0 in the opcodes' units: 65535 for stored raw values, 1 for scaled ones.
#pragma once

#include <cstddef>
#include <span>

#include "zorva/raw/cfa.h"
#include "zorva/raw/opcode.h"

namespace zorva::raw::opcodes {

// At most this many bad pixels are repaired per opcode.
inline constexpr std::size_t MAX_BAD_PIXELS = 4'194'304;

struct PixelPos {
    std::size_t x = 0;
    std::size_t y = 0;
    friend bool operator==(const PixelPos&, const PixelPos&) = default;
};

// Runs `ops` in list order. A buffer shorter than width * height * channels is left alone.
void apply_list(std::span<const Opcode> ops, std::span<float> samples, std::size_t width, std::size_t height,
                std::size_t channels, const Cfa* cfa, float scale);

// Replaces every listed pixel (in every plane) by the mean of its same-colour neighbours (one
// CFA pattern step away in the eight directions) that are inside the buffer and not listed
// themselves; a pixel without such a neighbour keeps its value. Positions outside the buffer
// are ignored.
void fix_pixels(std::span<float> samples, std::size_t width, std::size_t height, std::size_t channels, const Cfa* cfa,
                std::span<const PixelPos> positions);

}  // namespace zorva::raw::opcodes
