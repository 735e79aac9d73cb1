#pragma once
// The median and the 99th percentile of a run's samples, picked by rank; NaN for both when the
// run gave none (it failed), so the counter shows it rather than a plausible zero.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace bench {

inline std::pair<double, double> p50_p99(std::vector<double> v) {
    if (v.empty()) return {std::nan(""), std::nan("")};
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
    return {at(0.5), at(0.99)};
}

}  // namespace bench
