#pragma once
// The membrane fill: each channel of a hole is closed by the harmonic surface that meets the
// known pixels around it (every hole pixel ends, within a tolerance, at the mean of its
// four-neighbours). Coarse-to-fine recursion with successive over-relaxation on each level.
//
// Buffers: row-major floats, channels interleaved (channel c of pixel (x, y) at
// (y*width + x)*channels + c). Hole masks: one byte per pixel, non-zero for a pixel to fill.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorva::inpaint::membrane {

// A new buffer with the hole filled; known pixels come back bit for bit. Sizes that do not
// match the buffers (or overflow) give an unchanged copy of `pixels`. A channel without any
// known pixel comes back as zeros in the hole. Channels run in parallel from 4096 pixels on;
// the result is the same either way.
std::vector<float> membrane_fill(std::size_t width, std::size_t height, std::size_t channels,
                                 std::span<const float> pixels, std::span<const std::uint8_t> hole);

// Fills the hole pixels of one plane in place; depth is 0 for the outermost call.
void solve_rec(std::size_t width, std::size_t height, std::span<const std::uint8_t> hole, std::span<float> plane,
               unsigned depth);

// Relaxes the hole pixels of one plane in place: at least one sweep, at most `sweep_limit`,
// ending after a sweep whose largest change is below 2e-5.
void sor(std::size_t width, std::size_t height, std::span<const std::uint8_t> hole, std::span<float> plane,
         std::size_t sweep_limit, float omega);

}  // namespace zorva::inpaint::membrane
