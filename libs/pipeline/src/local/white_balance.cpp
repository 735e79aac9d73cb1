/*
 * Turns white balance settings into a 3x3 matrix and applies it, with an exposure-like gain, to
 * linear RGB pixels. effective_wb resolves mode, scale and source into one temperature and tint,
 * and wb_matrix_for compares that with the as-shot white and returns no matrix when they agree.
 * WbGainRows then runs the matrix and gain over a row with the widest kernel that was picked,
 * either in place (wb_gain) or into a new image (wb_gained). Settings on the legacy scale are
 * converted through legacy_white, and normalize_wb writes that conversion back into the settings.
 */
#include "zorva/pipeline/local/white_balance.h"

#include <array>
#include <cmath>
#include <span>

#include "lanes.h"
#include "zorva/pipeline/source.h"
#include "zorva/raw/color.h"

namespace zorva::pipeline::local {

namespace {

using develop::settings::WbMode;
using develop::settings::WbScale;

// Relative white balance: the document's values are used as given.
bool relative(const SourceInfo& s) { return !s.raw || s.relative_wb; }

// Becomes false once normalize_wb has set the scale to Kelvin, which keeps a document from being
// converted twice.
bool legacy_fitted(const SourceInfo& s, const DevelopSettings& d) {
    return s.fitted_look && d.wb.scale == WbScale::Legacy;
}

color::TempTint legacy_conversion(double t, double n, const SourceInfo& s) {
    const double at = s.as_shot_temp, an = s.as_shot_tint;
    // 6500 with tint 0 is the legacy neutral. Returning the as-shot pair exactly, without a round
    // trip through xy, lets the 1e-6 test in wb_matrix_for recognise it and skip the matrix.
    if (std::isfinite(at) && std::isfinite(an) && n == 0.0 && t == 6500.0) return {at, an};
    if (const auto xy = legacy_white(t, n, at, an)) {
        const color::TempTint tt = color::xy_to_temp_tint(*xy);
        if (std::isfinite(tt.temp) && std::isfinite(tt.tint)) return tt;
    }
    // When the conversion fails or isn't finite, the values pass through as they were given.
    return {t, n};
}

struct Cone {
    double rho, gamma, beta;
};

// Takes the chromaticity to XYZ with Y fixed at 1, then through the Bradford matrix to cone
// responses. y must not be 0, since it is the divisor.
Cone cone_of(color::Xy xy) {
    const double X = xy.x / xy.y, Y = 1.0, Z = (1.0 - xy.x - xy.y) / xy.y;
    return {0.8951 * X + 0.2664 * Y - 0.1614 * Z, -0.7502 * X + 1.7135 * Y + 0.0367 * Z,
            0.0389 * X - 0.0685 * Y + 1.0296 * Z};
}

// wb_gain over interleaved RGB, width<V> pixels at a time, the rest one by one (the same
// operations, so the same bits).
struct GainKernel {
    // Row-major. All zeros when with_matrix is false, in which case it isn't read.
    std::array<float, 9> m;
    float gain;
    bool with_matrix;
};

template <class V>
inline void gain_pixels(const GainKernel& k, V& r, V& g, V& b) {
    using lanes::splat;
    if (k.with_matrix) {
        const auto& m = k.m;
        // The brackets fix the order of the additions. Float addition depends on order, so the
        // vector and scalar versions must share it to agree. The results go to r2, g2 and b2
        // because each row needs the original three channels.
        const V r2 = (splat<V>(m[0]) * r + splat<V>(m[1]) * g) + splat<V>(m[2]) * b;
        const V g2 = (splat<V>(m[3]) * r + splat<V>(m[4]) * g) + splat<V>(m[5]) * b;
        const V b2 = (splat<V>(m[6]) * r + splat<V>(m[7]) * g) + splat<V>(m[8]) * b;
        r = r2;
        g = g2;
        b = b2;
    }
    const V gain = splat<V>(k.gain), zero = splat<V>(0.0f);
    r = r * gain;
    g = g * gain;
    b = b * gain;
    // max(v, 0), a NaN included in what becomes 0.
    r = lanes::select(r > zero, r, zero);
    g = lanes::select(g > zero, g, zero);
    b = lanes::select(b > zero, b, zero);
}

// n pixels of `in` balanced into `out` (which may be `in`).
template <class V>
inline void gain_row(const GainKernel& k, const float* in, float* out, std::size_t n) {
    std::size_t i = 0;
    if constexpr (!lanes::is_scalar<V>) {
        constexpr std::size_t L = lanes::width<V>;
        // Whole blocks only: for 20 pixels at width 8 this handles 16 and leaves 4 to the scalar
        // loop. Each block is loaded completely before it is stored, so out may equal in.
        for (; i + L <= n; i += L) {
            V r, g, b;
            lanes::load3(in + 3 * i, r, g, b);
            gain_pixels(k, r, g, b);
            lanes::store3(out + 3 * i, r, g, b);
        }
    }
    for (; i < n; ++i) {
        float r = in[3 * i], g = in[3 * i + 1], b = in[3 * i + 2];
        gain_pixels(k, r, g, b);
        out[3 * i] = r, out[3 * i + 1] = g, out[3 * i + 2] = b;
    }
}

using GainRowFn = void(const GainKernel&, const float*, float*, std::size_t);

#if defined(__x86_64__)
// flatten inlines the templates into this function, so they are compiled for its target
// instruction set. It must only be called on a CPU that has those instructions.
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::flatten]] void gain_row16(const GainKernel& k, const float* in,
                                                                                   float* out, std::size_t n) {
    gain_row<lanes::F16>(k, in, out, n);
}
[[gnu::target("avx2"), gnu::flatten]] void gain_row8(const GainKernel& k, const float* in, float* out, std::size_t n) {
    gain_row<lanes::F8>(k, in, out, n);
}
#endif
[[gnu::flatten]] void gain_row4(const GainKernel& k, const float* in, float* out, std::size_t n) {
    gain_row<lanes::F4>(k, in, out, n);
}

GainRowFn* pick_gain_row() {
#if defined(__x86_64__)
    return lanes::by_width(gain_row16, gain_row8, gain_row4);
#else
    // The type is spelled out because nullptr gives the template nothing to deduce it from.
    return lanes::by_width<GainRowFn>(nullptr, nullptr, gain_row4);
#endif
}

}  // namespace

// The order of the tests matters. As-shot wins for any source. A relative source then uses its
// stored numbers even under a preset mode, and the legacy conversion also comes before the preset
// lookup.
color::TempTint effective_wb(const SourceInfo& source, const DevelopSettings& settings) {
    const auto& wb = settings.wb;
    if (wb.mode == WbMode::AsShot) return {source.as_shot_temp, source.as_shot_tint};
    if (relative(source)) return {wb.temp, wb.tint};
    if (legacy_fitted(source, settings)) return legacy_conversion(wb.temp, wb.tint, source);
    if (const auto preset = develop::settings::wb_preset(wb.mode)) return {preset->temp, preset->tint};
    return {wb.temp, wb.tint};
}

// Treats the legacy setting as a shift away from 6500/0 and applies the same shift to the as-shot
// white: each cone response is as-shot times wanted over reference. Asking for 6500/0 makes that
// ratio 1 and gives the as-shot white back.
std::optional<color::Xy> legacy_white(double temp, double tint, double as_shot_temp, double as_shot_tint) {
    if (!std::isfinite(temp) || !std::isfinite(tint) || !std::isfinite(as_shot_temp) || !std::isfinite(as_shot_tint))
        return std::nullopt;
    const Cone w = cone_of(color::temp_tint_to_xy(temp, tint));
    const Cone r = cone_of(color::temp_tint_to_xy(6500.0, 0.0));
    const Cone s = cone_of(color::temp_tint_to_xy(as_shot_temp, as_shot_tint));
    if (std::fabs(r.rho) < 1e-12 || std::fabs(r.gamma) < 1e-12 || std::fabs(r.beta) < 1e-12) return std::nullopt;
    const double rho = w.rho * s.rho / r.rho, gamma = w.gamma * s.gamma / r.gamma, beta = w.beta * s.beta / r.beta;
    // The inverse of the matrix in cone_of, back to XYZ.
    const double X = 0.9869929054667123 * rho - 0.14705425642099013 * gamma + 0.15996265166373125 * beta;
    const double Y = 0.43230526972339456 * rho + 0.5183602715367776 * gamma + 0.0492912282128556 * beta;
    const double Z = -0.008528664575177328 * rho + 0.04004282165408487 * gamma + 0.9684866957875502 * beta;
    const double sum = X + Y + Z;
    if (sum <= 0.0) return color::D65;
    const double x = X / sum, y = Y / sum;
    // A NaN sum passes the test above, as NaN <= 0 is false, and is caught here.
    if (!std::isfinite(x) || !std::isfinite(y) || !(y > 0.0)) return std::nullopt;
    return color::Xy{x, y};
}

void normalize_wb(DevelopSettings& settings, const SourceInfo& source) {
    auto& wb = settings.wb;
    if (relative(source)) {
        wb.scale = WbScale::Legacy;
        return;
    }
    // The check reads wb.scale, so it has to run before the scale is overwritten below.
    if (legacy_fitted(source, settings) && wb.mode != WbMode::AsShot) {
        const color::TempTint tt = legacy_conversion(wb.temp, wb.tint, source);
        wb.temp = tt.temp;
        wb.tint = tt.tint;
        // Custom keeps the converted numbers in force; under a preset mode on the Kelvin scale,
        // effective_wb would return the preset's values instead.
        wb.mode = WbMode::Custom;
    }
    wb.scale = WbScale::Kelvin;
}

std::optional<color::Mat3f> wb_matrix_for(const SourceInfo& source, const DevelopSettings& settings) {
    const color::TempTint eff = effective_wb(source, settings);
    const double at = source.as_shot_temp, an = source.as_shot_tint;
    // No matrix means the pixels already have the wanted white, so the kernel applies the gain
    // alone.
    if (std::fabs(eff.temp - at) < 1e-6 && std::fabs(eff.tint - an) < 1e-6) return std::nullopt;

    const color::Xy target_xy = color::temp_tint_to_xy(eff.temp, eff.tint);
    if (!relative(source) && source.camera) {
        if (const auto m = raw::color::rebalance(source.camera->data, source.camera->as_shot_xy, target_xy))
            return m->to_f32();
    }
    color::Xy white = target_xy;
    // Uses the legacy white directly, sparing it the detour through temperature and tint that
    // target_xy has taken.
    if (!relative(source) && legacy_fitted(source, settings) && settings.wb.mode != WbMode::AsShot) {
        if (const auto xy = legacy_white(settings.wb.temp, settings.wb.tint, at, an)) white = *xy;
    }
    const color::Mat3 t = color::wb_matrix(color::REC2020, white);
    const color::Mat3 a = color::wb_matrix(color::REC2020, color::temp_tint_to_xy(at, an));
    // Undoes the as-shot balance first, then applies the wanted one.
    const color::Mat3 m = t.mul(a.inverse());
    const auto row = [&](int r) { return m.at(r, 0) + m.at(r, 1) + m.at(r, 2); };
    // A row sum is what (1, 1, 1) becomes in that channel, so k keeps the luminance of that pixel
    // at 1. Row sums of 1.2, 1.0 and 0.8 weigh up to 1.0407, giving k of about 0.961.
    const double k = 1.0 / (0.2627 * row(0) + 0.678 * row(1) + 0.0593 * row(2));
    color::Mat3 scaled = m;
    for (double& v : scaled.m) v *= k;
    return scaled.to_f32();
}

WbGainRows::WbGainRows(const std::optional<color::Mat3f>& matrix, float gain)
    : m_(matrix ? matrix->m : std::array<float, 9>{}), gain_(gain), with_matrix_(matrix.has_value()) {}

void WbGainRows::operator()(const raster::Rgb* in, raster::Rgb* out, std::size_t n) const {
    // Chosen once, on the first call. Initialisation of a local static is thread-safe, which
    // matters because rows run in parallel.
    static GainRowFn* const row = pick_gain_row();
    // Reads the pixels as one run of floats, so Rgb must stay three packed floats in the order r,
    // g, b.
    row(GainKernel{m_, gain_, with_matrix_}, &in->r, &out->r, n);
}

void wb_gain(raster::RgbImage& image, const std::optional<color::Mat3f>& matrix, float gain) {
    const WbGainRows rows(matrix, gain);
    raster::par_rows(image.pixels(), image.width(), [&](std::size_t, std::span<raster::Rgb> pixels) { rows(pixels); });
}

raster::RgbImage wb_gained(const raster::RgbImage& from, const std::optional<color::Mat3f>& matrix, float gain) {
    const WbGainRows rows(matrix, gain);
    const std::size_t w = from.width();
    raster::PixelVec<raster::Rgb> out(from.pixel_count());  // every pixel written below
    const raster::Rgb* in = from.pixels().data();
    raster::par_rows(std::span<raster::Rgb>(out), w, [&](std::size_t y, std::span<raster::Rgb> pixels) {
        // The input row is found from y, so both images must share the width w.
        rows(in + y * w, pixels.data(), pixels.size());
    });
    return raster::RgbImage(from.width(), from.height(), std::move(out));
}

}  // namespace zorva::pipeline::local
