#pragma once
// One formula, two kinds of number: plain doubles, or closed intervals that are sure to
// contain every exact result. Interval operations round their bounds outwards after
// every step, so a bound is never too narrow. A result that cannot be bounded (overflow,
// division by an interval holding zero, ...) is the empty interval, whose bounds are NaN.

#include <concepts>

namespace zorva::geom::real {

class Interval {
public:
    // [lo, hi] when both are finite and lo <= hi, else empty.
    Interval(double lo, double hi);
    static Interval empty();

    bool is_empty() const { return lo_ != lo_; }
    double lo() const { return lo_; }
    double hi() const { return hi_; }

private:
    double lo_;
    double hi_;
};

Interval operator+(const Interval& a, const Interval& b);
Interval operator-(const Interval& a, const Interval& b);
Interval operator*(const Interval& a, const Interval& b);
Interval operator/(const Interval& a, const Interval& b);
Interval operator+(const Interval& a, double c);
Interval operator-(const Interval& a, double c);
Interval operator*(const Interval& a, double c);
Interval operator/(const Interval& a, double c);

// Each bound put into [min, max] without rounding; empty when min > max or either is NaN.
Interval clamp_range(const Interval& a, double min, double max);
// The root of the non-negative part; empty when the interval lies wholly below zero.
Interval sqrt_nonneg(const Interval& a);

// Below min becomes min, then above max becomes max; min > max leaves v unchanged.
double clamp_range(double v, double min, double max);
double sqrt_nonneg(double v);

// The number kinds a formula can be written over.
template <class T>
concept Real = requires(const T& a, const T& b, double c) {
    { a + b } -> std::same_as<T>;
    { a - b } -> std::same_as<T>;
    { a * b } -> std::same_as<T>;
    { a / b } -> std::same_as<T>;
    { a + c } -> std::same_as<T>;
    { a - c } -> std::same_as<T>;
    { a * c } -> std::same_as<T>;
    { a / c } -> std::same_as<T>;
    { clamp_range(a, c, c) } -> std::same_as<T>;
    { sqrt_nonneg(a) } -> std::same_as<T>;
};

}  // namespace zorva::geom::real
