// OkLab of linear Rec. 2020 in 32-bit floats, shared by the colour operations, the
// calibration matrix and the point-colour overlay.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "zorva/color/perceptual.h"

namespace zorva::pipeline::oklab {

using Vec3 = std::array<float, 3>;

// (m0·x + m1·y) + m2·z per row, each product and sum rounded on its own.
inline Vec3 mul(const std::array<float, 9>& m, const Vec3& v) noexcept {
    return {(m[0] * v[0] + m[1] * v[1]) + m[2] * v[2], (m[3] * v[0] + m[4] * v[1]) + m[5] * v[2],
            (m[6] * v[0] + m[7] * v[1]) + m[8] * v[2]};
}

// Real cube root with the sign kept, within one unit in the last place: the inverse cube root from a bit-level first guess and three division-free Newton steps (in
// double, which costs no more than float here), times x². Far cheaper per pixel than libm's
// cbrtf. Zero, subnormal, infinite and NaN inputs take the library routine.
inline float cbrt(float x) noexcept {
    const float ax = x < 0.0f ? -x : x;
    if (!(ax >= 1.17549435e-38f && ax <= 3.40282347e+38f)) return std::cbrt(x);
    double r = std::bit_cast<float>(0x54a2fa8cu - std::bit_cast<std::uint32_t>(ax) / 3u);
    const double third = static_cast<double>(ax) * (1.0 / 3.0);
    for (int i = 0; i < 3; ++i) r = r * ((4.0 / 3.0) - third * (r * r * r));
    const auto y = static_cast<float>(static_cast<double>(ax) * (r * r));
    return x < 0.0f ? -y : y;
}

// Linear Rec. 2020 -> OkLab (L, a, b).
inline Vec3 from_rgb(const Vec3& rgb) noexcept {
    const color::OkMats& k = color::mats();
    const Vec3 lms = mul(k.rgb_to_lms, rgb);
    return mul(k.lms_to_lab, {cbrt(lms[0]), cbrt(lms[1]), cbrt(lms[2])});
}

// OkLab -> linear Rec. 2020.
inline Vec3 to_rgb(const Vec3& lab) noexcept {
    const color::OkMats& k = color::mats();
    const Vec3 l = mul(k.lab_to_lms, lab);
    return mul(k.lms_to_rgb, {l[0] * l[0] * l[0], l[1] * l[1] * l[1], l[2] * l[2] * l[2]});
}

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float TWO_PI = 6.28318530717958647692f;

// The larger of a number and a bound; NaN gives the bound (as fmax does), without a call.
inline float max_of(float v, float bound) noexcept { return v > bound ? v : bound; }
inline float min_of(float v, float bound) noexcept { return v < bound ? v : bound; }

// The remainder of x by m taken in 0..m.
inline float rem_euclid(float x, float m) noexcept {
    const float r = std::fmod(x, m);
    return r < 0.0f ? r + m : r;
}

// An angle brought into -π..π.
inline float wrap(float a) noexcept { return rem_euclid(a + PI, TWO_PI) - PI; }

// t²(3 − 2t) with t = (x − e0)/(e1 − e0) clamped to 0..1.
inline float smoothstep(float e0, float e1, float x) noexcept {
    float t = (x - e0) / (e1 - e0);
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace zorva::pipeline::oklab
