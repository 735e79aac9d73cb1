/*
 * Double-precision 3x3 matrix arithmetic in row-major order, and the colour space conversions
 * built on it. RgbSpace::to_xyz derives its matrix from the primaries and white; from_xyz inverts
 * it, luma reads its middle row, and to_space chains it with bradford. Products apply to column
 * vectors, so the rightmost factor acts first.
 */
#include "zorva/color/matrix.h"

#include <cmath>

namespace zorva::color {

Mat3 Mat3::mul(const Mat3& o) const noexcept {
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = at(i, 0) * o.at(0, j);
            s = s + at(i, 1) * o.at(1, j);
            s = s + at(i, 2) * o.at(2, j);
            r.m[static_cast<std::size_t>(i * 3 + j)] = s;
        }
    }
    return r;
}

Mat3f Mat3::to_f32() const noexcept {
    Mat3f r;
    for (std::size_t i = 0; i < 9; ++i) r.m[i] = static_cast<float>(m[i]);
    return r;
}

std::array<double, 3> Mat3::apply(const std::array<double, 3>& v) const noexcept {
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        double s = at(i, 0) * v[0];
        s = s + at(i, 1) * v[1];
        s = s + at(i, 2) * v[2];
        out[static_cast<std::size_t>(i)] = s;
    }
    return out;
}

// Computes in double and rounds only the three results, so no float rounding enters the sums.
std::array<float, 3> Mat3::apply_f32(const std::array<float, 3>& v) const noexcept {
    const auto d = apply({static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])});
    return {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
}

double Mat3::det() const noexcept {
    const auto& a = m;
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

Mat3 Mat3::inverse() const noexcept {
    // A singular matrix has no inverse and yields the identity, so the all-zero matrix inverts to
    // the identity too.
    const double d = det();
    // A NaN determinant is not below the limit: it falls through to a non-finite inverse.
    if (std::fabs(d) < 1e-300) return identity();
    const double inv = 1.0 / d;
    const auto& a = m;
    Mat3 r;
    // Entry (i, j) of the inverse is cofactor (j, i) times 1/det.
    r.m[0] = (a[4] * a[8] - a[5] * a[7]) * inv;
    r.m[1] = -(a[1] * a[8] - a[2] * a[7]) * inv;
    r.m[2] = (a[1] * a[5] - a[2] * a[4]) * inv;
    r.m[3] = -(a[3] * a[8] - a[5] * a[6]) * inv;
    r.m[4] = (a[0] * a[8] - a[2] * a[6]) * inv;
    r.m[5] = -(a[0] * a[5] - a[2] * a[3]) * inv;
    r.m[6] = (a[3] * a[7] - a[4] * a[6]) * inv;
    r.m[7] = -(a[0] * a[7] - a[1] * a[6]) * inv;
    r.m[8] = (a[0] * a[4] - a[1] * a[3]) * inv;
    return r;
}

// Each primary becomes a column scaled to Y = 1, for example (0.64, 0.33) gives X = 1.939 and Z =
// 0.0909. The column scales sr, sg and sb are then solved so that RGB (1, 1, 1) lands on the white
// with Y = 1.
Mat3 RgbSpace::to_xyz() const noexcept {
    const double xr = red.x / red.y, zr = (1.0 - red.x - red.y) / red.y;
    const double xg = green.x / green.y, zg = (1.0 - green.x - green.y) / green.y;
    const double xb = blue.x / blue.y, zb = (1.0 - blue.x - blue.y) / blue.y;
    const double xw = white.x / white.y, zw = (1.0 - white.x - white.y) / white.y;

    // P has columns (X_i, 1, Z_i).
    const double det = xr * (zb - zg) - xg * (zb - zr) + xb * (zg - zr);
    double sr = 1.0, sg = 1.0, sb = 1.0;
    // Linearly dependent primaries keep scales of 1. The negated test sends a NaN determinant into
    // the division, so NaN spreads instead of passing for a valid matrix.
    if (!(std::fabs(det) < 1e-300)) {
        // (S_r, S_g, S_b) = adj(P) * (X_w, 1, Z_w) / det.
        sr = ((zb - zg) * xw - (xg * zb - xb * zg) * 1.0 + (xg - xb) * zw) / det;
        sg = (-(zb - zr) * xw + (xr * zb - xb * zr) * 1.0 - (xr - xb) * zw) / det;
        sb = ((zg - zr) * xw - (xr * zg - xg * zr) * 1.0 + (xr - xg) * zw) / det;
    }
    // The Y row is just the scales, because each unscaled column has Y = 1; luma relies on this.
    return Mat3{{sr * xr, sg * xg, sb * xb, sr, sg, sb, sr * zr, sg * zg, sb * zb}};
}

Mat3 RgbSpace::from_xyz() const noexcept { return to_xyz().inverse(); }

std::array<double, 3> RgbSpace::luma() const noexcept {
    const Mat3 t = to_xyz();
    return {t.m[3], t.m[4], t.m[5]};
}

Mat3 RgbSpace::to_space(const RgbSpace& dst) const noexcept {
    return dst.from_xyz().mul(bradford(white, dst.white)).mul(to_xyz());
}

Mat3 bradford(Xy src, Xy dst) noexcept {
    // Equal whites return the exact identity, which the product with the rounded inverse below
    // would only approach.
    if (src.x == dst.x && src.y == dst.y) return Mat3::identity();
    const auto cs = BRADFORD_M.apply(src.to_xyz());
    const auto cd = BRADFORD_M.apply(dst.to_xyz());
    // Scales each cone response by destination over source, so the source white maps to the
    // destination white.
    const Mat3 d = Mat3::diag(cd[0] / cs[0], cd[1] / cs[1], cd[2] / cs[2]);
    return BRADFORD_M_INV.mul(d).mul(BRADFORD_M);
}

}  // namespace zorva::color
