// How one sample becomes a number.
#pragma once

#include <cmath>
#include <cstdint>

namespace zorva::codecs::convert::detail {

// +infinity 1, NaN and -infinity 0, everything else unchanged.
inline float finite_or_edge(float v) noexcept {
    if (std::isnan(v)) return 0.0f;
    if (std::isinf(v)) return v > 0.0f ? 1.0f : 0.0f;
    return v;
}

inline float clamp01(float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

inline float unit(std::uint8_t v) noexcept { return static_cast<float>(v) / 255.0f; }
inline float unit(std::uint16_t v) noexcept { return static_cast<float>(v) / 65535.0f; }
inline float unit(float v) noexcept { return finite_or_edge(v); }

}  // namespace zorva::codecs::convert::detail
