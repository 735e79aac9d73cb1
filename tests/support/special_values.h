#pragma once
// Values that are not ordinary numbers, for the tests of refusals and sanitising.

#include <limits>

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double INF = std::numeric_limits<double>::infinity();
