// OkLab of linear Rec. 2020 in 32-bit floats, shared by the colour operations, the
// calibration matrix and the point-colour overlay. Written over lanes (lanes.h): one pixel
// or four at a time give the same bits.
#pragma once

#include <array>
#include <cmath>

#include "fastmath.h"
#include "zorva/color/perceptual.h"

namespace zorva::pipeline::oklab {

using Vec3 = std::array<float, 3>;

template <class V>
using Vec3Of = std::array<V, 3>;

// (m0·x + m1·y) + m2·z per row, each product and sum rounded on its own.
template <class V>
inline Vec3Of<V> mul(const std::array<float, 9>& m, const Vec3Of<V>& v) {
    using lanes::splat;
    return {(splat<V>(m[0]) * v[0] + splat<V>(m[1]) * v[1]) + splat<V>(m[2]) * v[2],
            (splat<V>(m[3]) * v[0] + splat<V>(m[4]) * v[1]) + splat<V>(m[5]) * v[2],
            (splat<V>(m[6]) * v[0] + splat<V>(m[7]) * v[1]) + splat<V>(m[8]) * v[2]};
}

// Linear Rec. 2020 -> OkLab (L, a, b), with the matrices given (a loop keeps a copy of its
// own, which no pixel store can change, so the compiler need not read them again).
template <class V>
inline Vec3Of<V> from_rgb(const Vec3Of<V>& rgb, const color::OkMats& k) {
    const Vec3Of<V> lms = mul(k.rgb_to_lms, rgb);
    return mul(k.lms_to_lab, Vec3Of<V>{lanes::cbrt(lms[0]), lanes::cbrt(lms[1]), lanes::cbrt(lms[2])});
}
template <class V>
inline Vec3Of<V> from_rgb(const Vec3Of<V>& rgb) {
    return from_rgb(rgb, color::mats());
}
inline Vec3 from_rgb(const Vec3& rgb) { return from_rgb<float>(rgb); }

// OkLab -> linear Rec. 2020.
template <class V>
inline Vec3Of<V> to_rgb(const Vec3Of<V>& lab, const color::OkMats& k) {
    const Vec3Of<V> l = mul(k.lab_to_lms, lab);
    return mul(k.lms_to_rgb, Vec3Of<V>{l[0] * l[0] * l[0], l[1] * l[1] * l[1], l[2] * l[2] * l[2]});
}
template <class V>
inline Vec3Of<V> to_rgb(const Vec3Of<V>& lab) {
    return to_rgb(lab, color::mats());
}
inline Vec3 to_rgb(const Vec3& lab) { return to_rgb<float>(lab); }

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float TWO_PI = 6.28318530717958647692f;

// The larger of a number and a bound; NaN gives the bound (as fmax does).
template <class V>
inline V max_of(V v, V bound) {
    return lanes::max_first(v, bound);
}
template <class V>
inline V min_of(V v, V bound) {
    return lanes::min_first(v, bound);
}

// The remainder of x by m taken in 0..m.
inline float rem_euclid(float x, float m) noexcept {
    const float r = std::fmod(x, m);
    return r < 0.0f ? r + m : r;
}

// An angle brought into -π..π.
inline float wrap(float a) noexcept { return rem_euclid(a + PI, TWO_PI) - PI; }

// t²(3 − 2t) with t = (x − e0)/(e1 − e0) held to 0..1 (NaN to 0).
template <class V>
inline V smoothstep(V e0, V e1, V x) {
    using lanes::splat;
    V t = (x - e0) / (e1 - e0);
    t = lanes::select(t > splat<V>(0.0f), lanes::select(t < splat<V>(1.0f), t, splat<V>(1.0f)), splat<V>(0.0f));
    return t * t * (splat<V>(3.0f) - splat<V>(2.0f) * t);
}
inline float smoothstep(float e0, float e1, float x) { return smoothstep<float>(e0, e1, x); }

}  // namespace zorva::pipeline::oklab
