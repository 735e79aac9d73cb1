// Small helpers shared by the strip and tile reader's sources.
#pragma once

#include <cstdint>
#include <limits>

#include "zorva/tiff/image.h"

namespace zorva::raw::tiffraw::detail {

inline std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}
inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}
inline std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) noexcept { return b == 0 ? 0 : a / b + (a % b != 0); }

// Samples of one chunk pixel: one plane per chunk when planar, else every sample.
inline std::uint64_t chunk_samples(const tiff::ImageInfo& info) noexcept {
    return info.planar == 2 ? 1 : info.samples;
}
inline bool is_float(const tiff::ImageInfo& info) noexcept { return info.sample_format == 3; }

}  // namespace zorva::raw::tiffraw::detail
