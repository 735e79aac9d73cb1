#pragma once
// Sorting keys that order every double and float, NaN included, as IEEE 754's totalOrder
// does: −NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN.

#include <bit>
#include <cstdint>

namespace zorva::pipeline {

inline std::int64_t total_order_key(double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

inline std::int32_t total_order_key(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace zorva::pipeline
