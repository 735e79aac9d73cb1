#include "zorva/pipeline/local/noise.h"

#include <algorithm>
#include <cmath>

#include "lanes.h"
#include "local/plane_ops.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/profiling.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::local {

namespace {

using raster::Plane;
using raster::Rgb;

// Non-zero in single precision.
bool present(double v) { return v > 0x1p-150; }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A radius below one pixel runs at one pixel, its effect scaled by the squared ratio to the
// smallest effective radius; none below 1 %.
struct Radius {
    float sigma;
    float attenuation;
};
std::optional<Radius> radius_of(float sigma) {
    if (sigma >= 1.0f) return Radius{sigma, 1.0f};
    const float b = raster::box_sigma(1.0f);
    const float ratio = sigma / b;
    const float a = std::min(ratio * ratio, 1.0f);
    if (!(a >= 0.01f)) return std::nullopt;
    return Radius{1.0f, a};
}

void luminance_step(raster::RgbImage& image, const NrLuminance& p) {
    const Plane l = log_lum(image);
    Plane f = guided(l, p.sigma, p.eps);
    if (p.contrast > 0.0f) f = nr_restore_contrast(l, f, p);
    const float* lp = l.pixels().data();
    const float* fp = f.pixels().data();
    const std::size_t w = image.width();
    raster::par_rows(image.pixels(), w, [&](std::size_t y, std::span<Rgb> row) {
        const float* lr = lp + y * w;
        const float* fr = fp + y * w;
        for (std::size_t x = 0; x < row.size(); ++x) {
            const float k = std::exp2((fr[x] - lr[x]) * p.strength);
            row[x] = {row[x].r * k, row[x].g * k, row[x].b * k};
        }
    });
}

// The colour step's per-pixel work over interleaved RGB, written once over lanes: V pixels at a
// time, the rest one by one, with the same operations (so the same bits) either way.
constexpr float KR = 0.2627f, KG = 0.678f, KB = 0.0593f;

template <class V>
inline V luminance(V r, V g, V b) {
    using lanes::splat;
    return (splat<V>(KR) * r + splat<V>(KG) * g) + splat<V>(KB) * b;
}

// masks::chromaticity, lane by lane: RGB over max(luminance, 1e-6), a NaN luminance as 1e-6.
template <class V>
inline void chroma_of(V& r, V& g, V& b) {
    const V y = lanes::max_first(luminance(r, g, b), lanes::splat<V>(1e-6f));
    r = r / y;
    g = g / y;
    b = b / y;
}

template <class V>
inline void chroma_pixels(const float* in, float* out) {
    V r, g, b;
    if constexpr (lanes::is_scalar<V>) {
        r = in[0], g = in[1], b = in[2];
    } else {
        lanes::load3(in, r, g, b);
    }
    chroma_of(r, g, b);
    if constexpr (lanes::is_scalar<V>) {
        out[0] = r, out[1] = g, out[2] = b;
    } else {
        lanes::store3(out, r, g, b);
    }
}

// Each pixel's chromaticity mixed towards the blurred one by `amount`, at its own luminance.
// Every lit pixel's chromaticity has luminance 1 and a black one's 0, so the blur's luminance
// is the share of lit neighbours: dividing by it leaves black pixels out of the average
// instead of darkening the pixels beside them.
template <class V>
inline void mix_pixels(float* px, const float* blurred, float amount) {
    using lanes::splat;
    V r, g, b, br, bg, bb;
    if constexpr (lanes::is_scalar<V>) {
        r = px[0], g = px[1], b = px[2], br = blurred[0], bg = blurred[1], bb = blurred[2];
    } else {
        lanes::load3(px, r, g, b);
        lanes::load3(blurred, br, bg, bb);
    }
    const V lum = luminance(r, g, b);
    chroma_of(r, g, b);
    const V share = luminance(br, bg, bb);
    const auto lit = share > splat<V>(1e-6f);
    br = lanes::select(lit, br / share, br);
    bg = lanes::select(lit, bg / share, bg);
    bb = lanes::select(lit, bb / share, bb);
    const V a = splat<V>(amount), zero = splat<V>(0.0f);
    const auto mix = [&](V c0, V c1) {
        const V v = (c0 + (c1 - c0) * a) * lum;
        return lanes::select(v > zero, v, zero);
    };
    r = mix(r, br);
    g = mix(g, bg);
    b = mix(b, bb);
    if constexpr (lanes::is_scalar<V>) {
        px[0] = r, px[1] = g, px[2] = b;
    } else {
        lanes::store3(px, r, g, b);
    }
}

struct ColorRows {
    // n pixels of `in` to their chromaticities in `out`.
    void (*chroma)(const float* in, float* out, std::size_t n);
    // n pixels of `px` mixed in place with their blurred chromaticities.
    void (*mix)(float* px, const float* blurred, std::size_t n, float amount);
};

template <class V>
inline void chroma_row(const float* in, float* out, std::size_t n) {
    std::size_t i = 0;
    if constexpr (!lanes::is_scalar<V>)
        for (constexpr std::size_t L = lanes::width<V>; i + L <= n; i += L) chroma_pixels<V>(in + 3 * i, out + 3 * i);
    for (; i < n; ++i) chroma_pixels<float>(in + 3 * i, out + 3 * i);
}

template <class V>
inline void mix_row(float* px, const float* blurred, std::size_t n, float amount) {
    std::size_t i = 0;
    if constexpr (!lanes::is_scalar<V>)
        for (constexpr std::size_t L = lanes::width<V>; i + L <= n; i += L) mix_pixels<V>(px + 3 * i, blurred + 3 * i, amount);
    for (; i < n; ++i) mix_pixels<float>(px + 3 * i, blurred + 3 * i, amount);
}

#if defined(__x86_64__)
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::flatten]] void chroma_row16(const float* in, float* out,
                                                                                     std::size_t n) {
    chroma_row<lanes::F16>(in, out, n);
}
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::flatten]] void mix_row16(float* px, const float* blurred,
                                                                                  std::size_t n, float amount) {
    mix_row<lanes::F16>(px, blurred, n, amount);
}
[[gnu::target("avx2"), gnu::flatten]] void chroma_row8(const float* in, float* out, std::size_t n) {
    chroma_row<lanes::F8>(in, out, n);
}
[[gnu::target("avx2"), gnu::flatten]] void mix_row8(float* px, const float* blurred, std::size_t n, float amount) {
    mix_row<lanes::F8>(px, blurred, n, amount);
}
#endif
[[gnu::flatten]] void chroma_row4(const float* in, float* out, std::size_t n) { chroma_row<lanes::F4>(in, out, n); }
[[gnu::flatten]] void mix_row4(float* px, const float* blurred, std::size_t n, float amount) {
    mix_row<lanes::F4>(px, blurred, n, amount);
}

ColorRows pick_color_rows() {
#if defined(__x86_64__)
    return {lanes::by_width(chroma_row16, chroma_row8, chroma_row4), lanes::by_width(mix_row16, mix_row8, mix_row4)};
#else
    return {chroma_row4, mix_row4};
#endif
}

// The chromaticity blurred (each channel as its own plane blur, to the bit), made row by row
// inside the blur and recomputed per pixel for the mix: the blur hands over its rows in strips
// of columns while they are in cache and each strip is mixed in place, so no plane of the
// whole picture is made.
void color_step(raster::RgbImage& image, const NrColor& p) {
    static const ColorRows rows = pick_color_rows();
    const std::size_t w = image.width();
    float* pixels = &image.pixels().data()->r;
    const float amount = p.amount;
    raster::gaussian_rows_banded<3>(
        w, image.height(), p.sigma,
        [&](std::size_t y, std::span<float> row) { rows.chroma(pixels + 3 * y * w, row.data(), w); },
        [&](std::size_t y, std::size_t x0, std::size_t x1, const float* blurred) {
            rows.mix(pixels + 3 * (y * w + x0), blurred, x1 - x0, amount);
        });
}

}  // namespace

NrParams nr_params(const develop::settings::DevelopSettings& settings, float nr_scale) {
    const auto& d = settings.detail;
    const float z = std::isfinite(nr_scale) ? clamp01(nr_scale) : 1.0f;
    NrParams out;

    const double lum = d.nr_luminance / 100.0;
    if (present(lum)) {
        const float L = static_cast<float>(lum);
        const float detail = clamp01(static_cast<float>(d.nr_detail / 100.0));
        const float sigma = z * (1.0f + 2.5f * L + 2.5f * (L * L)) * (1.15f - 0.3f * detail);
        if (const auto r = radius_of(sigma)) {
            NrLuminance p;
            p.sigma = r->sigma;
            p.eps = std::max(z * z * (0.5f * std::pow(L, 2.5f) * std::pow(3.0f, 1.0f - 2.0f * detail) + 0.002f), 1e-7f);
            p.strength = std::sqrt(L) * r->attenuation;
            p.contrast = clamp01(static_cast<float>(d.nr_contrast / 100.0));
            p.restore_sigma = std::max(z, 0.4f);
            out.luminance = p;
        }
    }

    const double col = d.nr_color / 100.0;
    if (present(col)) {
        const float C = static_cast<float>(col);
        const float smooth = static_cast<float>(d.nr_color_smoothness / 100.0);
        const float sigma = z * (1.5f + 6.0f * C) * (1.0f + smooth);
        if (const auto r = radius_of(sigma)) {
            const float detail = static_cast<float>(d.nr_color_detail / 100.0);
            out.color = NrColor{r->sigma, r->attenuation * C * (1.0f - 0.5f * detail)};
        }
    }
    return out;
}

void apply_nr(raster::RgbImage& image, const std::optional<NrLuminance>& luminance,
              const std::optional<NrColor>& color) {
    if (luminance) timed("nr luminance", [&] { luminance_step(image, *luminance); });
    if (color) timed("nr colour", [&] { color_step(image, *color); });
}

Plane nr_restore_contrast(const Plane& l, const Plane& f, const NrLuminance& params) {
    const Plane diff = zip_or_fail(f, l, [](float a, float b) { return a - b; });
    const Plane blurred = raster::gaussian(diff, params.restore_sigma);
    const float contrast = params.contrast;
    return zip_or_fail(f, blurred, [contrast](float a, float b) { return a - contrast * b; });
}

}  // namespace zorva::pipeline::local
