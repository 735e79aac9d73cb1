// The per-pixel colour operations. The path without hue work (vibrance, saturation and
// grading only) is written over lanes, so that apply_many runs it four pixels at a time
// with exactly the results of apply.

#include <cmath>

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
    const V low = splat<V>(1.0f) - min_of(max_of(c / splat<V>(0.22f), splat<V>(0.0f)), splat<V>(1.0f));
    V skin = splat<V>(1.0f);
    if (vibrance > 0.0f) {
        const V q = from_skin(h, skin_hue) / splat<V>(0.35f);
        skin = splat<V>(1.0f) - splat<V>(0.6f) * lanes::exp_neg(-(q * q));
    }
    return max_of(splat<V>(1.0f) + splat<V>(vibrance) * (low * low) * skin * splat<V>(1.2f), splat<V>(0.0f));
}

float dot(const Bands& w, const Bands& v) {
    float s = 0.0f;
    for (std::size_t i = 0; i < BAND_COUNT; ++i) s += w[i] * v[i];
    return s;
}

// Shadows, midtones and highlights by OkLab lightness, then the global wheel in full.
template <class V>
oklab::Vec3Of<V> graded(const ColorOps& ops, oklab::Vec3Of<V> lab) {
    if (ops.grading) {
        const V l = lab[0];
        const float m = 0.5f - ops.balance * 0.25f;
        const float width = 0.15f + ops.blending * 0.5f;
        const V ws = splat<V>(1.0f) - oklab::smoothstep(splat<V>(m - width), splat<V>(m + 0.25f * width), l);
        const V wh = oklab::smoothstep(splat<V>(m - 0.25f * width), splat<V>(m + width), l);
        const V wm = max_of(splat<V>(1.0f) - ws - wh, splat<V>(0.0f));
        const std::array<V, 4> weight{ws, wm, wh, splat<V>(1.0f)};
        for (std::size_t i = 0; i < 4; ++i) {
            lab[0] += splat<V>(ops.wheels[i].l) * weight[i];
            lab[1] += splat<V>(ops.wheels[i].a) * weight[i];
            lab[2] += splat<V>(ops.wheels[i].b) * weight[i];
        }
    }
    return oklab::to_rgb(lab);
}

// Chroma changes only: no angle is needed unless vibrance spares skin. A saturation factor
// of exactly 1 leaves chroma as it is, so it needs no test.
template <class V>
oklab::Vec3Of<V> chroma_only(const ColorOps& ops, const oklab::Vec3Of<V>& rgb, V local_sat) {
    auto [l, a, b] = oklab::from_rgb(rgb);
    const V c2 = a * a + b * b;
    const V c0 = lanes::sqrt(c2);
    V c = c0;
    if (ops.vibrance != 0.0f) {
        const V h = ops.vibrance > 0.0f ? lanes::atan2(b, a) : splat<V>(0.0f);
        c = c * vibrance_factor(ops.vibrance, c, h, ops.skin_hue);
    }
    c = c * max_of(splat<V>(1.0f + ops.saturation) + local_sat, splat<V>(0.0f));
    const V k = select(c2 > splat<V>(0.0f), c / c0, splat<V>(1.0f));
    return graded<V>(ops, {l, a * k, b * k});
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
    if (!hue_work() && local_hue == 0.0f) return chroma_only<float>(*this, rgb, local_sat);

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
    return graded<float>(*this, {l, c * std::cos(h), c * std::sin(h)});
}

std::array<float, 3> ColorOps::grade(const std::array<float, 3>& lab) const noexcept { return graded<float>(*this, lab); }

void ColorOps::apply_many(std::span<const std::array<float, 3>> in, std::span<std::array<float, 3>> out,
                          std::span<const float> local_sat, std::span<const float> local_hue) const noexcept {
    constexpr std::size_t L = 4;
    const std::size_t n = std::min(in.size(), out.size());
    const auto sat_at = [&](std::size_t i) { return i < local_sat.size() ? local_sat[i] : 0.0f; };
    const auto hue_at = [&](std::size_t i) { return i < local_hue.size() ? local_hue[i] : 0.0f; };
    std::size_t i = 0;
    if (!hue_work()) {
        for (; i + L <= n; i += L) {
            bool turned = false, left = true;
            for (std::size_t j = 0; j < L; ++j) {
                turned |= hue_at(i + j) != 0.0f;
                left &= leaves(sat_at(i + j), hue_at(i + j));
            }
            if (left) {
                for (std::size_t j = 0; j < L; ++j) out[i + j] = in[i + j];
                continue;
            }
            if (turned) {
                for (std::size_t j = 0; j < L; ++j) out[i + j] = apply(in[i + j], sat_at(i + j), hue_at(i + j));
                continue;
            }
            oklab::Vec3Of<lanes::F4> rgb;
            lanes::F4 sat;
            for (std::size_t j = 0; j < L; ++j) {
                for (std::size_t ch = 0; ch < 3; ++ch) rgb[ch][j] = in[i + j][ch];
                sat[j] = sat_at(i + j);
            }
            const auto res = chroma_only<lanes::F4>(*this, rgb, sat);
            for (std::size_t j = 0; j < L; ++j) {
                out[i + j] = leaves(sat[j], 0.0f) ? in[i + j] : std::array<float, 3>{res[0][j], res[1][j], res[2][j]};
            }
        }
    }
    for (; i < n; ++i) out[i] = apply(in[i], sat_at(i), hue_at(i));
}

}  // namespace zorva::pipeline::colorops
