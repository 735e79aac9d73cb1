/*
 * Solves for, combines, applies and inverts 3x3 projective maps. from_quads fixes h8 at 1 and
 * solves for the other eight entries, whereas mul and inverse leave the scale as it falls out;
 * apply divides by w, so a common factor does not change where a point lands.
 */
#include "zorva/geom/homography.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace zorva::geom::homography {

namespace {

// |v| as its bit pattern: ordered like the magnitudes, with NaN above every number.
std::uint64_t magnitude_bits(double v) { return std::bit_cast<std::uint64_t>(std::abs(v)); }

}  // namespace

std::optional<Homography> Homography::from_quads(const std::array<Point, 4>& src, const std::array<Point, 4>& dst) {
    for (std::size_t i = 0; i < 4; ++i)
        if (!std::isfinite(src[i].x) || !std::isfinite(src[i].y) || !std::isfinite(dst[i].x) ||
            !std::isfinite(dst[i].y))
            return std::nullopt;

    // Eight equations in h0..h7; the ninth column is the right-hand side.
    double A[8][9];
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = src[i].x, y = src[i].y, u = dst[i].x, v = dst[i].y;
        // Multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its denominator and moving the
        // h6 and h7 terms to the left gives this row; r1 does the same for v.
        const double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy(std::begin(r0), std::end(r0), A[2 * i]);
        std::copy(std::begin(r1), std::end(r1), A[2 * i + 1]);
    }

    // Gauss-Jordan with partial pivoting; on equal magnitudes the last row wins.
    for (std::size_t k = 0; k < 8; ++k) {
        std::size_t p = k;
        // The negated comparison lets a later row win a tie. A NaN ranks highest, so it is picked
        // as the pivot and rejected by the finite test below instead of spreading through the
        // solution.
        for (std::size_t r = k + 1; r < 8; ++r)
            if (!(magnitude_bits(A[p][k]) > magnitude_bits(A[r][k]))) p = r;
        if (!std::isfinite(A[p][k]) || std::abs(A[p][k]) < 1e-12) return std::nullopt;
        if (p != k)
            for (std::size_t c = 0; c < 9; ++c) std::swap(A[k][c], A[p][c]);
        for (std::size_t r = 0; r < 8; ++r) {
            if (r == k) continue;
            const double f = A[r][k] / A[k][k];
            // Columns left of k are finished and skipped, which leaves earlier pivots in place for
            // the final division.
            for (std::size_t c = k; c < 9; ++c) A[r][c] = A[r][c] - f * A[k][c];
        }
    }

    Homography h;
    for (std::size_t i = 0; i < 8; ++i) {
        // Pivot rows were not scaled to 1, so each unknown is its right-hand side over its own
        // diagonal entry.
        h.m[i] = A[i][8] / A[i][i];
        if (!std::isfinite(h.m[i])) return std::nullopt;
    }
    h.m[8] = 1;
    return h;
}

Homography Homography::mul(const Homography& o) const {
    Homography r;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            r.m[3 * i + j] = m[3 * i] * o.m[j] + m[3 * i + 1] * o.m[3 + j] + m[3 * i + 2] * o.m[6 + j];
    return r;
}

Point Homography::apply(double x, double y) const {
    double w = m[8] + (x * m[6] + y * m[7]);
    // The sign is not kept; a NaN stays NaN.
    if (std::abs(w) < 1e-300) w = 1e-300;
    return {(m[2] + (x * m[0] + y * m[1])) / w, (m[5] + (x * m[3] + y * m[4])) / w};
}

std::optional<Homography> Homography::inverse() const {
    const auto& h = m;
    // Cofactors of the first row; their products with that row sum to the determinant.
    const double c0 = h[4] * h[8] - h[5] * h[7];
    const double c1 = h[5] * h[6] - h[3] * h[8];
    const double c2 = h[3] * h[7] - h[4] * h[6];
    const double det = h[0] * c0 + h[1] * c1 + h[2] * c2;
    if (!std::isfinite(det) || std::abs(det) < 1e-300) return std::nullopt;
    const double r = 1.0 / det;
    Homography inv{{(h[4] * h[8] - h[5] * h[7]) * r, (h[7] * h[2] - h[8] * h[1]) * r, (h[5] * h[1] - h[4] * h[2]) * r,
                    (h[5] * h[6] - h[8] * h[3]) * r, (h[8] * h[0] - h[6] * h[2]) * r, (h[3] * h[2] - h[5] * h[0]) * r,
                    (h[7] * h[3] - h[4] * h[6]) * r, (h[6] * h[1] - h[7] * h[0]) * r, (h[4] * h[0] - h[3] * h[1]) * r}};
    // Scaling by a very large r can overflow even when the determinant passed its test.
    for (double v : inv.m)
        if (!std::isfinite(v)) return std::nullopt;
    return inv;
}

}  // namespace zorva::geom::homography
