#pragma once
// The 16-bit float samples of a denoised picture: IEEE binary16, except that no file holds an
// infinity or a NaN.

#include <bit>
#include <cstdint>
#include <span>

namespace zorva::denoise_core::product {

namespace f16_detail {
inline constexpr std::uint32_t LARGEST = 0x7BFF;              // 65504
inline constexpr std::uint32_t LARGEST_AS_FLOAT = 0x477FE000;  // 65504.0f
inline constexpr std::uint32_t SMALLEST_NORMAL = 0x38800000;   // 2^-14
}  // namespace f16_detail

// Rounded to nearest, ties to even, subnormals kept, a zero's sign kept; magnitudes of 65504
// and more (infinities too) become ±65504, NaN +0. Inline, so that a row of them vectorises.
inline std::uint16_t to_f16(float value) noexcept {
    using namespace f16_detail;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const std::uint32_t magnitude = bits & 0x7FFFFFFF;
    // Normal results: the exponent rebiased ((15 − 127) << 23) and the 13 bits dropped
    // rounded, ties to the even code.
    const std::uint32_t normal = (magnitude + 0xC8000FFF + ((magnitude >> 13) & 1)) >> 13;
    // Subnormal results: added to 0.5, the bits below 2^-24 are rounded off by the addition
    // itself (to nearest, ties to even), leaving the code above 0.5.
    constexpr std::uint32_t HALF = 0x3F000000;
    const std::uint32_t subnormal = std::bit_cast<std::uint32_t>(std::bit_cast<float>(magnitude) + 0.5f) - HALF;
    // Selects rather than branches, so that a row of conversions vectorises.
    std::uint32_t code = magnitude < SMALLEST_NORMAL ? subnormal : normal;
    code = magnitude >= LARGEST_AS_FLOAT ? LARGEST : code;
    return static_cast<std::uint16_t>(magnitude > 0x7F800000 ? 0 : (code | sign));
}

// The value of a code, with the infinity and NaN codes (exponent 31) read as ±65504.
float from_f16(std::uint16_t code) noexcept;
// from_f16 of every code, built on first use and kept, read-only, for the process's life.
std::span<const float, 65536> f16_table() noexcept;

}  // namespace zorva::denoise_core::product
