#pragma once
// The total order of floating-point values that every sort of the merges uses: -NaN below
// -inf, -0 below +0, +NaN above +inf, so that sorting never depends on how NaN compares.

#include <bit>
#include <cstdint>

namespace zorva::merge {

constexpr bool total_less(double a, double b) noexcept {
    auto key = [](double v) {
        const auto bits = std::bit_cast<std::int64_t>(v);
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    };
    return key(a) < key(b);
}

constexpr bool total_less(float a, float b) noexcept {
    auto key = [](float v) {
        const auto bits = std::bit_cast<std::int32_t>(v);
        return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
    };
    return key(a) < key(b);
}

// As a comparator object for the standard sorts.
struct TotalLess {
    constexpr bool operator()(double a, double b) const noexcept { return total_less(a, b); }
    constexpr bool operator()(float a, float b) const noexcept { return total_less(a, b); }
};

}  // namespace zorva::merge
