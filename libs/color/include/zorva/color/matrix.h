// Colour matrices, RGB spaces and chromatic adaptation.
//
// Mat3 is a row-major 3x3 double matrix mapping column vectors; RgbSpace describes a
// linear RGB space by the CIE xy chromaticities of its primaries and white. Everything is a
// pure function of small values; nothing is cached.
#pragma once

#include <array>
#include <string_view>

namespace zorva::color {

// 3x3 matrix of 32-bit floats, row-major: the form pixel loops and GPU parameter blocks take.
struct Mat3f {
    std::array<float, 9> m{};

    // out_i = (m_i0*in_0 + m_i1*in_1) + m_i2*in_2 in 32-bit floats.
    std::array<float, 3> apply(const std::array<float, 3>& v) const noexcept {
        return {(m[0] * v[0] + m[1] * v[1]) + m[2] * v[2], (m[3] * v[0] + m[4] * v[1]) + m[5] * v[2],
                (m[6] * v[0] + m[7] * v[1]) + m[8] * v[2]};
    }
    friend bool operator==(const Mat3f&, const Mat3f&) = default;
};

struct Mat3 {
    std::array<double, 9> m{};  // row 0 first

    static constexpr Mat3 identity() noexcept { return Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
    static constexpr Mat3 diag(double a, double b, double c) noexcept { return Mat3{{a, 0, 0, 0, b, 0, 0, 0, c}}; }

    constexpr double at(int row, int col) const noexcept { return m[static_cast<std::size_t>(row * 3 + col)]; }

    // self * other: apply other first, then self. Each entry sums k = 0, 1, 2 left to right.
    Mat3 mul(const Mat3& other) const noexcept;
    // Each entry rounded to the nearest 32-bit float.
    Mat3f to_f32() const noexcept;
    // Widen to double, multiply in double, round each result to float.
    std::array<float, 3> apply_f32(const std::array<float, 3>& v) const noexcept;
    // Matrix times column vector in double.
    std::array<double, 3> apply(const std::array<double, 3>& v) const noexcept;
    // Determinant expanded along row 0.
    double det() const noexcept;
    // Inverse by the adjugate times 1/det; the identity when |det| < 1e-300.
    Mat3 inverse() const noexcept;

    friend bool operator==(const Mat3&, const Mat3&) = default;
};

// A CIE 1931 chromaticity.
struct Xy {
    double x = 0;
    double y = 0;
    // XYZ of this chromaticity with Y = 1: (x/y, 1, (1 - x - y)/y).
    std::array<double, 3> to_xyz() const noexcept { return {x / y, 1.0, (1.0 - x - y) / y}; }
    friend bool operator==(const Xy&, const Xy&) = default;
};

inline constexpr Xy D65{0.3127, 0.3290};
inline constexpr Xy D50{0.3457, 0.3585};

struct RgbSpace {
    std::string_view name;
    Xy red;
    Xy green;
    Xy blue;
    Xy white;

    // Linear RGB -> XYZ relative to the space's own white (Y of white = 1). Degenerate
    // primaries (|det| < 1e-300) give scale factors of 1 (the unscaled primaries matrix).
    Mat3 to_xyz() const noexcept;
    // XYZ -> linear RGB: the inverse of to_xyz (identity when singular).
    Mat3 from_xyz() const noexcept;
    // Row 1 (the Y row) of to_xyz: luminance weights of R, G, B.
    std::array<double, 3> luma() const noexcept;
    // Linear RGB of this space -> linear RGB of dst, adapting white points by Bradford:
    // dst.from_xyz() * bradford(white, dst.white) * to_xyz().
    Mat3 to_space(const RgbSpace& dst) const noexcept;
};

inline constexpr RgbSpace SRGB{"sRGB", {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};
inline constexpr RgbSpace DISPLAY_P3{"Display P3", {0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}, {0.3127, 0.3290}};
inline constexpr RgbSpace ADOBE_RGB{"Adobe RGB (1998) compatible", {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06},
                                    {0.3127, 0.3290}};
inline constexpr RgbSpace PROPHOTO_RGB{"ProPhoto RGB", {0.734699, 0.265301}, {0.159597, 0.840403},
                                       {0.036598, 0.000105}, {0.3457, 0.3585}};
inline constexpr RgbSpace REC2020{"Rec.2020", {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {0.3127, 0.3290}};

// The Bradford cone-response matrix and its double-precision inverse, as published.
inline constexpr Mat3 BRADFORD_M{{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296}};
inline constexpr Mat3 BRADFORD_M_INV{{0.9869929055, -0.1470542564, 0.1599626517, 0.4323052697, 0.5183602715,
                                      0.0492912282, -0.0085286646, 0.0400428217, 0.9684866958}};

// XYZ -> XYZ Bradford adaptation from colours seen under src to colours under dst.
// Exactly the identity when the two whites are equal.
Mat3 bradford(Xy src, Xy dst) noexcept;

}  // namespace zorva::color
