// The colour side of JPEG XL tiles: which transform a stream's samples need.
#include <cmath>
#include <string>

#include "zorva/raw/jxl.h"

namespace zorva::raw::jxl {
namespace {

// XYZ of the white point, scaled to Y = 1.
constexpr std::array<double, 3> kD65{0.9504559270516716, 1.0, 1.0890577507598784};
// Chromaticities as x, y pairs in the order red, green, blue, as rgb_to_xyz reads them.
constexpr std::array<double, 6> kSrgb{0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
constexpr std::array<double, 6> kRec2100{0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
constexpr std::array<double, 6> kP3{0.680, 0.320, 0.265, 0.690, 0.150, 0.060};

RawError lossy(const char* reason) { return RawError::unsupported(std::string("lossy JPEG XL tile with ") + reason); }

}  // namespace

RawError corrupt(std::string_view decoder_message) {
    return RawError::corrupt("JPEG XL tile: " + std::string(decoder_message));
}

// Row-major product a * b: applied to a column vector, b acts first.
Mat3 mul(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

// Adjugate over determinant. A zero determinant raises no error but gives infinities or NaNs,
// which output_for looks for in its final matrix.
Mat3 inverse(const Mat3& m) {
    const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    return {c00 / det,
            (m[2] * m[7] - m[1] * m[8]) / det,
            (m[1] * m[5] - m[2] * m[4]) / det,
            c01 / det,
            (m[0] * m[8] - m[2] * m[6]) / det,
            (m[2] * m[3] - m[0] * m[5]) / det,
            c02 / det,
            (m[1] * m[6] - m[0] * m[7]) / det,
            (m[0] * m[4] - m[1] * m[3]) / det};
}

Mat3 rgb_to_xyz(const std::array<double, 6>& p) {
    // Columns: each primary's (x/y, 1, (1 - x - y)/y), scaled so that they add up to white.
    Mat3 prim{};
    for (int c = 0; c < 3; ++c) {
        const double x = p[2 * c], y = p[2 * c + 1];
        prim[c] = x / y;
        prim[3 + c] = 1.0;
        prim[6 + c] = (1.0 - x - y) / y;
    }
    // Solves prim * s = white for the three column scales. For sRGB red the unscaled column is
    // (0.64 / 0.33, 1, 0.03 / 0.33), about (1.939, 1, 0.091).
    const Mat3 inv = inverse(prim);
    std::array<double, 3> s{};
    for (int i = 0; i < 3; ++i) s[i] = inv[i * 3] * kD65[0] + inv[i * 3 + 1] * kD65[1] + inv[i * 3 + 2] * kD65[2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) prim[r * 3 + c] *= s[c];
    return prim;
}

std::expected<Output, RawError> output_for(bool xyb, const Encoding& e, std::size_t colour_planes,
                                           float intensity_target) {
    // Samples kept in their original profile need no conversion, so the restrictions below do not
    // apply to them.
    if (!xyb) return Output{};
    if (colour_planes != 3) return std::unexpected(lossy("a single colour plane"));
    if (e.icc) return std::unexpected(lossy("an ICC profile instead of a colour encoding"));
    if (e.space != Encoding::Space::Rgb || !e.linear) return std::unexpected(lossy("a declared encoding that is not linear RGB"));
    if (!e.d65) return std::unexpected(lossy("a white point other than D65"));
    if (intensity_target > 255.0f) return std::unexpected(lossy("an intensity target above 255 nits"));

    std::array<double, 6> declared{};
    switch (e.primaries) {
        // The decoder's linear sRGB output already has these primaries, so it only has to be asked
        // for, not multiplied.
        case Encoding::Primaries::Srgb: return Output{Output::Kind::Identity, {}};
        case Encoding::Primaries::Rec2100: declared = kRec2100; break;
        case Encoding::Primaries::P3: declared = kP3; break;
        case Encoding::Primaries::Custom:
            for (int i = 0; i < 6; ++i) {
                // Custom primaries are integers in millionths, as encoding_of stores them: 640000
                // becomes 0.64.
                const float v = static_cast<float>(e.custom[i]) / 1'000'000.0f;
                declared[i] = v;
            }
            // Indices 1, 3 and 5 are the y values, by which rgb_to_xyz divides.
            if (!(declared[1] > 0) || !(declared[3] > 0) || !(declared[5] > 0))
                return std::unexpected(lossy("invalid primaries"));
            break;
    }
    // Reads right to left: linear sRGB to XYZ, then XYZ to the declared primaries.
    const Mat3 m = mul(inverse(rgb_to_xyz(declared)), rgb_to_xyz(kSrgb));
    Output out{Output::Kind::Matrix, {}};
    for (int i = 0; i < 9; ++i) {
        // Three primaries on one line pass the y test above but have no inverse, and show up here
        // as non-finite entries.
        if (!std::isfinite(m[i])) return std::unexpected(lossy("degenerate primaries"));
        out.matrix[i] = static_cast<float>(m[i]);
    }
    return out;
}

}  // namespace zorva::raw::jxl
