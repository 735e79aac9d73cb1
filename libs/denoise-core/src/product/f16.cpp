#include "zorva/denoise_core/product/f16.h"

#include <bit>
#include <cmath>

namespace zorva::denoise_core::product {

namespace {
constexpr std::uint16_t LARGEST = 0x7BFF;              // 65504
constexpr std::uint32_t LARGEST_AS_FLOAT = 0x477FE000;  // 65504.0f
constexpr std::uint32_t SMALLEST_NORMAL = 0x38800000;   // 2^-14
}  // namespace

std::uint16_t to_f16(float value) noexcept {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
    const std::uint32_t magnitude = bits & 0x7FFFFFFF;
    if (magnitude > 0x7F800000) return 0;
    if (magnitude >= LARGEST_AS_FLOAT) return sign | LARGEST;
    if (magnitude < SMALLEST_NORMAL) {
        // In units of 2^-24: the mantissa with its leading bit, shifted by the exponent's distance.
        const std::uint32_t exponent = magnitude >> 23;
        if (exponent == 0) return sign;  // a float subnormal is far below half of 2^-24
        const std::uint32_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
        const std::uint32_t shift = 126 - exponent;
        if (shift > 24) return sign;
        std::uint32_t q = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((std::uint32_t{1} << shift) - 1);
        const std::uint32_t half = std::uint32_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
        return static_cast<std::uint16_t>(sign | q);
    }
    std::uint32_t h = (magnitude >> 13) - (112u << 10);
    const std::uint32_t rest = magnitude & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (h & 1) != 0)) ++h;
    return static_cast<std::uint16_t>(sign | h);
}

float from_f16(std::uint16_t code) noexcept {
    const float sign = (code & 0x8000) != 0 ? -1.0f : 1.0f;
    const int exponent = (code >> 10) & 0x1F;
    const int mantissa = code & 0x3FF;
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    if (exponent == 31) return sign * 65504.0f;
    return sign * std::ldexp(1.0f + static_cast<float>(mantissa) / 1024.0f, exponent - 15);
}

std::span<const float, 65536> f16_table() noexcept {
    // Never destroyed: a detached job may still read pictures while the process exits.
    static const float* const table = [] {
        auto* t = new float[65536];
        for (std::uint32_t code = 0; code < 65536; ++code) t[code] = from_f16(static_cast<std::uint16_t>(code));
        return t;
    }();
    return std::span<const float, 65536>(table, 65536);
}

}  // namespace zorva::denoise_core::product
