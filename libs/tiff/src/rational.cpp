#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/tiff/writer.h"

namespace zorva::tiff {

namespace {

constexpr double kDenominators[] = {1, 10, 100, 1000, 10000, 100000};
constexpr double kTolerance[] = {1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4};

// Nearest integer, halves away from zero.
double nearest(double v) { return std::round(v); }

// Tries the decimal denominators in turn; `low` and `limit` bound the numerator. The result
// keeps the decimal denominator unreduced, as readers of these files expect.
std::pair<double, std::uint32_t> decimal(double x, double limit, double low) {
    const auto fallback = [&](double d) {
        return std::pair{std::clamp(nearest(x * d), low, limit), static_cast<std::uint32_t>(d)};
    };
    for (std::size_t i = 0; i < std::size(kDenominators); ++i) {
        const double d = kDenominators[i];
        const double y = x * d;
        if (std::fabs(y) > limit) {
            return fallback(kDenominators[i == 0 ? 0 : i - 1]);
        }
        if (std::fabs(y - nearest(y)) < kTolerance[i]) return {nearest(y), static_cast<std::uint32_t>(d)};
    }
    const double y = x * 1000000.0;
    if (std::fabs(y) > limit) return fallback(100000.0);
    return {nearest(y), 1000000u};
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> rational(double x) {
    if (!std::isfinite(x) || x <= 0.0) return {0, 1};
    const auto [n, d] = decimal(x, 4294967295.0, 0.0);
    return {static_cast<std::uint32_t>(n), d};
}

std::pair<std::int32_t, std::uint32_t> srational(double x) {
    if (!std::isfinite(x)) return {0, 1};
    const auto [n, d] = decimal(x, 2147483647.0, -2147483648.0);
    return {static_cast<std::int32_t>(n), d};
}

}  // namespace zorva::tiff
