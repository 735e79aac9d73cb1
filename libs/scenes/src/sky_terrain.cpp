/*
 * Colours one sample of sky or of a mountainside, with y growing downwards. The sky is layered
 * from back to front: gradient, sun glow, disk, clouds, stars. Terrain shades the rock below a
 * given crest, lays snow near it and fades the result into fog. Both overwrite out without reading
 * it, and the forms without a memo pass null.
 */
#include <algorithm>
#include <cmath>

#include "colour_ops.h"
#include "noise_with.h"

namespace zorva::scenes::paint {

void sky(Memo* memo, Rgb& out, std::uint32_t seed, const Sky& s, float x, float y) noexcept {
    // Runs from 0 at the horizon and below it to 1 at the top edge, so horizon_y must be above 0.
    const float t = clamp01((s.horizon_y - y) / s.horizon_y);
    const float e = std::pow(t, 0.55f);
    Rgb c = s.horizon + (s.zenith - s.horizon) * e;

    const float d = dist(x - s.sun_x, y - s.sun_y);
    c = c + s.sun_color * s.glow * (0.9f * std::exp(-9.0f * d) + 0.35f * std::exp(-2.6f * d));

    if (s.disk > 0.0f) {
        // The disk is solid up to a distance of 0.0224 and gone at 0.028, with a soft edge
        // between.
        const float k = smoothstep(clamp01((0.028f - d) / 0.0056f));
        c = c + (s.sun_color * s.disk - c) * k;
    }

    if (s.clouds > 0.0f) {
        const float n = noise::fbm(memo, seed ^ 0xC10Du, 1.7f * x + 3.0f, 5.5f * y, 6) * 1.4f * 0.5f + 0.5f;
        const float lo = 1.0f - s.clouds;
        // More clouds lower the threshold: at 0.4, cover starts at n = 0.6 and is full at 0.85.
        // The first factor thins clouds out towards the horizon.
        const float cover = smoothstep(clamp01(t / 0.12f)) * smoothstep(clamp01((n - lo) / ((1.25f - s.clouds) - lo)));
        if (cover > 0.0f) {
            const float m = noise::fbm(memo, seed ^ 0xED9Eu, 6.0f * x, 14.0f * y, 3) * 1.4f * 0.5f + 0.5f;
            const float shade = 0.55f + 0.3f * m;
            const float lit = 0.5f * std::min(s.glow, 1.2f) * (2.5f * std::exp(-2.2f * d) + 0.35f * m);
            const Rgb cloud = s.cloud_color * shade + s.sun_color * lit;
            c = c + (cloud - c) * 0.92f * cover;
        }
    }

    if (s.stars > 0.0f) {
        const std::int32_t i = trunc_i32(900.0f * x), j = trunc_i32(900.0f * y);
        const float r = cell_hash(seed ^ 0x5A5Au, i, j);
        if (r > 0.9965f) {
            // Squaring f makes most stars faint: r = 0.99825 gives f = 0.5 and a quarter of the
            // brightness. The root of t fades them out at the horizon.
            const float f = (r - 0.9965f) / 0.0035f;
            const float q = cell_hash(99, i, j);
            const float b = s.stars * (f * f) * 1.6f * std::sqrt(t);
            c = c + Rgb{0.8f + 0.2f * q, 0.85f + 0.05f * q, 1.0f - 0.25f * q} * b;
        }
    }
    out = c;
}

void terrain(Memo* memo, Rgb& out, const Ridge& r, const Rgb& light, const Rgb& fog, float x, float y, float top,
             float sun_x) noexcept {
    const float d = std::max(y - top, 0.0f);
    const float side = std::signbit(sun_x - x) ? -1.0f : 1.0f;
    const float w = x + noise::fbm(memo, r.seed ^ 0x1Fu, 7.0f * x, 7.0f * y, 2) * 1.4f * 0.03f + 0.15f * d * side;

    // The slope is measured across 0.07 on the coarse shape, so small bumps do not flicker in the
    // light. The tanh passes through zero at the sun's column, which avoids a seam where the light
    // changes sides.
    const float hl = r.base + r.amp * ridge_shape(memo, r, (w - 0.035f) * r.scale, false);
    const float hr = r.base + r.amp * ridge_shape(memo, r, (w + 0.035f) * r.scale, false);
    float lit = std::clamp(std::tanh(10.0f * (sun_x - x)) * (hr - hl) / 0.07f * 1.6f, -1.0f, 1.0f);
    lit = lit * (1.0f - 0.5f * smoothstep(std::min(d / 0.6f, 1.0f)));
    // Haze flattens the relief: 0.5 leaves a fifth of the contrast, and beyond about 0.53 it is
    // held at 0.15.
    const float shade = std::max(1.0f - 1.6f * r.haze, 0.15f) * lit;

    const float m = noise::fbm(memo, r.seed ^ 0x4Du, 38.0f * x, 38.0f * y, 4) * 1.4f * 0.12f;
    const float v = (1.0f - std::min(2.5f * d, 0.45f)) * std::max(0.38f * shade + 0.62f + m, 0.05f);
    Rgb c = r.rock * v + mul(r.rock, light) * 0.35f * std::max(shade, 0.0f);

    if (r.snow > 0.0f) {
        const float sn = (noise::fbm(memo, r.seed ^ 5u, 9.0f * x, 4.0f * y, 3) * 1.4f * 0.5f + 0.5f) * 0.5f + 0.6f;
        // The noise factor makes the snow's lower edge uneven, and the limit itself shrinks with
        // depth.
        const float limit = r.snow * sn * 0.18f * (1.0f - 0.3f * smoothstep(std::min(d / 0.18f, 1.0f)));
        if (d < limit) {
            const float sv = clamp01(0.55f + 0.45f * shade);
            const Rgb snow{0.55f + sv * (light.r + 0.35f - 0.55f), 0.6f + sv * (light.g + 0.35f - 0.6f),
                           0.72f + sv * (light.b + 0.4f - 0.72f)};
            c = c + (snow - c) * 0.95f;
        }
    }
    // Haze is applied last so that it veils snow and rock alike; at 1 only fog remains.
    out = c + (fog - c) * r.haze;
}

void sky(Rgb& out, std::uint32_t seed, const Sky& s, float x, float y) noexcept { sky(nullptr, out, seed, s, x, y); }

void terrain(Rgb& out, const Ridge& r, const Rgb& light, const Rgb& fog, float x, float y, float top,
             float sun_x) noexcept {
    terrain(nullptr, out, r, light, fog, x, y, top, sun_x);
}

}  // namespace zorva::scenes::paint
