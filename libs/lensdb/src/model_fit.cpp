// Least-squares fits over 65 radii by the normal equations, solved by Gauss–Jordan
// elimination with partial pivoting.

#include <cmath>
#include <utility>

#include "zorva/lensdb/model.h"

namespace zorva::lensdb::model {

namespace {

// The interval count, so loops running to i <= SAMPLES visit 65 radii with both ends included.
constexpr int SAMPLES = 64;  // ρ = i/64 for i = 0…64
// Compared with the absolute pivot, since the equations are not scaled first; a smaller one counts
// as a singular system.
constexpr double MIN_PIVOT = 1e-14;

template <std::size_t N>
using Row = std::array<double, N + 1>;  // one equation, its right-hand side last

// Adds one sample to the normal equations of basis `b` and target `y`.
template <std::size_t N>
void accumulate(std::array<Row<N>, N>& m, const std::array<double, N>& b, double y) {
    // Adds the products of the basis with itself and with y to running sums, so `m` must start
    // zeroed.
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = 0; j < N; ++j) m[i][j] += b[i] * b[j];
        m[i][N] += b[i] * y;
    }
}

template <std::size_t N>
std::optional<std::array<double, N>> solve(std::array<Row<N>, N> m) {
    // After step k, column k is 1 in row k and 0 elsewhere. When the loop ends, the last column
    // therefore holds the solution, with no back substitution.
    for (std::size_t k = 0; k < N; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < N; ++i)
            if (std::abs(m[i][k]) >= std::abs(m[p][k])) p = i;  // the later row wins ties
        const double pivot = m[p][k];
        // A NaN pivot would pass the size test alone, because comparisons with NaN are false.
        if (!std::isfinite(pivot) || std::abs(pivot) < MIN_PIVOT) return std::nullopt;
        std::swap(m[k], m[p]);
        for (double& v : m[k]) v /= pivot;
        for (std::size_t i = 0; i < N; ++i) {
            if (i == k) continue;
            // Copied first, because the inner loop sets m[i][k] itself to zero at j = k.
            const double factor = m[i][k];
            for (std::size_t j = 0; j <= N; ++j) m[i][j] -= factor * m[k][j];
        }
    }
    std::array<double, N> x{};
    for (std::size_t i = 0; i < N; ++i) {
        x[i] = m[i][N];
        if (!std::isfinite(x[i])) return std::nullopt;
    }
    return x;
}

double rho(int i) { return i / double(SAMPLES); }

// ρ·(c0 + c1ρ² + c2ρ⁴ + c3ρ⁶)
double odd_poly(const std::array<double, 4>& c, double r) {
    const double r2 = r * r;
    return r * (c[0] + r2 * (c[1] + r2 * (c[2] + r2 * c[3])));
}

// 1 + k1t + … + k5t⁵
double gain_poly(const std::array<double, 5>& k, double t) {
    return 1.0 + t * (k[0] + t * (k[1] + t * (k[2] + t * (k[3] + t * k[4]))));
}

// The floor of 0.05 limits the gain to 20. A NaN attenuation passes through std::max unchanged, so
// the fit sees it and refuses.
double gain_target(std::optional<double> attenuation) {
    return attenuation ? 1.0 / std::max(*attenuation, 0.05) : 1.0;
}

}  // namespace

// Fits r·f(r) with odd powers of r, so the coefficients are those of f in even powers. The result
// is refused unless the fitted radius rises strictly from sample to sample.
std::optional<Fit<4>> fit_even4(const std::function<double(double)>& f) {
    std::array<Row<4>, 4> m{};
    for (int i = 0; i <= SAMPLES; ++i) {
        const double r = rho(i), r2 = r * r;
        accumulate<4>(m, {r, r * r2, r * r2 * r2, r * r2 * r2 * r2}, r * f(r));
    }
    const auto c = solve<4>(m);
    if (!c) return std::nullopt;
    double residual = 0, previous = 0;
    for (int i = 0; i <= SAMPLES; ++i) {
        const double r = rho(i);
        const double fitted = odd_poly(*c, r);
        const double error = std::abs(fitted - r * f(r));
        // The fitted value at i = 0 is 0 and has no predecessor. From i = 1 on, an equal or
        // smaller value means two radii would map to the same place.
        if (!std::isfinite(error) || (i > 0 && !(fitted > previous))) return std::nullopt;
        residual = std::max(residual, error);
        previous = fitted;
    }
    return Fit<4>{*c, residual};
}

std::optional<Fit<5>> fit_gain5(const std::function<std::optional<double>(double)>& f) {
    std::array<Row<5>, 5> m{};
    for (int i = 0; i <= SAMPLES; ++i) {
        const double r = rho(i), t = r * r;
        // The constant term is fixed at 1, so only the gain's excess over 1 is fitted.
        accumulate<5>(m, {t, t * t, t * t * t, t * t * t * t, t * t * t * t * t}, gain_target(f(r)) - 1.0);
    }
    const auto k = solve<5>(m);
    if (!k) return std::nullopt;
    double residual = 0;
    for (int i = 0; i <= SAMPLES; ++i) {
        const double r = rho(i);
        const double target = gain_target(f(r));
        // Relative to the target, unlike the absolute residual of fit_even4.
        const double error = std::abs(gain_poly(*k, r * r) - target) / std::max(target, 1e-9);
        if (!std::isfinite(error)) return std::nullopt;
        residual = std::max(residual, error);
    }
    return Fit<5>{*k, residual};
}

}  // namespace zorva::lensdb::model
