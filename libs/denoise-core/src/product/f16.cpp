/*
 * Decodes 16-bit floats, once by arithmetic for each of the 65,536 codes and from then on by table
 * lookup.
 */
#include "zorva/denoise_core/product/f16.h"

#include <cmath>

namespace zorva::denoise_core::product {

float from_f16(std::uint16_t code) noexcept {
    const float sign = (code & 0x8000) != 0 ? -1.0f : 1.0f;
    const int exponent = (code >> 10) & 0x1F;
    const int mantissa = code & 0x3FF;
    // Exponent 0 holds zero and the subnormals: code 1 is 2^-24.
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    // Infinity and NaN codes become the largest finite half, so no table entry is non-finite.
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
