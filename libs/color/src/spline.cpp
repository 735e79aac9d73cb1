/*
 * Turns a set of knots into a monotone cubic curve and samples it into float tables that can be
 * chained. The constructor does the cleaning, sorting and tangent work once, and eval relies on
 * its results: at least two finite knots in ascending x, with one tangent each. to_lut samples
 * eval over 0..1, and compose reads one table through another.
 */
#include "zorva/color/spline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace zorva::color {

namespace {

// Key whose signed integer order is the IEEE 754 total order of doubles.
std::int64_t total_order_key(double d) noexcept {
    auto i = std::bit_cast<std::int64_t>(d);
    // For a negative value the mask flips the 63 bits below the sign, which reverses their order.
    // So -0.0 gets key -1 and sorts just before +0.0 with key 0.
    i ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(i >> 63) >> 1);
    return i;
}

}  // namespace

MonotoneCurve::MonotoneCurve(std::span<const Knot> knots) {
    std::vector<Knot> pts;
    pts.reserve(knots.size());
    for (const auto& k : knots) {
        if (std::isfinite(k.first) && std::isfinite(k.second)) pts.push_back(k);
    }
    std::stable_sort(pts.begin(), pts.end(), [](const Knot& a, const Knot& b) {
        return total_order_key(a.first) < total_order_key(b.first);
    });
    for (const auto& p : pts) {
        // Compares with the last kept knot, not the previous input. With x at 0, 6e-10 and 1.2e-9
        // the second is dropped and the third stays. The remaining gaps are never zero, which the
        // slope division below needs.
        if (!xs_.empty() && std::fabs(p.first - xs_.back()) < 1e-9) continue;
        xs_.push_back(p.first);
        ys_.push_back(p.second);
    }
    if (xs_.size() < 2) {
        xs_ = {0.0, 1.0};
        ys_ = {0.0, 1.0};
    }
    const std::size_t n = xs_.size();
    std::vector<double> d(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) d[k] = (ys_[k + 1] - ys_[k]) / (xs_[k + 1] - xs_[k]);

    ms_.assign(n, 0.0);
    ms_[0] = d[0];
    ms_[n - 1] = d[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k) {
        // A sign change or a flat neighbour means a local extremum or plateau, and a zero tangent
        // there prevents overshoot.
        ms_[k] = (d[k - 1] * d[k] <= 0.0) ? 0.0 : (d[k - 1] + d[k]) / 2.0;
    }
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // A flat segment needs zero slope at both ends, and the division below would fail for d[k]
        // == 0.
        if (d[k] == 0.0) {
            ms_[k] = 0.0;
            ms_[k + 1] = 0.0;
            continue;
        }
        const double a = ms_[k] / d[k];
        const double b = ms_[k + 1] / d[k];
        const double s = a * a + b * b;
        // Scales the pair (a, b) back onto a circle of radius 3. For knots (0, 0), (0.1, 0.8), (1,
        // 1) the second segment has a = 18.5 and b = 1, so tau is about 0.162 and the middle
        // tangent falls from 4.11 to 0.666. Scaling only shrinks tangents, so the segment before
        // stays within its limit.
        if (s > 9.0) {
            const double tau = 3.0 / std::sqrt(s);
            ms_[k] = tau * a * d[k];
            ms_[k + 1] = tau * b * d[k];
        }
    }
}

double MonotoneCurve::eval(double x) const noexcept {
    if (std::isnan(x)) return x;
    const std::size_t n = xs_.size();
    if (x <= xs_[0]) return ys_[0];
    if (x >= xs_[n - 1]) return ys_[n - 1];
    // Last knot k with xs[k] <= x under the total order; here xs[0] < x < xs[n-1], so
    // 0 <= k <= n - 2.
    const std::int64_t key = total_order_key(x);
    std::size_t lo = 0, hi = n - 1;  // invariant: key(xs[lo]) <= key, key(xs[hi]) > key
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (total_order_key(xs_[mid]) <= key) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const std::size_t k = lo;
    if (xs_[k] == x) return ys_[k];
    const double h = xs_[k + 1] - xs_[k];
    const double t = (x - xs_[k]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2.0 * t3 - 3.0 * t2 + 1.0;
    const double h10 = t3 - 2.0 * t2 + t;
    const double h01 = 3.0 * t2 - 2.0 * t3;
    const double h11 = t3 - t2;
    // The tangents are slopes in x, so h converts them to slopes in t. At t = 0.5 the four weights
    // are 0.5, 0.125, 0.5 and -0.125.
    return h00 * ys_[k] + h * h10 * ms_[k] + h01 * ys_[k + 1] + h * h11 * ms_[k + 1];
}

Lut1 MonotoneCurve::to_lut(std::size_t n) const {
    Lut1 out;
    out.values.resize(n);
    // One entry is handled apart because i/(n - 1) would be 0/0.
    if (n == 1) {
        out.values[0] = static_cast<float>(eval(0.0));
        return out;
    }
    for (std::size_t i = 0; i < n; ++i) {
        out.values[i] = static_cast<float>(eval(static_cast<double>(i) / static_cast<double>(n - 1)));
    }
    return out;
}

Lut1 Lut1::compose(const Lut1& other) const {
    Lut1 out;
    out.values.resize(other.values.size());
    const std::size_t len = values.size();
    if (len == 0) {
        out.values = other.values;
        return out;
    }
    const float* s = values.data();
    const float last = static_cast<float>(len - 1);
    const std::size_t max_i = len >= 2 ? len - 2 : 0;
    for (std::size_t j = 0; j < other.values.size(); ++j) {
        float v = other.values[j];
        // Tested before the single-entry case, so NaN survives there too, and before the integer
        // cast, which is undefined for NaN.
        if (std::isnan(v)) {
            out.values[j] = v;
            continue;
        }
        if (len == 1) {
            out.values[j] = s[0];
            continue;
        }
        if (v < 0.0f) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        const float p = v * last;
        std::size_t i = static_cast<std::size_t>(p);
        // v = 1 lands on the last entry and would read past it as s[i + 1]. With 1024 entries p =
        // 1023, i drops to 1022 and the fraction becomes 1, which gives the last entry.
        if (i > max_i) i = max_i;
        const float fi = static_cast<float>(i);
        out.values[j] = s[i] + (p - fi) * (s[i + 1] - s[i]);
    }
    return out;
}

}  // namespace zorva::color
