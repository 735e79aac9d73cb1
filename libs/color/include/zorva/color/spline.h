// Monotone curves and 1-D tables.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

namespace zorva::color {

// One-dimensional table: entry i is the function's value at i/(len - 1) of 0..1.
struct Lut1 {
    std::vector<float> values;

    // A table of other's length whose entry j is this table read (linearly interpolated) at
    // other's entry j, clamped to 0..1: other applies first, then this. A NaN entry stays NaN.
    // Degenerate self (our choice): with no entries it acts as the
    // identity (other's entries pass unchanged); with one entry every entry becomes it.
    Lut1 compose(const Lut1& other) const;

    friend bool operator==(const Lut1&, const Lut1&) = default;
};

// Monotone cubic Hermite interpolation with the Fritsch-Carlson limiter. Immutable after
// construction; always usable (at least two knots).
class MonotoneCurve {
public:
    using Knot = std::pair<double, double>;

    // Drops non-finite knots, sorts stably by x under the IEEE total order, collapses knots
    // closer than 1e-9 in x (the first stays); fewer than two left gives the identity
    // (0, 0), (1, 1). Never fails.
    explicit MonotoneCurve(std::span<const Knot> knots);
    MonotoneCurve(std::initializer_list<Knot> knots) : MonotoneCurve(std::span<const Knot>(knots.begin(), knots.size())) {}

    // Flat outside the knots, exact at a knot. A NaN argument gives NaN.
    double eval(double x) const noexcept;

    // n entries: eval(i/(n - 1)) rounded to float. n = 0 gives an empty table; n = 1 gives
    // the single entry eval(0).
    Lut1 to_lut(std::size_t n) const;

    const std::vector<double>& xs() const noexcept { return xs_; }
    const std::vector<double>& ys() const noexcept { return ys_; }
    const std::vector<double>& tangents() const noexcept { return ms_; }

private:
    std::vector<double> xs_;
    std::vector<double> ys_;
    std::vector<double> ms_;
};

}  // namespace zorva::color
