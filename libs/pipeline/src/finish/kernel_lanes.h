#pragma once
// The finish kernel written once over lanes, for the files that build its rows: the 4-lane
// rows and the one-pixel forms with the rest of the library (kernel.cpp), the 8- and 16-lane
// rows in files built for AVX2 and AVX-512 as a whole (kernel_avx2.cpp, kernel_avx512.cpp).
// Built inside a function marked for those instructions instead, the helpers' comparisons and
// blends are first optimised for plain x86-64 and reach the wide rows as scalar code, lane by
// lane. Everything here has internal linkage, so each file keeps its own copies; the wide files
// inline all of it into their one row function (nothing of theirs is shared with other code).
// The steps over blocks and the rows themselves are in kernel_rows.h.

#include "finish/kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <bit>
#include <span>
#include <stdexcept>

#include "fastmath.h"
#include "local/log_lum_of.h"
#include "oklab.h"
#include "zorva/geom/affine.h"
#include "zorva/pipeline/masks/shapes.h"

namespace zorva::pipeline::finish::detail {

// The display bytes of linear light (built once, in kernel.cpp).
const Bytes8& bytes8();

// Output row y over 16 and 8 lanes (the AVX-512 and AVX2 files; x86-64 only).
void row16(const Kernel& k, std::size_t y, void* out, RowKind kind);
void row8(const Kernel& k, std::size_t y, void* out, RowKind kind);

namespace {

using lanes::any;
using lanes::select;
using lanes::splat;
using masks::sstep;
using oklab::max_of;
using oklab::min_of;
using oklab::smoothstep;

template <class V>
using V3 = std::array<V, 3>;
template <class V>
using Mask = decltype(V{} < V{});
template <class V>
constexpr int W = lanes::width<V>;

// The maths the kernel takes from its own lanes, and the C library's for the reference.
struct LaneMath {
    template <class V>
    static V log2(V x) {
        return lanes::log2(x);
    }
    template <class V>
    static V exp2(V x) {
        return lanes::exp2(x);
    }
    template <class V>
    static V exp_neg(V x) {
        return lanes::exp_neg(x);
    }
};
struct LibMath {
    static float log2(float x) { return std::log2(x); }
    static float exp2(float x) { return std::exp2(x); }
    static float exp_neg(float x) { return std::exp(x); }
};

template <class V>
V load(const float* p) {
    if constexpr (lanes::is_scalar<V>) {
        return *p;
    } else {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}
template <class V>
V3<V> load_rgb(const raster::Rgb* p) {
    if constexpr (lanes::is_scalar<V>) {
        return {p->r, p->g, p->b};
    } else {
        V3<V> c;
        lanes::load3(&p->r, c[0], c[1], c[2]);
        return c;
    }
}

template <class V>
float lane(const V& v, int l) {
    if constexpr (lanes::is_scalar<V>) {
        return v;
    } else {
        return v[l];
    }
}
template <class V>
void set_lane(V& v, int l, float x) {
    if constexpr (lanes::is_scalar<V>) {
        v = x;
    } else {
        v[l] = x;
    }
}
template <class M>
bool lane_on(const M& m, int l) {
    if constexpr (std::is_same_v<M, bool>) {
        return m;
    } else {
        return m[l] != 0;
    }
}
template <class V>
Vec3 lane3(const V3<V>& c, int l) {
    return {lane(c[0], l), lane(c[1], l), lane(c[2], l)};
}
template <class V>
void set_lane3(V3<V>& c, int l, const Vec3& v) {
    for (int ch = 0; ch < 3; ++ch) set_lane(c[ch], l, v[ch]);
}

template <class V>
V clampv(V v, float lo, float hi) {
    return min_std(max_std(v, splat<V>(lo)), splat<V>(hi));
}
template <class V>
V lum(const V3<V>& c) {
    return splat<V>(0.2627f) * c[0] + splat<V>(0.678f) * c[1] + splat<V>(0.0593f) * c[2];
}
template <class V>
V3<V> scaled(const V3<V>& c, V k) {
    return {c[0] * k, c[1] * k, c[2] * k};
}
template <class V>
V3<V> pick(Mask<V> on, const V3<V>& a, const V3<V>& b) {
    return {select(on, a[0], b[0]), select(on, a[1], b[1]), select(on, a[2], b[2])};
}
// Every lane set, or none.
template <class V>
Mask<V> every(bool on) {
    if constexpr (lanes::is_scalar<V>) {
        return on;
    } else {
        return on ? ~Mask<V>{} : Mask<V>{};
    }
}
// x + term where the mask is set.
template <class V>
V add_if(Mask<V> on, V x, V term) {
    return select(on, x + term, x);
}

// Linear interpolation in a table at f (0..last + 1), from entry min(⌊f⌋, last); a NaN reads
// entry 0 (and stays NaN).
template <class V>
V interpolate(const float* table, V f, int last) {
    const lanes::Int<V> j = lanes::to_int(min_of(max_of(f, splat<V>(0.0f)), splat<V>(static_cast<float>(last))));
    const V a = lanes::gather<V>(table, j), b = lanes::gather<V>(table + 1, j);
    return a + (f - lanes::to_float<V>(j)) * (b - a);
}

// A display byte of an sRGB-curve value (quantised() on the sRGB curve; the clamp sends a
// NaN to 0).
template <class V>
lanes::Int<V> byte_of(V e) {
    return lanes::to_int(min_of(max_of(e, splat<V>(0.0f)), splat<V>(1.0f)) * splat<V>(255.0f) + splat<V>(0.5f));
}

// The sRGB table's value at f = a linear value times 4096 (0..4096).
template <class V>
V table_curve(const float* table, V f) {
    return interpolate(table, f, 4095);
}

// 1 in the lanes where the mask is set, else 0.
template <class M, class I>
I ones(M m) {
    if constexpr (std::is_same_v<M, bool>) {
        return m ? 1 : 0;
    } else {
        return -m;
    }
}

// Display bytes of linear values (steps 17 and the Rgba8 writer, without curves, grain, a
// LUT or HDR): the same bytes as table_curve then byte_of.
template <class V>
lanes::Int<V> direct_byte(const Bytes8& t, V g) {
    using I = lanes::Int<V>;
    const V f = clampv(g, 0.0f, 1.0f) * splat<V>(4096.0f);
    const I j = lanes::to_int(min_of(max_of(f, splat<V>(0.0f)), splat<V>(4095.0f)));
    const I entry = lanes::bits(lanes::gather<V>(t.entry.data(), j));
    const I step = std::bit_cast<I>(std::bit_cast<lanes::UInt<V>>(entry) >> 8u);
    const I past = lanes::bits(f) - lanes::bits(lanes::to_float<V>(j));
    const I byte = (entry & 255) + ones<decltype(past >= step), I>(past >= step);
    // Segment 0 (and a NaN, which reads it): its one step as a value.
    return lanes::select(j == 0, ones<decltype(f >= f), I>(f >= splat<V>(t.first_step)), byte);
}

// The tone map's lookup (ToneMap::lookup) and chroma factor (ToneMap::chroma_scale). The
// lookup in two steps: where luminance y falls in the curve (ev and the table position f),
// then the curve's value there.
template <class V>
struct TonePosition {
    V ev, f;
};
template <class V, class M>
TonePosition<V> tone_position(V y) {
    const V ev = M::log2(y / splat<V>(0.18f));
    const V f = min_of(max_of((ev + splat<V>(14.0f)) / splat<V>(24.0f), splat<V>(0.0f)), splat<V>(1.0f)) *
                splat<V>(4095.0f);
    return {ev, f};
}
template <class V>
V tone_value(const tone::ToneMap& t, V y, const TonePosition<V>& at) {
    const V v = interpolate(t.curve.data(), at.f, static_cast<int>(tone::CURVE_SIZE) - 2);
    const auto below = at.ev < splat<V>(-14.0f);
    const V out = any(below) ? select(below, v * y / splat<V>(tone::ToneMap::DOMAIN_FLOOR), v) : v;
    return select(y > splat<V>(0.0f), out, splat<V>(0.0f));
}
template <class V>
V chroma_scale(const Kernel& k, V out) {
    const tone::ToneMap& t = k.p.tone;
    if (k.chroma_flat) return splat<V>(t.chroma[0]);
    const V p = min_of(max_of(out, splat<V>(0.0f)), splat<V>(1.0f)) * splat<V>(7.0f);
    const lanes::Int<V> i = lanes::to_int(min_of(p, splat<V>(static_cast<float>(tone::CHROMA_SIZE - 2))));
    static_assert(tone::CHROMA_SIZE == 8);
    const V a = lanes::lookup8<V>(t.chroma.data(), i), b = lanes::lookup8<V>(t.chroma.data(), i + 1);
    return select(a == b, a, a + (p - lanes::to_float<V>(i)) * (b - a));
}

// The steps of one pixel that run one pixel at a time (rare, or on values the lanes cannot
// hold): the scalar forms, which a lane block calls lane by lane.

enum class Warning : std::uint8_t { None, Destination, Display };

inline float lum1(const Vec3& c) { return 0.2627f * c[0] + 0.678f * c[1] + 0.0593f * c[2]; }

// Spread beyond 0.001 and 2 % of the brightest channel, and below 0 or straddling 1.
inline bool warns(const Vec3& q) {
    const float hi = std::max({q[0], q[1], q[2]}), lo = std::min({q[0], q[1], q[2]});
    const float spread = hi - lo;
    return spread > 0.001f && spread > 0.02f * std::max(std::fabs(hi), 0.001f) &&
           (lo < -0.001f || (hi > 1.0f && lo < 1.0f));
}

// The sRGB formula in 0..1, its power through the lanes' log2 and exp2 (a few units in the
// last place from std::pow), so that deep output runs in lanes with the same bits for every
// pixel.
template <class V>
V srgb_exact(V v) {
    v = clampv(v, 0.0f, 1.0f);
    const V knee = splat<V>(0.0031308f);
    const V curve =
        splat<V>(1.055f) * lanes::exp2(lanes::log2(max_std(v, knee)) * splat<V>(1.0f / 2.4f)) - splat<V>(0.055f);
    return select(v <= knee, splat<V>(12.92f) * v, curve);
}

inline std::uint32_t grain_hash(std::int32_t i, std::int32_t j, std::uint32_t s) {
    std::uint32_t w = (static_cast<std::uint32_t>(i) * 0x8da6b343u) ^ (static_cast<std::uint32_t>(j) * 0xd8163841u) ^
                      (s * 0xcb1ab31fu);
    w ^= w >> 13;
    w *= 0x5bd1e995u;
    w ^= w >> 15;
    return w;
}

inline float grain_value(std::int32_t i, std::int32_t j, std::uint32_t s) {
    return static_cast<float>(grain_hash(i, j, s) & 0xffffu) / 32768.0f - 1.0f;
}

inline float grain_noise(float x, float y, std::uint32_t s) {
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const auto i = static_cast<std::int32_t>(fx0), j = static_cast<std::int32_t>(fy0);
    const float fx = x - fx0, fy = y - fy0;
    const float a = fx * fx * (3.0f - 2.0f * fx), b = fy * fy * (3.0f - 2.0f * fy);
    const float top = grain_value(i, j, s) + a * (grain_value(i + 1, j, s) - grain_value(i, j, s));
    const float bottom = grain_value(i, j + 1, s) + a * (grain_value(i + 1, j + 1, s) - grain_value(i, j + 1, s));
    return top + b * (bottom - top);
}

// 14. Vignette, in output pixels of the full frame.
inline Vec3 vignette(const Kernel& k, std::size_t x, std::size_t y, Vec3 d) {
    const FinishParams& p = k.p;
    const float mix = p.vig_aspect_mix;
    const float sx = 1.0f + (k.aspect - 1.0f) * mix, sy = 1.0f + (1.0f / k.aspect - 1.0f) * mix;
    const float s = std::max(sx, sy);
    const float u =
        ((p.vig_view[0] + static_cast<float>(x) + 0.5f) / p.vig_view[2] * 2.0f - 1.0f) * std::max(sx, 1.0f) / s;
    const float v =
        ((p.vig_view[1] + static_cast<float>(y) + 0.5f) / p.vig_view[3] * 2.0f - 1.0f) * std::max(sy, 1.0f) / s;
    const float pw = p.vig_power;
    const float dist = std::pow(std::pow(std::fabs(u), pw) + std::pow(std::fabs(v), pw), 1.0f / pw);
    const float t = sstep(p.vig_start, p.vig_start + p.vig_width, dist);
    if (t > 0.0f) {
        const float a = p.vig_amount;
        if (a < 0.0f) {
            float f = 1.0f + a * t;
            if (p.vig_style == 0) {
                const float L = clampf(lum1(d), 0.0f, 1.0f);
                f = f + (1.0f - f) * p.vig_hl * sstep(0.4f, 1.0f, L);
            }
            for (float& c : d) c *= f;
        } else {
            for (float& c : d) c = c + 0.85f * a * t * (k.hdr ? std::max(1.0f - c, 0.0f) : 1.0f - c);
        }
    }
    return d;
}

// 15. The soft proof, into the output space.
inline Vec3 proofed(const Kernel& k, const Vec3& d, Warning& warning) {
    const FinishParams& p = k.p;
    if (p.proof->lut) {
        const auto e = p.proof->lut->sample(d);
        if (p.proof->dest_warning && e[3] > 0.02f) warning = Warning::Destination;
        return p.out_m.apply(Vec3{e[0], e[1], e[2]});
    }
    const Vec3 q = p.proof->to_proof.apply(d);
    const GamutMappedOf<float> g = gamut_map<float>(q, p.proof->proof_luma, p.peak);
    if (p.proof->dest_warning && g.factor < 0.995f && warns(q)) warning = Warning::Destination;
    return p.proof->from_proof.apply(g.rgb);
}

// 17. One channel's sRGB-curve value where the table does not serve: above 1 in HDR, and
// the exact formula for deep output.
inline float encoded(const Kernel& k, float v) {
    if (k.hdr && v > 1.0f) return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    if (k.exact) return srgb_exact<float>(v);
    const float f = clampf(v, 0.0f, 1.0f) * 4096.0f;
    const auto j = std::min(static_cast<std::size_t>(f), std::size_t{4095});
    return (*k.table)[j] + (f - static_cast<float>(j)) * ((*k.table)[j + 1] - (*k.table)[j]);
}

// 18. One channel through its tone curve in HDR: above 1 the curve's end plus the excess.
inline float hdr_curve(const color::Lut1& c, float v) {
    if (v > 1.0f) return c.values[1023] + (v - 1.0f);
    const float f = clampf(std::max(v, 0.0f), 0.0f, 1.0f) * 1023.0f;
    const auto j = std::min(static_cast<std::size_t>(f), std::size_t{1022});
    return c.values[j] + (f - static_cast<float>(j)) * (c.values[j + 1] - c.values[j]);
}

// 18. Refine saturation: the saturation the curves took away or added, scaled back.
inline Vec3 refined(float refine_sat, const Vec3& e0, Vec3 e) {
    const auto luma709 = [](const Vec3& v) { return 0.2126f * v[0] + 0.7152f * v[1] + 0.0722f * v[2]; };
    const float y0 = luma709(e0), y1 = luma709(e);
    const float s0 = (std::max({e0[0], e0[1], e0[2]}) - std::min({e0[0], e0[1], e0[2]})) / std::max(y0, 1e-4f);
    const float s1 = (std::max({e[0], e[1], e[2]}) - std::min({e[0], e[1], e[2]})) / std::max(y1, 1e-4f);
    if (s0 > 1e-6f && s1 > 1e-6f) {
        const float k = clampf(std::pow(s0 / s1, 1.0f - refine_sat), 0.0f, 4.0f);
        for (float& v : e) v = y1 + (v - y1) * k;
    }
    return e;
}

// 19. Grain, fixed to the photo.
inline Vec3 grained(const Kernel& k, std::size_t x, std::size_t y, Vec3 e) {
    const FinishParams& p = k.p;
    const auto& a = p.grain_aff;
    const double xc = static_cast<double>(x) + 0.5, yc = static_cast<double>(y) + 0.5;
    const geom::Point gp = geom::Affine{a[0], a[1], a[2], a[3], a[4], a[5]}.apply(xc, yc);
    const float u = static_cast<float>(p.source_w * gp.x) / k.long_side;
    const float v = static_cast<float>(p.source_h * gp.y) / k.long_side;
    const float sc = static_cast<float>(p.scale) / p.grain_sc;
    const float X = u * sc, Y = v * sc;
    const float n = grain_noise(X, Y, p.grain_seed) * (1.0f - 0.5f * p.grain_rough) +
                    grain_noise(2.3f * X, 2.3f * Y, p.grain_seed ^ 0x55u) * 0.7f * p.grain_rough;
    float L = 0.2126f * e[0] + 0.7152f * e[1] + 0.0722f * e[2];
    if (k.hdr) L = clampf(L, 0.0f, 1.0f);
    const float off = p.grain_amt * n * (0.35f + 2.6f * L * (1.0f - L));
    for (float& c : e) c = c + off;
    return e;
}

// 20. The 3D LUT profile.
inline Vec3 profiled(const Kernel& k, Vec3 e) {
    const FinishParams& p = k.p;
    const Vec3 in{clampf(e[0], 0.0f, 1.0f), clampf(e[1], 0.0f, 1.0f), clampf(e[2], 0.0f, 1.0f)};
    const Vec3 l = p.lut->apply(in);
    for (int c = 0; c < 3; ++c) e[c] = e[c] + (l[c] - (k.hdr ? in[c] : e[c])) * p.lut_amount;
    return e;
}

}  // namespace

}  // namespace zorva::pipeline::finish::detail
