// Cube root, arctangent, exponentials and base-2 logarithm for the per-pixel work, written once over
// lanes (one float, or four) so that every lane width gives the same bits.
#pragma once

#include "lanes.h"

namespace zorva::pipeline::lanes {

// Real cube root with the sign kept, within one unit in the last place: the inverse cube
// root from a bit-level guess refined by two division-free Newton steps, times x, then one
// Newton step on the root itself. Zero, infinities and NaN come back unchanged;
// subnormal inputs are scaled into range first.
template <class V>
inline V cbrt(V x) {
    const V ax = abs(x);
    const auto tiny = ax < splat<V>(1.17549435e-38f);
    const V xs = select(tiny, ax * splat<V>(16777216.0f), ax);
    const Int<V> guess = 0x54a2fa8c - to_int(to_float<V>(bits(xs)) * splat<V>(1.0f / 3.0f));
    V r = from_bits<V>(guess);
    const V third = xs * splat<V>(1.0f / 3.0f);
    // The guess is within 3.5%; two steps bring that to 7e-6, and the step on the root
    // squares what is left.
    for (int i = 0; i < 2; ++i) r = r * (splat<V>(4.0f / 3.0f) - third * (r * r * r));
    // r ≈ 1/y, so r²/3 stands in for 1/(3y²) in the last Newton step: no division, and the
    // same error (under one unit in the last place).
    const V r2 = r * r;
    V y = xs * r2;
    y = y - (y * y * y - xs) * (r2 * splat<V>(1.0f / 3.0f));
    y = select(tiny, y * splat<V>(1.0f / 256.0f), y);
    // Finite and non-zero: 0 < bits < those of infinity, as one unsigned comparison (one
    // select: two masks joined by & go lane by lane on AVX-512).
    y = select(ubits(ax) - 1u < 0x7f7fffffu, y, ax);
    return copysign(y, x);
}

// atan2(y, x) in -π..π from a rational range reduction and a degree-9 odd polynomial,
// within about 1e-7 radians; atan2(0, 0) is 0.
template <class V>
inline V atan2(V y, V x) {
    const V ay = abs(y), ax = abs(x);
    const auto big = ay > splat<V>(2.414213562373095f) * ax;
    const auto mid = ay > splat<V>(0.4142135623730950f) * ax;
    const V num = select(big, -ax, select(mid, ay - ax, ay));
    const V den = select(big, ay, select(mid, ay + ax, ax));
    const V t = num / den;
    const V base = select(big, splat<V>(1.57079632679489662f), select(mid, splat<V>(0.78539816339744831f), splat<V>(0.0f)));
    const V z = t * t;
    const V p = (((splat<V>(8.05374449538e-2f) * z - splat<V>(1.38776856032e-1f)) * z + splat<V>(1.99777106478e-1f)) * z -
                 splat<V>(3.33329491539e-1f)) * z * t + t;
    V a = base + p;
    a = select(x < splat<V>(0.0f), splat<V>(3.14159265358979324f) - a, a);
    a = select(den == splat<V>(0.0f), splat<V>(0.0f), a);
    return copysign(a, y);
}

// e^x for x <= 0 (down to e^-87, below which it stays there), within about two units in the
// last place.
template <class V>
inline V exp_neg(V x) {
    x = select(x < splat<V>(-87.0f), splat<V>(-87.0f), x);
    const V fx = x * splat<V>(1.44269504088896341f) + splat<V>(0.5f);
    V n = to_float<V>(to_int(fx));
    n = select(n > fx, n - splat<V>(1.0f), n);
    const V r = x - n * splat<V>(0.693359375f) - n * splat<V>(-2.12194440e-4f);
    const V z = r * r;
    const V p = (((((splat<V>(1.9875691500e-4f) * r + splat<V>(1.3981999507e-3f)) * r + splat<V>(8.3334519073e-3f)) * r +
                   splat<V>(4.1665795894e-2f)) * r + splat<V>(1.6666665459e-1f)) * r + splat<V>(5.0000001201e-1f)) * z +
                r + splat<V>(1.0f);
    return p * from_bits<V>((to_int(n) + 127) << 23);
}

// 2^x within about two units in the last place: 2^round(x) times a degree-6 polynomial on
// the rest (|r| <= ½). x is held to -126..128, so the smallest result is 2^-126 and the
// largest +∞; a NaN stays NaN. 2^0 is exactly 1.
template <class V>
inline V exp2(V x) {
    const V c = select(x < splat<V>(-126.0f), splat<V>(-126.0f), select(x > splat<V>(128.0f), splat<V>(128.0f), x));
    // Round to nearest by the 1.5·2^23 trick: exact for |c| < 2^22.
    const V n = (c + splat<V>(12582912.0f)) - splat<V>(12582912.0f);
    const V r = c - n;
    const V p = r * (((((splat<V>(1.535336188319500e-4f) * r + splat<V>(1.339887440266574e-3f)) * r +
                        splat<V>(9.618437357674640e-3f)) * r + splat<V>(5.550332471162809e-2f)) * r +
                      splat<V>(2.402264791363012e-1f)) * r + splat<V>(6.931472028550421e-1f)) +
                splat<V>(1.0f);
    // 2^n in two halves, so that n = 128 (∞ after the product) and n = -126 stay in range.
    const Int<V> ni = to_int(n);
    const Int<V> half = ni >> 1;
    const V result = p * from_bits<V>((half + 127) << 23) * from_bits<V>((ni - half + 127) << 23);
    return select(x == x, result, x);
}

// log2 of a positive normal number (or +∞, which stays +∞): the exponent, plus an odd
// series in t = (m − 1)/(m + 1) for the mantissa m moved into [√½, √2) by borrowing one from
// the exponent. Within a few units in the last place.
template <class V>
inline V log2(V x) {
    const Int<V> b = bits(x);
    const Int<V> shifted = b - 0x3f3504f3;  // the bits of √½
    const Int<V> e = shifted >> 23;
    const V m = from_bits<V>((shifted & 0x007fffff) + 0x3f3504f3);
    const V t = (m - splat<V>(1.0f)) / (m + splat<V>(1.0f));
    const V t2 = t * t;
    // 2/ln 2 · (t + t³/3 + t⁵/5 + t⁷/7 + t⁹/9)
    const V series =
        t * (splat<V>(2.88539008f) +
             t2 * (splat<V>(0.961796694f) +
                   t2 * (splat<V>(0.577078016f) + t2 * (splat<V>(0.412198583f) + t2 * splat<V>(0.320598898f)))));
    return select(b >= 0x7f800000, x, to_float<V>(e) + series);
}

}  // namespace zorva::pipeline::lanes
