// The per-pixel colour operations. The path without hue work (vibrance, saturation and
// grading only) is written over lanes, so that apply_many runs it 4, 8 or 16 pixels at a
// time with exactly the results of apply.

#include <cmath>
#include <cstring>

#include "oklab.h"
#include "zorva/pipeline/colorops.h"

namespace zorva::pipeline::colorops {

namespace {

using lanes::select;
using lanes::splat;
using oklab::max_of;
using oklab::min_of;

// The angle from `skin` to h brought into -π..π (h and skin both within -π..π).
template <class V>
V from_skin(V h, float skin) {
    const V d = h - splat<V>(skin);
    const V below = select(d > splat<V>(oklab::PI), d - splat<V>(oklab::TWO_PI), d);
    return select(below < splat<V>(-oklab::PI), below + splat<V>(oklab::TWO_PI), below);
}

// Vibrance lifts low chroma most, and positive vibrance spares hues near skin.
template <class V>
V vibrance_factor(float vibrance, V c, V h, float skin_hue) {
    // Products by the reciprocals: no division, within a unit in the last place of one.
    const V low = splat<V>(1.0f) - min_of(max_of(c * splat<V>(1.0f / 0.22f), splat<V>(0.0f)), splat<V>(1.0f));
    V skin = splat<V>(1.0f);
    if (vibrance > 0.0f) {
        const V q = from_skin(h, skin_hue) * splat<V>(1.0f / 0.35f);
        skin = splat<V>(1.0f) - splat<V>(0.6f) * lanes::exp_neg(-(q * q));
    }
    return max_of(splat<V>(1.0f) + splat<V>(vibrance) * (low * low) * skin * splat<V>(1.2f), splat<V>(0.0f));
}

float dot(const Bands& w, const Bands& v) {
    float s = 0.0f;
    for (std::size_t i = 0; i < BAND_COUNT; ++i) s += w[i] * v[i];
    return s;
}

// What grading and the path without hue work read, copied out of ColorOps and the OkLab
// matrices: a loop keeps a copy of its own, which no pixel store can change, so the compiler
// keeps the values at hand instead of reading them again after every store.
struct ChromaK {
    explicit ChromaK(const ColorOps& ops)
        : saturation(ops.saturation),
          vibrance(ops.vibrance),
          skin_hue(ops.skin_hue),
          grading(ops.grading),
          balance(ops.balance),
          blending(ops.blending),
          wheels(ops.wheels),
          mats(color::mats()) {}
    float saturation, vibrance, skin_hue;
    bool grading;
    float balance, blending;
    std::array<WheelK, 4> wheels;
    color::OkMats mats;
};

// Shadows, midtones and highlights by OkLab lightness, then the global wheel in full.
template <class V>
oklab::Vec3Of<V> graded(const ChromaK& k, oklab::Vec3Of<V> lab) {
    if (k.grading) {
        const V l = lab[0];
        const float m = 0.5f - k.balance * 0.25f;
        const float width = 0.15f + k.blending * 0.5f;
        const V ws = splat<V>(1.0f) - oklab::smoothstep(splat<V>(m - width), splat<V>(m + 0.25f * width), l);
        const V wh = oklab::smoothstep(splat<V>(m - 0.25f * width), splat<V>(m + width), l);
        const V wm = max_of(splat<V>(1.0f) - ws - wh, splat<V>(0.0f));
        const std::array<V, 4> weight{ws, wm, wh, splat<V>(1.0f)};
        for (std::size_t i = 0; i < 4; ++i) {
            lab[0] += splat<V>(k.wheels[i].l) * weight[i];
            lab[1] += splat<V>(k.wheels[i].a) * weight[i];
            lab[2] += splat<V>(k.wheels[i].b) * weight[i];
        }
    }
    return oklab::to_rgb(lab, k.mats);
}

// Chroma changes only: no angle is needed unless vibrance spares skin. The factor by which
// a and b scale (new C over old C, the product of the factors applied to C); a saturation
// factor of exactly 1 leaves chroma as it is, so it needs no test.
template <class V>
V chroma_factor(const ChromaK& k, V a, V b, V local_sat) {
    const V c2 = a * a + b * b;
    V f = max_of(splat<V>(1.0f + k.saturation) + local_sat, splat<V>(0.0f));
    if (k.vibrance != 0.0f) {
        const V h = k.vibrance > 0.0f ? lanes::atan2(b, a) : splat<V>(0.0f);
        f = vibrance_factor(k.vibrance, lanes::sqrt(c2), h, k.skin_hue) * f;
    }
    return select(c2 > splat<V>(0.0f), f, splat<V>(1.0f));
}

template <class V>
oklab::Vec3Of<V> chroma_only(const ChromaK& k, const oklab::Vec3Of<V>& rgb, V local_sat) {
    const auto [l, a, b] = oklab::from_rgb(rgb, k.mats);
    const V f = chroma_factor(k, a, b, local_sat);
    return graded<V>(k, {l, a * f, b * f});
}

}  // namespace

float PointK::weight(float l, float c, float h) const noexcept {
    float wh = 1.0f;
    if (!(chroma < 0.02f)) {
        wh = (1.0f - oklab::smoothstep(0.5f * hue_width, hue_width, std::fabs(oklab::wrap(h - hue)))) *
             oklab::smoothstep(0.005f, 0.025f, c);
        if (!(wh > 0.0f)) return 0.0f;
    }
    const float wc = 1.0f - oklab::smoothstep(0.5f * chroma_width, chroma_width, std::fabs(c - chroma));
    const float wl = 1.0f - oklab::smoothstep(0.5f * lum_width, lum_width, std::fabs(l - lum));
    return wh * wc * wl;
}

bool ColorOps::hue_work() const noexcept { return mixer || !points.empty() || bw; }

bool ColorOps::leaves(float local_sat, float local_hue) const noexcept {
    return !hue_work() && !grading && vibrance == 0.0f && saturation == 0.0f && local_sat == 0.0f &&
           local_hue == 0.0f;
}

std::array<float, 3> ColorOps::apply(const std::array<float, 3>& rgb, float local_sat, float local_hue) const noexcept {
    if (leaves(local_sat, local_hue)) return rgb;
    if (!hue_work() && local_hue == 0.0f) return chroma_only<float>(ChromaK(*this), rgb, local_sat);

    auto [l, a, b] = oklab::from_rgb(rgb);
    float c = std::hypot(a, b);
    float h = std::atan2(b, a);
    if (mixer) {
        const Bands w = band_weights(h);
        const float k = min_of(c / 0.12f, 1.0f);
        h += dot(w, mix_hue) * k;
        c *= max_of(1.0f + dot(w, mix_sat), 0.0f);
        l += dot(w, mix_lum) * k * std::sqrt(max_of(l, 0.05f));
    }
    for (const PointK& p : points) {
        const float w = p.weight(l, c, h);
        if (!(w > 0.0f)) continue;
        h += w * (p.variance * oklab::wrap(h - p.hue) + p.hue_shift);
        c += w * p.variance * (c - p.chroma);
        c = max_of(c * (1.0f + w * p.sat), 0.0f);
        l += w * (p.variance * (l - p.lum) + p.lum_shift);
    }
    if (vibrance != 0.0f) c *= vibrance_factor(vibrance, c, h, skin_hue);
    if (saturation != 0.0f || local_sat != 0.0f) c *= max_of(1.0f + saturation + local_sat, 0.0f);
    h += local_hue;
    if (bw) {
        const float mix = dot(band_weights(h), bw_mix);
        l = max_of(l + mix * min_of(c / 0.2f, 1.0f) * 0.25f, 0.0f);
        c = 0.0f;
    }
    return graded<float>(ChromaK(*this), {l, c * std::cos(h), c * std::sin(h)});
}

std::array<float, 3> ColorOps::grade(const std::array<float, 3>& lab) const noexcept {
    return graded<float>(ChromaK(*this), lab);
}

namespace {

// Rows of the path without hue work, width<V> pixels at a time, in strips of STRIP blocks
// taken step by step (OkLab, chroma factor, back to RGB): each step's blocks are
// independent, so the processor overlaps them where one block's long chain of dependent
// operations would leave it waiting. The few pixels left over, and blocks where a pixel
// turns its hue, go one by one through apply. `sat` and `hue` are null when the caller
// gave no local changes.
template <class V>
inline void chroma_rows(const ColorOps& ops, bool neutral, const float* in, float* out, std::size_t n,
                        const float* sat, const float* hue) {
    constexpr std::size_t L = static_cast<std::size_t>(lanes::width<V>), STRIP = 8;
    const ChromaK k(ops);
    const auto one_by_one = [&](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j) {
            const auto px = ops.apply({in[3 * j], in[3 * j + 1], in[3 * j + 2]}, sat ? sat[j] : 0.0f, hue ? hue[j] : 0.0f);
            std::memcpy(out + 3 * j, px.data(), sizeof px);
        }
    };
    const auto local_at = [&](std::size_t j) {
        V v = splat<V>(0.0f);
        if (sat) std::memcpy(&v, sat + j, sizeof v);
        return v;
    };
    std::size_t i = 0;
    for (; i + STRIP * L <= n; i += STRIP * L) {
        oklab::Vec3Of<V> lab[STRIP];
        V lms[STRIP * 3], f[STRIP];
        // OkLab in three steps, the cube roots of all the strip's LMS values in one loop.
        for (std::size_t s = 0; s < STRIP; ++s) {
            oklab::Vec3Of<V> rgb;
            lanes::load3(in + 3 * (i + s * L), rgb[0], rgb[1], rgb[2]);
            const auto m = oklab::mul(k.mats.rgb_to_lms, rgb);
            for (std::size_t c = 0; c < 3; ++c) lms[3 * s + c] = m[c];
        }
        for (V& v : lms) v = lanes::cbrt(v);
        for (std::size_t s = 0; s < STRIP; ++s)
            lab[s] = oklab::mul(k.mats.lms_to_lab, oklab::Vec3Of<V>{lms[3 * s], lms[3 * s + 1], lms[3 * s + 2]});
        for (std::size_t s = 0; s < STRIP; ++s) f[s] = chroma_factor(k, lab[s][1], lab[s][2], local_at(i + s * L));
        for (std::size_t s = 0; s < STRIP; ++s) {
            auto res = graded<V>(k, {lab[s][0], lab[s][1] * f[s], lab[s][2] * f[s]});
            if (neutral) {
                // Only the local change acts: pixels without one come back as they were.
                oklab::Vec3Of<V> rgb;
                lanes::load3(in + 3 * (i + s * L), rgb[0], rgb[1], rgb[2]);
                const auto keep = local_at(i + s * L) == splat<V>(0.0f);
                for (std::size_t c = 0; c < 3; ++c) res[c] = select(keep, rgb[c], res[c]);
            }
            lanes::store3(out + 3 * (i + s * L), res[0], res[1], res[2]);
        }
        if (hue) {
            // Blocks with a turned hue take the full path.
            for (std::size_t s = 0; s < STRIP; ++s) {
                V turn;
                std::memcpy(&turn, hue + i + s * L, sizeof turn);
                if (lanes::any(turn != splat<V>(0.0f))) one_by_one(i + s * L, i + (s + 1) * L);
            }
        }
    }
    one_by_one(i, n);
}

using RowsFn = void(const ColorOps&, bool, const float*, float*, std::size_t, const float*, const float*);

// One copy of the loop per register width, each compiled for the instructions it needs
// (everything it calls inlined into it); simd_level() picks one at run time.
#if defined(__x86_64__)
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::flatten]] void chroma_rows16(
    const ColorOps& ops, bool neutral, const float* in, float* out, std::size_t n, const float* sat, const float* hue) {
    chroma_rows<lanes::F16>(ops, neutral, in, out, n, sat, hue);
}
[[gnu::target("avx2"), gnu::flatten]] void chroma_rows8(const ColorOps& ops, bool neutral, const float* in, float* out,
                                                        std::size_t n, const float* sat, const float* hue) {
    chroma_rows<lanes::F8>(ops, neutral, in, out, n, sat, hue);
}
#endif
[[gnu::flatten]] void chroma_rows4(const ColorOps& ops, bool neutral, const float* in, float* out, std::size_t n,
                                   const float* sat, const float* hue) {
    chroma_rows<lanes::F4>(ops, neutral, in, out, n, sat, hue);
}

RowsFn* pick_chroma_rows() {
#if defined(__x86_64__)
    return lanes::by_width(chroma_rows16, chroma_rows8, chroma_rows4);
#else
    return lanes::by_width<RowsFn>(nullptr, nullptr, chroma_rows4);
#endif
}

}  // namespace

void ColorOps::apply_many(std::span<const std::array<float, 3>> in, std::span<std::array<float, 3>> out,
                          std::span<const float> local_sat, std::span<const float> local_hue) const noexcept {
    const std::size_t n = std::min(in.size(), out.size());
    if (n == 0) return;
    // Local changes shorter than the pixels count as 0 past their end: the whole-block path
    // takes only complete ones.
    const bool sat_full = local_sat.size() >= n, hue_full = local_hue.size() >= n;
    if (hue_work() || (!local_sat.empty() && !sat_full) || (!local_hue.empty() && !hue_full)) {
        const auto at = [](std::span<const float> v, std::size_t i) { return i < v.size() ? v[i] : 0.0f; };
        for (std::size_t i = 0; i < n; ++i) out[i] = apply(in[i], at(local_sat, i), at(local_hue, i));
        return;
    }
    if (leaves(0.0f, 0.0f) && local_sat.empty() && local_hue.empty()) {
        std::memmove(out.data(), in.data(), n * sizeof(in[0]));
        return;
    }
    static RowsFn* const rows = pick_chroma_rows();
    rows(*this, leaves(0.0f, 0.0f), in.data()->data(), out.data()->data(), n, local_sat.empty() ? nullptr : local_sat.data(),
         local_hue.empty() ? nullptr : local_hue.data());
}

}  // namespace zorva::pipeline::colorops
