// Arithmetic shared by the one-colour and sixteen-lane paths of HsvTable, so that both round
// identically. Everything is 32-bit float; NaN inputs fall to the low end of every clamp and
// never reach an integer conversion.
#pragma once

#include <cmath>
#include <cstddef>

#include "zorva/raw/hsv_table.h"

namespace zorva::raw::profile::hsv {

inline constexpr HsvEntry IDENTITY{0.0f, 1.0f, 1.0f};

// Into [0, period): the cheap cases first, the floating remainder only far outside.
inline float wrap(float h, float period) noexcept {
    if (h >= 0.0f && h < period) return h;
    if (h > -period && h < 0.0f) return h + period;
    if (h >= period && h < 2.0f * period) return h - period;
    float r = std::fmod(h, period);
    if (r < 0.0f) r += period;
    return r;
}

inline float clamp01(float x) noexcept { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Integer part of x limited to 0..top; NaN gives 0.
inline std::size_t index_of(float x, std::size_t top) noexcept {
    if (!(x > 0.0f)) return 0;
    if (!(x < static_cast<float>(top))) return top;
    const auto i = static_cast<std::size_t>(x);
    return i < top ? i : top;
}

inline float lerp(float a, float b, float f) noexcept { return a + f * (b - a); }

inline float srgb_encode(float x) noexcept {
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

inline float srgb_decode(float x) noexcept {
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

// Grid position of one lookup: the corner indices and the fractions of each axis.
struct Cell {
    std::size_t h0, h1, s0, s1, v0, v1;
    float fh, fs, fv;
};

inline Cell cell(const HsvTable& t, float hue, float sat, float val) noexcept {
    Cell c{};
    const std::size_t H = t.hue_divisions;
    const std::size_t S = t.sat_divisions;
    const std::size_t V = t.val_divisions;
    const float hf = static_cast<float>(H);
    float p = wrap(hue, 360.0f) / 360.0f * hf;
    p = p > 0.0f ? (p < hf ? p : hf) : 0.0f;
    c.h0 = index_of(p, H - 1);
    c.fh = clamp01(p - static_cast<float>(c.h0));
    c.h1 = (c.h0 + 1) % H;

    const float q = clamp01(sat) * static_cast<float>(S - 1);
    c.s0 = index_of(q, S >= 2 ? S - 2 : 0);
    c.s1 = c.s0 + 1 < S - 1 ? c.s0 + 1 : S - 1;
    c.fs = clamp01(q - static_cast<float>(c.s0));

    if (V < 2) {
        c.v0 = c.v1 = 0;
        c.fv = 0.0f;
    } else {
        const float r = clamp01(val) * static_cast<float>(V - 1);
        c.v0 = index_of(r, V - 2);
        c.v1 = c.v0 + 1;
        c.fv = clamp01(r - static_cast<float>(c.v0));
    }
    return c;
}

inline std::size_t flat(const HsvTable& t, std::size_t h, std::size_t s, std::size_t v) noexcept {
    return s + t.sat_divisions * (h + t.hue_divisions * v);
}

inline const HsvEntry& entry(const HsvTable& t, std::size_t i) noexcept {
    return i < t.data.size() ? t.data[i] : IDENTITY;
}

// The eight corner entries of a cell: (h0,s0), (h0,s1), (h1,s0), (h1,s1) at v0, then at v1.
using Corners = std::array<HsvEntry, 8>;

inline Corners gather(const HsvTable& t, const Cell& c) noexcept {
    return {entry(t, flat(t, c.h0, c.s0, c.v0)), entry(t, flat(t, c.h0, c.s1, c.v0)),
            entry(t, flat(t, c.h1, c.s0, c.v0)), entry(t, flat(t, c.h1, c.s1, c.v0)),
            entry(t, flat(t, c.h0, c.s0, c.v1)), entry(t, flat(t, c.h0, c.s1, c.v1)),
            entry(t, flat(t, c.h1, c.s0, c.v1)), entry(t, flat(t, c.h1, c.s1, c.v1))};
}

// Along saturation, then hue, then (for a three-dimensional table) value.
inline float interpolate(float e0, float e1, float e2, float e3, float e4, float e5, float e6, float e7,
                         float fh, float fs, float fv, bool three_d) noexcept {
    const float lo = lerp(lerp(e0, e1, fs), lerp(e2, e3, fs), fh);
    if (!three_d) return lo;
    const float hi = lerp(lerp(e4, e5, fs), lerp(e6, e7, fs), fh);
    return lerp(lo, hi, fv);
}

// The colour's hue (degrees), saturation and lookup value, and its maximum.
struct Hsv {
    float hue, sat, val, top;
};

inline Hsv to_hsv(const HsvTable& t, float r, float g, float b) noexcept {
    const float top = std::fmax(r, std::fmax(g, b));
    const float low = std::fmin(r, std::fmin(g, b));
    const float d = top - low;
    float h = 0.0f;
    if (d > 0.0f) {
        if (top == r) h = wrap((g - b) / d, 6.0f);
        else if (top == g) h = (b - r) / d + 2.0f;
        else h = (r - g) / d + 4.0f;
    }
    const float v = t.srgb_value ? srgb_encode(top < 1.0f ? top : 1.0f) : top;
    return {h * 60.0f, d / top, v, top};
}

// Steps after the lookup: scaled saturation and value, shifted hue, back to RGB.
inline std::array<float, 3> from_hsv(const HsvTable& t, const Hsv& c, const HsvEntry& k) noexcept {
    const float s = c.sat <= 1.0f ? std::fmin(c.sat * k[1], 1.0f) : c.sat * std::fmin(k[1], 1.0f);
    float v = 0.0f;
    if (t.srgb_value) {
        if (c.top <= 1.0f) v = k[2] == 1.0f ? c.top : srgb_decode(std::fmin(c.val * k[2], 1.0f));
        else v = c.top * std::fmin(srgb_decode(std::fmin(k[2], 1.0f)), 1.0f);
    } else {
        v = c.top <= 1.0f ? std::fmin(c.top * k[2], 1.0f) : c.top * std::fmin(k[2], 1.0f);
    }
    const float h = wrap(c.hue + k[0], 360.0f) / 60.0f;
    const std::size_t i = index_of(h, 5);
    const float f = h - static_cast<float>(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float u = v * (1.0f - s * (1.0f - f));
    switch (i) {
        case 0: return {v, u, p};
        case 1: return {q, v, p};
        case 2: return {p, v, u};
        case 3: return {p, q, v};
        case 4: return {u, p, v};
        default: return {v, p, q};
    }
}

inline bool passes_through(float top) noexcept { return !(std::isfinite(top) && top > 0.0f); }

}  // namespace zorva::raw::profile::hsv
