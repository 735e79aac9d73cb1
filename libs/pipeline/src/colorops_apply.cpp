// The per-pixel colour operations.

#include <cmath>

#include "oklab.h"
#include "zorva/pipeline/colorops.h"

namespace zorva::pipeline::colorops {

namespace {

using oklab::max_of;
using oklab::min_of;

// Vibrance lifts low chroma most, and positive vibrance spares hues near skin.
[[gnu::always_inline]] inline float vibrance_factor(float vibrance, float c, float h, float skin_hue) {
    const float low = 1.0f - min_of(max_of(c / 0.22f, 0.0f), 1.0f);
    float skin = 1.0f;
    if (vibrance > 0.0f) {
        const float q = oklab::wrap(h - skin_hue) / 0.35f;
        skin = 1.0f - 0.6f * std::exp(-(q * q));
    }
    return max_of(1.0f + vibrance * (low * low) * skin * 1.2f, 0.0f);
}

float dot(const Bands& w, const Bands& v) {
    float s = 0.0f;
    for (std::size_t i = 0; i < BAND_COUNT; ++i) s += w[i] * v[i];
    return s;
}

// Shadows, midtones and highlights by OkLab lightness, then the global wheel in full.
[[gnu::always_inline]] inline std::array<float, 3> graded(const ColorOps& ops, std::array<float, 3> lab) {
    if (ops.grading) {
        const float l = lab[0];
        const float m = 0.5f - ops.balance * 0.25f;
        const float width = 0.15f + ops.blending * 0.5f;
        const float ws = 1.0f - oklab::smoothstep(m - width, m + 0.25f * width, l);
        const float wh = oklab::smoothstep(m - 0.25f * width, m + width, l);
        const float wm = max_of(1.0f - ws - wh, 0.0f);
        const std::array<float, 4> weight{ws, wm, wh, 1.0f};
        for (std::size_t i = 0; i < 4; ++i) {
            lab[0] += ops.wheels[i].l * weight[i];
            lab[1] += ops.wheels[i].a * weight[i];
            lab[2] += ops.wheels[i].b * weight[i];
        }
    }
    return oklab::to_rgb(lab);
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

std::array<float, 3> ColorOps::apply(const std::array<float, 3>& rgb, float local_sat, float local_hue) const noexcept {
    const bool hue_work = mixer || !points.empty() || bw || local_hue != 0.0f;
    const bool scale_sat = saturation != 0.0f || local_sat != 0.0f;
    if (!hue_work && !grading && vibrance == 0.0f && !scale_sat) return rgb;

    auto [l, a, b] = oklab::from_rgb(rgb);
    if (!hue_work) {
        // Only chroma changes: no angle is needed unless vibrance spares skin.
        const float c2 = a * a + b * b;
        const float c0 = std::sqrt(c2);
        float c = c0;
        if (vibrance != 0.0f) {
            const float h = vibrance > 0.0f ? std::atan2(b, a) : 0.0f;
            c = c * vibrance_factor(vibrance, c, h, skin_hue);
        }
        if (scale_sat) c = c * max_of(1.0f + saturation + local_sat, 0.0f);
        if (c2 > 0.0f) {
            const float k = c / c0;
            a = a * k;
            b = b * k;
        }
        return graded(*this, {l, a, b});
    }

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
    if (scale_sat) c *= max_of(1.0f + saturation + local_sat, 0.0f);
    h += local_hue;
    if (bw) {
        const float mix = dot(band_weights(h), bw_mix);
        l = max_of(l + mix * min_of(c / 0.2f, 1.0f) * 0.25f, 0.0f);
        c = 0.0f;
    }
    return graded(*this, {l, c * std::cos(h), c * std::sin(h)});
}

std::array<float, 3> ColorOps::grade(const std::array<float, 3>& lab) const noexcept { return graded(*this, lab); }

}  // namespace zorva::pipeline::colorops
