#pragma once
// The 16-bit float samples of a denoised picture: IEEE binary16, except that no file holds an
// infinity or a NaN.

#include <cstdint>
#include <span>

namespace zorva::denoise_core::product {

// Rounded to nearest, ties to even, subnormals kept, a zero's sign kept; magnitudes of 65504
// and more (infinities too) become ±65504, NaN +0.
std::uint16_t to_f16(float value) noexcept;
// The value of a code, with the infinity and NaN codes (exponent 31) read as ±65504.
float from_f16(std::uint16_t code) noexcept;
// from_f16 of every code, built on first use and kept, read-only, for the process's life.
std::span<const float, 65536> f16_table() noexcept;

}  // namespace zorva::denoise_core::product
