/*
 * Interval arithmetic on doubles that rounds outward: the operators and the interval sqrt_nonneg
 * push a computed lower bound one double down and an upper bound one double up, so rounding cannot
 * cut off the exact result. An empty interval is a pair of NaNs. The constructor turns non-finite
 * or reversed bounds into that pair, so an overflow in an operator comes out as empty, and empty
 * operands give empty results.
 */
#include "zorva/geom/real.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::geom::real {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A bound that is not finite stays so, and the interval built from it is empty.
double down(double v) { return std::isfinite(v) ? std::nextafter(v, -INF) : v; }
double up(double v) { return std::isfinite(v) ? std::nextafter(v, INF) : v; }

bool any_empty(const Interval& a, const Interval& b) { return a.is_empty() || b.is_empty(); }

// The outward hull of four results; empty when any is not finite.
Interval hull(double p, double q, double r, double s) {
    if (!std::isfinite(p) || !std::isfinite(q) || !std::isfinite(r) || !std::isfinite(s)) return Interval::empty();
    return {down(std::min({p, q, r, s})), up(std::max({p, q, r, s}))};
}

}  // namespace

Interval::Interval(double lo, double hi) : lo_(lo), hi_(hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) lo_ = hi_ = NaN;
}

Interval Interval::empty() { return {NaN, NaN}; }

Interval operator+(const Interval& a, const Interval& b) {
    if (any_empty(a, b)) return Interval::empty();
    return {down(a.lo() + b.lo()), up(a.hi() + b.hi())};
}

Interval operator-(const Interval& a, const Interval& b) {
    if (any_empty(a, b)) return Interval::empty();
    // The smallest difference takes the largest subtrahend: [1, 2] - [0.5, 1] is [0, 1.5] before
    // rounding.
    return {down(a.lo() - b.hi()), up(a.hi() - b.lo())};
}

Interval operator*(const Interval& a, const Interval& b) {
    if (any_empty(a, b)) return Interval::empty();
    // With mixed signs the extremes can sit at any corner: [-2, 3] * [4, 5] gives -8, -10, 12 and
    // 15, hence [-10, 15] before rounding.
    return hull(a.lo() * b.lo(), a.lo() * b.hi(), a.hi() * b.lo(), a.hi() * b.hi());
}

Interval operator/(const Interval& a, const Interval& b) {
    if (any_empty(a, b)) return Interval::empty();
    // A divisor that contains or touches 0 has no bounded quotient, so dividing by [0, 1] gives
    // empty.
    if (!(b.lo() > 0 || b.hi() < 0)) return Interval::empty();
    return hull(a.lo() / b.lo(), a.lo() / b.hi(), a.hi() / b.lo(), a.hi() / b.hi());
}

Interval operator+(const Interval& a, double c) {
    if (a.is_empty()) return a;
    return {down(a.lo() + c), up(a.hi() + c)};
}

Interval operator-(const Interval& a, double c) {
    if (a.is_empty()) return a;
    return {down(a.lo() - c), up(a.hi() - c)};
}

// The sign of the scalar picks the bound order before rounding.
Interval operator*(const Interval& a, double c) {
    if (a.is_empty()) return a;
    if (c >= 0) return {down(a.lo() * c), up(a.hi() * c)};
    return {down(a.hi() * c), up(a.lo() * c)};
}

Interval operator/(const Interval& a, double c) {
    if (a.is_empty()) return a;
    if (c > 0) return {down(a.lo() / c), up(a.hi() / c)};
    if (c < 0) return {down(a.hi() / c), up(a.lo() / c)};
    return Interval::empty();
}

Interval clamp_range(const Interval& a, double min, double max) {
    // Written as a negation so that a NaN limit also gives empty.
    if (a.is_empty() || !(min <= max)) return Interval::empty();
    return {clamp_range(a.lo(), min, max), clamp_range(a.hi(), min, max)};
}

// A straddling interval counts as its non-negative part.
Interval sqrt_nonneg(const Interval& a) {
    if (a.is_empty() || a.hi() < 0) return Interval::empty();
    // [-4, 9] becomes [0, 3] before rounding.
    return {down(std::sqrt(std::max(a.lo(), 0.0))), up(std::sqrt(a.hi()))};
}

double clamp_range(double v, double min, double max) {
    // Reversed limits leave v as it is, where the interval form returns empty.
    if (min > max) return v;
    if (v < min) v = min;
    if (v > max) v = max;
    return v;
}

double sqrt_nonneg(double v) { return std::sqrt(v); }

}  // namespace zorva::geom::real
