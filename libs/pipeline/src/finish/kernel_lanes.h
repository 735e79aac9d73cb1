#pragma once
// The finish kernel written once over lanes, for the files that build its rows: the 4-lane
// rows and the one-pixel forms with the rest of the library (kernel.cpp), the 8- and 16-lane
// rows in files built for AVX2 and AVX-512 as a whole (kernel_avx2.cpp, kernel_avx512.cpp).
// Built inside a function marked for those instructions instead, the helpers' comparisons and
// blends are first optimised for plain x86-64 and reach the wide rows as scalar code, lane by
// lane. Everything here has internal linkage, so each file keeps its own copies; the wide files
// inline all of it into their one row function (nothing of theirs is shared with other code).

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

// What the colour step (13) reads of a block besides its colour: the local saturation and
// hue, and the last tint.
template <class V>
struct ColourTerms {
    V sat, hue;
    Mask<V> tint;
    V dx, dy, amount;
    Mask<V> ops;  // the colour operations change these lanes
};

// Steps 1 to 9 of pixels i.. (W<V> of them): the prepared colour with its global and local
// adjustments before calibration, and what the colour step reads. Without masks (Local
// false) the local terms stay zero, so the compiler drops every step that only they drive.
template <class V, class M, bool Local>
V3<V> scene_adjusted(const Kernel& k, std::size_t i, ColourTerms<V>& ct) {
    const FinishParams& p = k.p;
    const Prepared& pr = k.pr;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    const V3<V> col0 = load_rgb<V>(pr.image->pixels().data() + i);
    V3<V> col = p.gain == 1.0f ? col0 : scaled(col0, splat<V>(p.gain));
    const V l_pre = load<V>(pr.log_l->pixels().data() + i);
    const V l0 = l_pre + splat<V>(p.ev);

    // 3. The masks' sums and the last tint.
    std::array<V, SUMMED_TERMS> sums;
    Mask<V> tint{};
    V dx = zero, dy = zero, tint_amount = zero;
    if constexpr (Local) sums.fill(zero);
    const std::size_t n = Local ? std::min(pr.masks.size(), k.terms.size()) : 0;
    for (std::size_t m = 0; m < n; ++m) {
        const V a = load<V>(pr.masks[m].alpha.pixels().data() + i);
        const auto on = a > zero;
        if (!any(on)) continue;
        const MaskTerms& t = k.terms[m];
        for (std::size_t j = 0; j < SUMMED_TERMS; ++j) sums[j] = add_if(on, sums[j], a * splat<V>(t[j]));
        if (t[17] > 0.0f) {
            tint = either(tint, on);
            dx = select(on, splat<V>(t[18]), dx);
            dy = select(on, splat<V>(t[19]), dy);
            tint_amount = select(on, a * splat<V>(t[20]), tint_amount);
        }
    }
    // Without masks every sum is a zero the compiler sees (an array of them would be
    // cleared and read back through memory for every block).
    const auto lt = [&](std::size_t j) {
        if constexpr (Local) {
            return sums[j];
        } else {
            return zero;
        }
    };

    // 4. Moiré and colour noise.
    if (pr.chroma) {
        const V m = clampv(lt(15) + splat<V>(0.5f) * max_std(lt(14), zero), -1.0f, 1.0f);
        const auto on = m != zero;
        if (any(on)) {
            const V y0 = lum(col);
            const V ly = max_std(lum(col0), splat<V>(1e-6f));
            const V3<V> cb = load_rgb<V>(pr.chroma->pixels().data() + i);
            for (int c = 0; c < 3; ++c) {
                const V ch = col0[c] / ly;
                col[c] = select(on, max_std((ch + (cb[c] - ch) * m) * y0, zero), col[c]);
            }
        }
    }

    // 5. Defringe.
    if (pr.texture) {
        const V f = clampv(lt(16), 0.0f, 1.0f);
        if (any(f > zero)) {
            const V yd = max_std(lum(col), splat<V>(1e-6f));
            const V purple = (min_std(col[0], col[2]) - col[1]) / yd;
            const V green = (col[1] - max_std(col[0], col[2])) / yd;
            const V tex = load<V>(pr.texture->pixels().data() + i);
            const V kk = f * smoothstep(splat<V>(0.04f), splat<V>(0.3f), lanes::abs(l_pre - tex)) *
                         max_std(smoothstep(splat<V>(0.02f), splat<V>(0.2f), purple),
                                 smoothstep(splat<V>(0.02f), splat<V>(0.2f), green));
            const auto on = both(f > zero, kk > zero);
            const V y0 = lum(col);
            for (V& c : col) c = select(on, c + (y0 - c) * kk, c);
        }
    }

    // 6. Dehaze.
    const V z = splat<V>(p.dehaze) + lt(10);
    if (pr.dark) {
        const auto on = z != zero;
        if (any(on)) {
            const V d = clampv(load<V>(pr.dark->pixels().data() + i) / splat<V>(p.air_pre), 0.0f, 1.0f);
            const auto clear = z > zero;
            const V t = max_std(one - splat<V>(0.95f) * min_std(z, one) * d, splat<V>(0.12f));
            const V kk = min_std(-z, one) * splat<V>(0.7f) * (splat<V>(0.35f) + splat<V>(0.65f) * d);
            const V air = splat<V>(p.air), haze = splat<V>(0.9f) * air;
            for (V& c : col) {
                const V cleared = max_std((c - air * (one - t)) / t, zero);
                const V hazed = c + (haze - c) * kk;
                c = select(on, select(clear, cleared, hazed), c);
            }
        }
    }

    // 7. Local exposure.
    {
        const auto on = lt(0) != zero;
        if (any(on)) col = pick(on, scaled(col, M::exp2(lt(0))), col);
    }

    // 8. Local temperature and tint.
    {
        const auto on = either(lt(1) != zero, lt(2) != zero);
        if (any(on)) {
            const V y0 = lum(col);
            V3<V> c{col[0] * (one + splat<V>(0.3f) * lt(1)), col[1] * (one - splat<V>(0.22f) * lt(2)),
                    col[2] * max_std(one - splat<V>(0.3f) * lt(1), zero)};
            const V m1 = max_std(lum(c), splat<V>(1e-9f));
            for (V& v : c) v = v * y0 / m1;
            col = pick(on, c, col);
        }
    }

    // 9. Local tone in log luminance.
    V l1 = l0;
    {
        const auto on = either(z != zero, lt(0) != zero);
        if (any(on)) l1 = select(on, local::log_lum_of(col[0], col[1], col[2]), l0);
    }
    const V base = load<V>(pr.base->pixels().data() + i) + splat<V>(p.ev) + (l1 - l0);
    V delta = zero;
    {
        const V h = splat<V>(p.hl) + lt(4), s = splat<V>(p.sh) + lt(5);
        const auto on = either(h != zero, s != zero);
        if (any(on)) {
            const V ws = one - smoothstep(splat<V>(-4.8f), splat<V>(0.3f), base);
            const V wh = smoothstep(splat<V>(-1.0f), splat<V>(2.8f), base);
            delta = add_if(on, delta, splat<V>(1.7f) * s * ws * lanes::sqrt(ws) + splat<V>(1.7f) * h * wh);
        }
    }
    if (any(lt(6) != zero))
        delta = add_if(lt(6) != zero, delta, splat<V>(0.8f) * lt(6) * smoothstep(splat<V>(0.5f), splat<V>(3.0f), l1));
    if (any(lt(7) != zero))
        delta = add_if(lt(7) != zero, delta,
                       splat<V>(0.8f) * lt(7) * (one - smoothstep(splat<V>(-6.0f), splat<V>(-1.5f), l1)));
    if (any(lt(3) != zero)) delta = add_if(lt(3) != zero, delta, splat<V>(0.14f) * lt(3) * clampv(l1, -6.0f, 4.0f));
    if (pr.clarity) {
        const V q = splat<V>(p.clar) + lt(9);
        const auto on = q != zero;
        if (any(on)) {
            const V det = clampv(l_pre - load<V>(pr.clarity->pixels().data() + i), -2.5f, 2.5f);
            const V r = base / splat<V>(3.2f);
            const V mid = M::exp_neg(-(r * r));
            delta = add_if(on, delta, splat<V>(0.85f) * q * det * (splat<V>(0.35f) + splat<V>(0.65f) * mid));
        }
    }
    if (pr.texture) {
        const V q = splat<V>(p.tex) + lt(8);
        const auto on = q != zero;
        if (any(on)) {
            const V det = l_pre - load<V>(pr.texture->pixels().data() + i);
            const V tame = one - splat<V>(0.6f) * smoothstep(splat<V>(0.4f), splat<V>(1.6f), lanes::abs(det));
            delta = add_if(on, delta, splat<V>(1.1f) * q * clampv(det, -1.0f, 1.0f) * tame);
        }
    }
    if (pr.sharpen || pr.texture) {
        const V q = splat<V>(0.6f) * lt(13) + splat<V>(p.sharpen);
        const auto on = q != zero;
        if (any(on)) {
            const V det = l_pre - load<V>((pr.sharpen ? pr.sharpen : pr.texture)->pixels().data() + i);
            V mk = one;
            if (p.sharpen_mask > 0.0f) {
                const float e0 = 0.25f * p.sharpen_mask;
                mk = smoothstep(splat<V>(e0), splat<V>(e0 + 0.15f), lanes::abs(det));
            }
            delta = add_if(on, delta,
                           splat<V>(1.3f) * q * splat<V>(p.sharpen_gain) * clampv(det, -p.sharpen_lim, p.sharpen_lim) *
                               mk);
        }
    }
    if (pr.texture) {
        const auto on = lt(14) != zero;
        if (any(on)) {
            const V det = l_pre - load<V>(pr.texture->pixels().data() + i);
            delta = select(on,
                           delta - splat<V>(0.9f) * clampv(lt(14), -1.0f, 1.0f) * det *
                                       (one - smoothstep(splat<V>(0.1f), splat<V>(0.5f), lanes::abs(det))),
                           delta);
        }
    }
    {
        const auto on = delta != zero;
        if (any(on)) col = pick(on, scaled(col, M::exp2(delta)), col);
    }

    ct = {lt(11), lt(12), tint, dx, dy, tint_amount,
          either(either(lt(11) != zero, lt(12) != zero), every<V>(!k.ops_leave))};
    return col;
}

// Steps 10 and the first half of 11 of adjusted colours: calibrated, with their luminance
// and its place in the tone curve.
template <class V>
struct Calibrated {
    V3<V> col;
    V yl;
    TonePosition<V> at;
};
template <class V, class M>
Calibrated<V> scene_calibrated(const Kernel& k, V3<V> col) {
    const FinishParams& p = k.p;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);

    // 10. Calibration.
    if (p.calib) {
        col = oklab::mul(p.calib->m, col);
        for (V& v : col) v = max_std(v, zero);
    }
    if (p.shadow_tint != 0.0f) {
        const V y0 = lum(col);
        const V w = one - smoothstep(splat<V>(-4.0f), splat<V>(1.0f),
                                     M::log2(max_std(y0, splat<V>(1e-7f)) / splat<V>(0.18f)));
        col[1] = col[1] * M::exp2(splat<V>(-0.8f) * splat<V>(p.shadow_tint) * w);
        const V m1 = max_std(lum(col), splat<V>(1e-9f));
        for (V& v : col) v = v * y0 / m1;
    }

    // 11. The tone map on luminance.
    const V yl = lum(col);
    return {col, yl, tone_position<V, M>(yl)};
}

// The rest of steps 11 and 12: tone-mapped linear Rec. 2020 before the colour operations. A
// strip runs each of these parts over all its blocks in turn: their chains of dependent
// operations are shorter than the whole's, so the processor overlaps more blocks.
template <class V>
V3<V> scene_toned(const Kernel& k, const Calibrated<V>& cal) {
    const FinishParams& p = k.p;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    const V3<V>& col = cal.col;
    const V yl = cal.yl;
    const V o = tone_value(p.tone, yl, cal.at);
    const auto lit = yl > splat<V>(1e-9f);
    V3<V> d;
    for (int c = 0; c < 3; ++c) d[c] = select(lit, col[c] * o / yl, zero);

    // 12. Chroma, then colours above the peak pulled towards their grey.
    {
        const V kc = chroma_scale(k, o);
        const auto on = both(o - o == zero, kc != one);
        if (any(on))
            for (V& v : d) v = select(on, o + (v - o) * kc, v);
    }
    {
        const V peak = splat<V>(p.peak);
        const V mx = max_std(max_std(d[0], d[1]), d[2]);
        const auto on = mx > peak;
        if (any(on)) {
            const V t = clampv((mx - peak) / max_std(mx - o, splat<V>(1e-6f)), 0.0f, 1.0f);
            for (V& v : d) v = select(on, v + (o - v) * t, v);
        }
    }
    return d;
}

// Steps 1 to 12 of pixels i..
template <class V, class M, bool Local>
V3<V> scene(const Kernel& k, std::size_t i, ColourTerms<V>& ct) {
    return scene_toned<V>(k, scene_calibrated<V, M>(k, scene_adjusted<V, M, Local>(k, i, ct)));
}

// 13. The last tint in OkLab, where a tint mask reaches.
template <class V>
void tinted(const Kernel& k, V3<V>& d, const ColourTerms<V>& ct) {
    if (!any(ct.tint)) return;
    auto lab = oklab::from_rgb<V>(d, *k.ok);
    lab[1] = lab[1] + splat<V>(0.08f) * ct.dx * ct.amount;
    lab[2] = lab[2] + splat<V>(0.08f) * ct.dy * ct.amount;
    d = pick(ct.tint, oklab::to_rgb<V>(lab, *k.ok), d);
}

// 13. The colour operations and the tint of one pixel.
inline Vec3 coloured(const Kernel& k, Vec3 d, const ColourTerms<float>& ct) {
    if (ct.ops) d = k.p.ops.apply(d, ct.sat, ct.hue);
    tinted(k, d, ct);
    return d;
}

// Steps 1 to 13 of pixel i.
template <class M>
Vec3 scene_one(const Kernel& k, std::size_t i) {
    ColourTerms<float> ct;
    const Vec3 d = k.local ? scene<float, M, true>(k, i, ct) : scene<float, M, false>(k, i, ct);
    return coloured(k, d, ct);
}

// Steps 14 to 16 of output pixels (x.., y): vignette, soft proof and the output space, gamut
// mapping; linear light in the output space.
template <class V>
GamutMappedOf<V> output_linear(const Kernel& k, std::size_t x, std::size_t y, V3<V> d, V3<V>& r,
                               std::array<Warning, W<V>>& warning) {
    const FinishParams& p = k.p;
    if (p.vig_style != NO_VIGNETTE)
        for (int l = 0; l < W<V>; ++l) set_lane3(d, l, vignette(k, x + static_cast<std::size_t>(l), y, lane3(d, l)));

    // 15. Soft proof and the output space.
    if (!p.proof) {
        r = oklab::mul(p.out_m.m, d);
    } else {
        for (int l = 0; l < W<V>; ++l) set_lane3(r, l, proofed(k, lane3(d, l), warning[l]));
    }

    // 16. Gamut mapping into the output space.
    return gamut_map<V>(r, p.out_y, p.peak);
}

// The display-referred half of output pixels (x.., y).
template <class V>
V3<V> output(const Kernel& k, std::size_t x, std::size_t y, V3<V> d) {
    const FinishParams& p = k.p;
    std::array<Warning, W<V>> warning{};
    V3<V> r;
    const GamutMappedOf<V> g = output_linear<V>(k, x, y, d, r, warning);
    if (p.proof && p.proof->display_warning)
        for (int l = 0; l < W<V>; ++l)
            if (warning[l] == Warning::None && lane(g.factor, l) < 0.995f && warns(lane3(r, l)))
                warning[l] = Warning::Display;

    // 17. sRGB-curve values.
    V3<V> e;
    if (k.hdr) {
        for (int c = 0; c < 3; ++c)
            for (int l = 0; l < W<V>; ++l) set_lane(e[c], l, encoded(k, lane(g.rgb[c], l)));
    } else if (k.exact) {
        for (int c = 0; c < 3; ++c) e[c] = srgb_exact(g.rgb[c]);
    } else {
        for (int c = 0; c < 3; ++c)
            e[c] = table_curve(k.table->data(), clampv(g.rgb[c], 0.0f, 1.0f) * splat<V>(4096.0f));
    }

    // 18. Tone curves, with refine saturation.
    if (p.curves) {
        const V3<V> e0 = e;
        for (int c = 0; c < 3; ++c) {
            const color::Lut1& table = (*p.curves)[static_cast<std::size_t>(c)];
            if (k.hdr) {
                for (int l = 0; l < W<V>; ++l) set_lane(e[c], l, hdr_curve(table, lane(e[c], l)));
            } else {
                e[c] = interpolate(table.values.data(), clampv(e[c], 0.0f, 1.0f) * splat<V>(1023.0f), 1022);
            }
        }
        if (p.refine_sat < 1.0f)
            for (int l = 0; l < W<V>; ++l) set_lane3(e, l, refined(p.refine_sat, lane3(e0, l), lane3(e, l)));
    }

    // 19. Grain; 20. the 3D LUT profile; 21. warnings win.
    if (p.grain == 1)
        for (int l = 0; l < W<V>; ++l) set_lane3(e, l, grained(k, x + static_cast<std::size_t>(l), y, lane3(e, l)));
    if (p.lut)
        for (int l = 0; l < W<V>; ++l) set_lane3(e, l, profiled(k, lane3(e, l)));
    if (p.proof)
        for (int l = 0; l < W<V>; ++l) {
            if (warning[l] == Warning::Destination) set_lane3(e, l, {1.0f, 0.0f, 0.0f});
            if (warning[l] == Warning::Display) set_lane3(e, l, {0.0f, 0.25f, 1.0f});
        }
    return e;
}

// W<V> finished pixels (sRGB-curve values) from x into the row.
template <class V>
void write(const Kernel& k, std::size_t x, const V3<V>& e, void* out, RowKind kind) {
    const FinishParams& p = k.p;
    switch (kind) {
        case RowKind::Rgba8: {
            auto* px = static_cast<raster::Rgba8*>(out) + x;
            if (p.out_trc == 0) {
                // quantised() on the sRGB curve: the clamp sends a NaN to 0.
                lanes::Int<V> word = lanes::Int<V>{} + static_cast<std::int32_t>(0xff000000u);
                for (int c = 0; c < 3; ++c) word |= byte_of(e[c]) << (8 * c);
                std::memcpy(px, &word, sizeof word);
            } else {
                for (int l = 0; l < W<V>; ++l)
                    px[l] = {write8(p, lane(e[0], l)), write8(p, lane(e[1], l)), write8(p, lane(e[2], l)), 255};
            }
            break;
        }
        case RowKind::Deep16: {
            auto* s = static_cast<std::uint16_t*>(out) + 3 * x;
            if (p.out_trc == 0) {
                // quantised() on the sRGB curve: floor of a value from 0.5 up is its truncation.
                std::array<lanes::Int<V>, 3> code;
                for (int c = 0; c < 3; ++c)
                    code[c] = lanes::to_int(min_std(clampv(e[c], 0.0f, 1.0f) * splat<V>(65535.0f) + splat<V>(0.5f),
                                                    splat<V>(65535.0f)));
                for (int l = 0; l < W<V>; ++l)
                    for (int c = 0; c < 3; ++c) {
                        if constexpr (lanes::is_scalar<V>) s[c] = static_cast<std::uint16_t>(code[c]);
                        else s[3 * l + c] = static_cast<std::uint16_t>(code[c][l]);
                    }
                break;
            }
            for (int l = 0; l < W<V>; ++l)
                for (int c = 0; c < 3; ++c) s[3 * l + c] = write16(p, lane(e[c], l));
            break;
        }
        case RowKind::Float:
        case RowKind::Hdr: {
            auto* s = static_cast<float*>(out) + 3 * x;
            for (int l = 0; l < W<V>; ++l)
                for (int c = 0; c < 3; ++c)
                    s[3 * l + c] = kind == RowKind::Hdr ? write_hdr(lane(e[c], l), p.peak) : write_float(lane(e[c], l));
            break;
        }
        case RowKind::Encoded: {
            auto* s = static_cast<float*>(out) + 3 * x;
            for (int l = 0; l < W<V>; ++l)
                for (int c = 0; c < 3; ++c) s[3 * l + c] = lane(e[c], l);
            break;
        }
    }
}

// Output pixels (x.., y) as display bytes straight from linear light (Kernel::bytes8): the
// gamut-mapped linear values, then their bytes.
template <class V>
V3<V> direct_linear(const Kernel& k, std::size_t x, std::size_t y, const V3<V>& d) {
    std::array<Warning, W<V>> warning{};
    V3<V> r;
    return output_linear<V>(k, x, y, d, r, warning).rgb;
}
template <class V>
void write_bytes(const Kernel& k, std::size_t x, const V3<V>& g, void* out) {
    lanes::Int<V> word = lanes::Int<V>{} + static_cast<std::int32_t>(0xff000000u);
    for (int c = 0; c < 3; ++c) word |= direct_byte(*k.bytes8, g[c]) << (8 * c);
    std::memcpy(static_cast<raster::Rgba8*>(out) + x, &word, sizeof word);
}
template <class V>
void write_direct(const Kernel& k, std::size_t x, std::size_t y, const V3<V>& d, void* out) {
    write_bytes<V>(k, x, direct_linear<V>(k, x, y, d), out);
}

// The finished pixels (x.., y) of scene values d into the row.
template <class V>
void finish_pixels(const Kernel& k, std::size_t x, std::size_t y, const V3<V>& d, void* out, RowKind kind) {
    if (kind == RowKind::Rgba8 && k.bytes8) write_direct<V>(k, x, y, d, out);
    else write<V>(k, x, output<V>(k, x, y, d), out, kind);
}

// Blocks run in strips of up to STRIP: the colour operations take a whole strip at once
// (their own lanes need 8 blocks).
constexpr std::size_t STRIP = 8;

template <class V>
void strip(const Kernel& k, std::size_t x0, std::size_t y, std::size_t blocks, void* out, RowKind kind) {
    constexpr std::size_t L = W<V>;
    std::array<V3<V>, STRIP> d;
    std::array<ColourTerms<V>, STRIP> ct;
    bool ops = false;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t i = y * k.p.width + x0 + b * L;
        d[b] = k.local ? scene_adjusted<V, LaneMath, true>(k, i, ct[b])
                       : scene_adjusted<V, LaneMath, false>(k, i, ct[b]);
        ops = ops || any(ct[b].ops);
    }
    std::array<Calibrated<V>, STRIP> cal;
    for (std::size_t b = 0; b < blocks; ++b) cal[b] = scene_calibrated<V, LaneMath>(k, d[b]);
    for (std::size_t b = 0; b < blocks; ++b) d[b] = scene_toned<V>(k, cal[b]);
    if (ops) {
        std::array<Vec3, STRIP * L> in, res;
        std::array<float, STRIP * L> sat, hue;
        for (std::size_t b = 0; b < blocks; ++b)
            for (int l = 0; l < W<V>; ++l) {
                in[b * L + static_cast<std::size_t>(l)] = lane3(d[b], l);
                sat[b * L + static_cast<std::size_t>(l)] = ct[b].sat[l];
                hue[b * L + static_cast<std::size_t>(l)] = ct[b].hue[l];
            }
        const std::size_t n = blocks * L;
        k.p.ops.apply_many(std::span(in).first(n), std::span(res).first(n), std::span(sat).first(n),
                           std::span(hue).first(n));
        for (std::size_t b = 0; b < blocks; ++b)
            for (int l = 0; l < W<V>; ++l)
                if (lane_on(ct[b].ops, l)) set_lane3(d[b], l, res[b * L + static_cast<std::size_t>(l)]);
    }
    for (std::size_t b = 0; b < blocks; ++b) tinted(k, d[b], ct[b]);
    if (kind == RowKind::Rgba8 && k.bytes8) {
        // The gamut mapping of every block, then their bytes: the table reads of the blocks
        // overlap.
        for (std::size_t b = 0; b < blocks; ++b) d[b] = direct_linear<V>(k, x0 + b * L, y, d[b]);
        for (std::size_t b = 0; b < blocks; ++b) write_bytes<V>(k, x0 + b * L, d[b], out);
    } else {
        for (std::size_t b = 0; b < blocks; ++b) finish_pixels<V>(k, x0 + b * L, y, d[b], out, kind);
    }
}

template <class V>
void row(const Kernel& k, std::size_t y, void* out, RowKind kind) {
    const std::size_t w = k.p.width;
    std::size_t x = 0;
    if constexpr (!lanes::is_scalar<V>) {
        constexpr std::size_t L = W<V>;
        while (x + L <= w) {
            const std::size_t blocks = std::min(STRIP, (w - x) / L);
            strip<V>(k, x, y, blocks, out, kind);
            x += blocks * L;
        }
    }
    for (; x < w; ++x) finish_pixels<float>(k, x, y, k.scene(x + y * w), out, kind);
}

}  // namespace

}  // namespace zorva::pipeline::finish::detail
