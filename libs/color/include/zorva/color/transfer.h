// sRGB transfer tables and Rec. 2020 luminance.
//
// Two process-wide lookup tables, built once on first use (thread-safe) and read-only
// afterwards: a 256-entry decoding table (sRGB byte -> linear float) and a 16384-entry
// encoding table indexed by sqrt(linear). All arithmetic is 32-bit float with every
// multiplication and addition rounded on its own (the build forbids contraction into FMA).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zorva::color {

inline constexpr std::size_t DEC_LUT_SIZE = 256;
inline constexpr std::size_t ENC_LUT_SIZE = 16384;

using DecLut = std::array<float, DEC_LUT_SIZE>;
using EncLut = std::array<std::uint8_t, ENC_LUT_SIZE>;

// Read-only views of the tables (each built on its first request).
const DecLut& dec_lut() noexcept;
const EncLut& enc_lut() noexcept;

// Entry b of the decoding table.
inline float decode_srgb8(std::uint8_t b) noexcept { return dec_lut()[b]; }

// Index into the encoding table for a linear value: clamp to 0..1, k = sqrt(v)*16383 + 0.5
// truncated, at most 16383. Negative values, -0 and NaN give 0 (the NaN path also
// lands on entry 0, whose code is 0, so the byte is the same).
inline std::uint32_t enc_index(float v) noexcept {
    v = v > 0.0f ? v : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    float k = std::sqrt(v) * 16383.0f;
    k = k + 0.5f;
    const auto i = static_cast<std::uint32_t>(static_cast<std::int32_t>(k));
    return i < 16383u ? i : 16383u;
}

// The 8-bit sRGB code of a linear value, through a table the caller already holds
// (hot loops fetch enc_lut() once and call this per channel).
inline std::uint8_t encode_srgb8_with(const EncLut& table, float v) noexcept { return table[enc_index(v)]; }

// The 8-bit sRGB code of a linear value.
inline std::uint8_t encode_srgb8(float v) noexcept { return encode_srgb8_with(enc_lut(), v); }

// Rec. 2020 luminance weights (ITU-R BT.2020 luma coefficients).
inline constexpr float LUMA_2020_R = 0.2627f;
inline constexpr float LUMA_2020_G = 0.678f;
inline constexpr float LUMA_2020_B = 0.0593f;

// Y = (0.2627*R + 0.678*G) + 0.0593*B, in exactly this order.
inline float luminance_2020(float r, float g, float b) noexcept {
    const float rg = LUMA_2020_R * r + LUMA_2020_G * g;
    return rg + LUMA_2020_B * b;
}
inline float luminance_2020(const std::array<float, 3>& rgb) noexcept { return luminance_2020(rgb[0], rgb[1], rgb[2]); }

}  // namespace zorva::color
