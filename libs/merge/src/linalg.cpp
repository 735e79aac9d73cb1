/*
 * Solves small dense linear systems, finds the eigenvectors of symmetric matrices and turns a
 * near-rotation into a proper rotation, all in double precision. The solver and the eigenvalue
 * routine work on row-major copies, so the caller's data stays intact. The 3 × 3 determinant and
 * cofactors serve the orthonormalisation, which builds an inverse transpose from them. One tiny
 * threshold decides throughout when a pivot, an off-diagonal entry or a determinant counts as
 * zero. A failed solve returns no value, whereas a degenerate 3 × 3 matrix becomes the identity.
 */
#include "zorva/merge/linalg.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "zorva/merge/order.h"

namespace zorva::merge::linalg {
namespace {

constexpr double TINY = 1e-300;

double det3(const Mat3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Entry (i, j) is (-1)^(i+j) times the minor of (i, j): the inverse's transpose times det.
Mat3 cofactors(const Mat3& m) {
    Mat3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // For (0, 1) the rows are 1, 2 and the columns 2, 0, giving m[1][2]·m[2][0] -
            // m[1][0]·m[2][2], which is the minor already negated.
            const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
            // The cyclic order of the remaining rows and columns carries the sign.
            c[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    return c;
}

constexpr Mat3 IDENTITY{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

}  // namespace

// Gaussian elimination with partial pivoting, then back substitution; a and b are by-value
// workspace. For rows (0, 1), (2, 0) and b = (3, 4), the rows swap and x = (2, 3). Wrong sizes, a
// vanishing pivot or a non-finite result give no value.
std::optional<std::vector<double>> solve(std::vector<double> a, std::vector<double> b, std::size_t n) {
    if (a.size() != n * n || b.size() != n) return std::nullopt;
    auto at = [&a, n](std::size_t i, std::size_t j) -> double& { return a[i * n + j]; };
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t p = i;
        // The comparison is >=, so among equally large candidates the lowest row wins. Changing it
        // to > alters the rounding of results.
        for (std::size_t r = i + 1; r < n; ++r)
            if (std::fabs(at(r, i)) >= std::fabs(at(p, i))) p = r;
        const double pivot = at(p, i);
        if (!std::isfinite(pivot) || std::fabs(pivot) < TINY) return std::nullopt;
        if (p != i) {
            std::swap_ranges(a.begin() + static_cast<std::ptrdiff_t>(i * n),
                             a.begin() + static_cast<std::ptrdiff_t>((i + 1) * n),
                             a.begin() + static_cast<std::ptrdiff_t>(p * n));
            std::swap(b[i], b[p]);
        }
        for (std::size_t j = i + 1; j < n; ++j) {
            const double f = at(j, i) / at(i, i);
            if (f == 0) continue;
            // Row i must already be in its final place, since it is subtracted from the rows below
            // here and read again during back substitution.
            for (std::size_t k = i; k < n; ++k) at(j, k) -= f * at(i, k);
            b[j] -= f * b[i];
        }
    }
    std::vector<double> x(n, 0.0);
    // The test precedes the decrement, so the unsigned index runs from n - 1 to 0 without
    // wrapping.
    for (std::size_t i = n; i-- > 0;) {
        double sum = 0;
        for (std::size_t k = i + 1; k < n; ++k) sum += at(i, k) * x[k];
        x[i] = (b[i] - sum) / at(i, i);
    }
    // Finite pivots do not rule out overflow during substitution.
    for (const double v : x)
        if (!std::isfinite(v)) return std::nullopt;
    return x;
}

// Cyclic Jacobi rotations: W tends to a diagonal of eigenvalues while V collects the rotations.
// The input must be symmetric; entries absent from a short span count as 0. Results are sorted by
// ascending eigenvalue, vectors[i] belonging to values[i].
Eigen sym_eigen(std::span<const double> a, std::size_t n) {
    std::vector<double> w(n * n, 0.0), v(n * n, 0.0);
    std::copy_n(a.begin(), std::min(a.size(), n * n), w.begin());
    for (std::size_t i = 0; i < n; ++i) v[i * n + i] = 1;
    auto W = [&w, n](std::size_t i, std::size_t j) -> double& { return w[i * n + j]; };
    auto V = [&v, n](std::size_t i, std::size_t j) -> double& { return v[i * n + j]; };

    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0, diag = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) (i == j ? diag : off) += W(i, j) * W(i, j);
        // Both sums hold squares, so 1e-24 means a relative size of 1e-12. A zero matrix stops at
        // once.
        if (off <= 1e-24 * std::max(diag, TINY)) break;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) {
                if (std::fabs(W(p, q)) < TINY) continue;
                const double theta = (W(q, q) - W(p, p)) / (2 * W(p, q));
                // The smaller root keeps the rotation within 45 degrees. Zero is handled apart
                // because copysign would turn a negative zero into -1. For rows (2, 1), (1, 2),
                // theta is 0, t is 1, and the diagonal becomes 1 and 3.
                const double t = theta == 0 ? 1.0
                                            : std::copysign(1.0, theta) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (std::size_t k = 0; k < n; ++k) {
                    const double kp = W(k, p), kq = W(k, q);
                    W(k, p) = c * kp - s * kq;
                    W(k, q) = s * kp + c * kq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double pk = W(p, k), qk = W(q, k);
                    W(p, k) = c * pk - s * qk;
                    W(q, k) = s * pk + c * qk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double kp = V(k, p), kq = V(k, q);
                    V(k, p) = c * kp - s * kq;
                    V(k, q) = s * kp + c * kq;
                }
            }
    }

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Equal eigenvalues keep their index order, so the output order is reproducible.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return total_less(W(x, x), W(y, y)); });
    Eigen out;
    out.values.reserve(n);
    out.vectors.reserve(n);
    for (const std::size_t i : order) {
        out.values.push_back(W(i, i));
        std::vector<double> column(n);
        for (std::size_t k = 0; k < n; ++k) column[k] = V(k, i);
        out.vectors.push_back(std::move(column));
    }
    return out;
}

// Newton iteration for the orthogonal polar factor: r is averaged with its inverse transpose,
// cofactors over determinant. Twice the identity goes to (2 + 0.5) / 2 = 1.25, then 1.025, towards
// 1.
Mat3 orthonormalize(Mat3 r) {
    for (int iteration = 0; iteration < 20; ++iteration) {
        const double d = det3(r);
        if (!std::isfinite(d) || std::fabs(d) < TINY) return IDENTITY;
        const Mat3 c = cofactors(r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] = (r[i][j] + c[i][j] / d) / 2;
    }
    // The iteration preserves the determinant's sign, so a reflection must be made a rotation by
    // negating its third column.
    if (det3(r) < 0)
        for (auto& row : r) row[2] = -row[2];
    return r;
}

Mat3 transpose3(const Mat3& m) {
    Mat3 t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
    return t;
}

Vec3 apply3(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return out;
}

}  // namespace zorva::merge::linalg
