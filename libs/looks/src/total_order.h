#pragma once
// Doubles in IEEE total order (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN) through
// integer keys: a key compares as a signed integer exactly as its double does in that order,
// so sorts run on plain integers rather than through a comparison of doubles.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace zorva::looks::detail {

inline std::int64_t order_key(double v) noexcept {
    const auto b = std::bit_cast<std::int64_t>(v);
    return b ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(b >> 63) >> 1);
}

// The key's double (the mapping is its own inverse).
inline double from_order_key(std::int64_t k) noexcept {
    return std::bit_cast<double>(k ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(k >> 63) >> 1));
}

// The values sorted in total order, in place.
inline void sort_total(std::vector<double>& v) {
    std::vector<std::int64_t> keys(v.size());
    std::transform(v.begin(), v.end(), keys.begin(), order_key);
    std::sort(keys.begin(), keys.end());
    std::transform(keys.begin(), keys.end(), v.begin(), from_order_key);
}

// The indices of the values in a stable sort by total order: equal values keep their order.
inline std::vector<std::size_t> stable_total_order(const std::vector<double>& v) {
    std::vector<std::pair<std::int64_t, std::size_t>> keyed(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) keyed[i] = {order_key(v[i]), i};
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::size_t> order(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) order[i] = keyed[i].second;
    return order;
}

}  // namespace zorva::looks::detail
