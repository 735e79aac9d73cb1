/*
 * Derives automatic tone, white balance and black-and-white mix from a small box-filtered copy of
 * the picture. For tone, scene_log_mean measures the mean brightness in stops, auto_tone turns it
 * into an exposure beside fixed slider values, and apply_to writes the result into the settings.
 * White balance and the mix take weighted averages of their own and only return them. An empty
 * picture gives the as-shot white, a default mix and the default exposure.
 */
#include "zorva/pipeline/auto_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "oklab.h"
#include "zorva/color/cct.h"
#include "zorva/color/matrix.h"
#include "zorva/pipeline/colorops.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/source.h"
#include "zorva/raster/resample.h"
#include "zorva/raw/color.h"

namespace zorva::pipeline {

namespace {

using develop::settings::DevelopSettings;
using raster::Rgb;
using raster::RgbImage;

// Box-filtered to at most m pixels on each side (rounding half away from zero).
RgbImage shrink(const RgbImage& image, double m) {
    // The cap of 1.0 means a picture is never enlarged. With m = 512, 6000 × 4000 gives s = 0.0853
    // and 512 × 341. The sides are divisors, so callers rule out an empty picture first.
    const double w = static_cast<double>(image.width()), h = static_cast<double>(image.height());
    const double s = std::min({m / w, m / h, 1.0});
    const auto side = [s](double v) { return std::max<std::size_t>(static_cast<std::size_t>(std::round(s * v)), 1); };
    return raster::resize(image, side(w), side(h), raster::ResampleFilter::Box);
}

float luminance(const Rgb& p) { return 0.2627f * p.r + 0.678f * p.g + 0.0593f * p.b; }

double round_away(double v) { return std::round(v); }

}  // namespace

std::optional<double> scene_log_mean(const RgbImage& image, const SourceInfo& source, const DevelopSettings& settings) {
    if (image.empty()) return std::nullopt;
    RgbImage values = image;
    // Pixels with a non-finite channel become 0 in both the values and the weights, and dividing
    // the shrunk values by the shrunk weights leaves the mean of the finite ones. If one of four
    // averaged pixels is bad and the rest are 0.4, that is 0.3 / 0.75 = 0.4.
    RgbImage weights = RgbImage::filled(image.width(), image.height(), Rgb{1, 1, 1});
    bool any_finite = false;
    for (std::size_t i = 0; i < values.pixel_count(); ++i) {
        Rgb& p = values.pixels()[i];
        if (std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) {
            any_finite = true;
        } else {
            p = Rgb{0, 0, 0};
            weights.pixels()[i] = Rgb{0, 0, 0};
        }
    }
    if (!any_finite) return std::nullopt;
    RgbImage small = shrink(values, 512);
    const RgbImage small_w = shrink(weights, 512);
    // Only the process and white balance are taken over, so the exposure already set does not feed
    // back into the measurement.
    DevelopSettings def;
    def.process = settings.process;
    def.wb = settings.wb;
    const auto m = local::wb_matrix_for(source, def);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < small.pixel_count(); ++i) {
        const float w = small_w.pixels()[i].r;
        if (!(w > 1e-6f)) continue;
        Rgb p = small.pixels()[i];
        std::array<float, 3> c{p.r / w, p.g / w, p.b / w};
        if (m) c = m->apply(c);
        for (float& v : c) v = std::max(v, 0.0f);
        // Stops relative to 0.18 grey. The floor of 1e-6 limits a black pixel to about −17.5 stops
        // instead of minus infinity.
        const double l = std::log2(std::max(static_cast<double>(luminance({c[0], c[1], c[2]})), 1e-6) / 0.18);
        if (std::isfinite(l)) {
            sum += l;
            ++n;
        }
    }
    if (n == 0) return std::nullopt;
    return sum / static_cast<double>(n);
}

// Overwrites all eight sliders, including those auto_tone leaves at their defaults (whites, blacks
// and saturation).
void AutoTone::apply_to(DevelopSettings& settings) const {
    settings.light.exposure = exposure;
    settings.light.contrast = contrast;
    settings.light.highlights = highlights;
    settings.light.shadows = shadows;
    settings.light.whites = whites;
    settings.light.blacks = blacks;
    settings.color.vibrance = vibrance;
    settings.color.saturation = saturation;
}

AutoTone auto_tone(const RgbImage& image, const SourceInfo& source, const DevelopSettings& settings) {
    AutoTone t;
    // Each stop darker adds only 0.41 of exposure, so dark scenes stay darker than bright ones. A
    // mean of −3 gives 1.23 − 0.58 = 0.65; without a mean the exposure keeps its default.
    if (const auto m = scene_log_mean(image, source, settings))
        t.exposure = round_away(100.0 * std::clamp(-0.41 * *m - 0.58, -2.0, 3.0)) / 100.0;
    t.contrast = 68;
    t.highlights = -66;
    t.shadows = 52;
    t.vibrance = 30;
    return t;
}

std::pair<double, double> auto_wb(const RgbImage& image, const SourceInfo& source) {
    const std::pair<double, double> as_shot{source.as_shot_temp, source.as_shot_tint};
    if (image.empty()) return as_shot;
    const RgbImage small = shrink(image, 256);
    std::array<double, 3> sum{};
    double weights = 0;
    for (const Rgb& p : small.pixels()) {
        const float y = luminance(p);
        // Written as a negated range so that a NaN luminance is skipped too.
        if (!(y >= 0.01f && y <= 2.0f)) continue;
        const float mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
        const double grey = 1.0 - (mx - mn) / (mx + 1e-6);
        // Near-neutral midtones count most. The grey share is squared, so (0.2, 0.2, 0.1) with
        // share 0.5 keeps a quarter of its weight; the second factor peaks at 2^−2.5, about 0.18,
        // and falls to 0 four stops either side.
        const double w = grey * grey * (1.0 - std::min(std::fabs((std::log2(y) + 2.5) / 4.0), 1.0));
        sum[0] += w * p.r;
        sum[1] += w * p.g;
        sum[2] += w * p.b;
        weights += w;
    }
    if (!(weights > 0)) return as_shot;
    const std::array<double, 3> mean{sum[0] / weights, sum[1] / weights, sum[2] / weights};
    std::optional<color::Xy> xy;
    if (source.camera && source.raw && !source.relative_wb)
        xy = raw::color::neutral_white(source.camera->data, mean, source.camera->as_shot_xy);
    if (!xy) {
        const color::Xy white = color::temp_tint_to_xy(source.as_shot_temp, source.as_shot_tint);
        // Without a white from the camera data, the mean is taken as Rec. 2020 and adapted from
        // D65 to the as-shot white, so a neutral mean gives the as-shot white back.
        const auto xyz = color::bradford({0.3127, 0.329}, white).apply(color::REC2020.to_xyz().apply(mean));
        const double total = xyz[0] + xyz[1] + xyz[2];
        xy = total > 0 ? color::Xy{xyz[0] / total, xyz[1] / total} : color::Xy{0.3127, 0.329};
    }
    const color::TempTint tt = color::xy_to_temp_tint(*xy);
    return {round_away(std::clamp(tt.temp, 2000.0, 50000.0)), round_away(std::clamp(tt.tint, -150.0, 150.0))};
}

develop::settings::BwMix auto_bw_mix(const RgbImage& image, const SourceInfo& source, const DevelopSettings& settings) {
    develop::settings::BwMix mix;
    if (image.empty()) return mix;
    RgbImage small = shrink(image, 512);
    DevelopSettings def;
    def.process = settings.process;
    def.wb = settings.wb;
    def.light = settings.light;
    const auto gain = static_cast<float>(std::exp2(def.light.exposure));
    local::wb_gain(small, local::wb_matrix_for(source, def), gain);
    const colorops::Bands& hues = colorops::band_hues();
    constexpr double TWO_PI = 2.0 * std::numbers::pi;
    const auto wrap = [&](double v) {
        v = std::fmod(v, TWO_PI);
        return v < 0 ? v + TWO_PI : v;
    };
    std::array<double, colorops::BAND_COUNT> w{}, s{};
    double lightness = 0;
    for (const Rgb& p : small.pixels()) {
        const oklab::Vec3 lab =
            oklab::from_rgb({std::max(p.r * gain, 0.0f), std::max(p.g * gain, 0.0f), std::max(p.b * gain, 0.0f)});
        const double l = lab[0];
        lightness += l;
        const double x = std::min(std::hypot(static_cast<double>(lab[1]), static_cast<double>(lab[2])) / 0.2, 1.0);
        // Chroma below 0.01 has no dependable hue; such pixels still count in the mean lightness.
        if (x < 0.05) continue;
        const double h = std::atan2(static_cast<double>(lab[2]), static_cast<double>(lab[1]));
        for (std::size_t i = 0; i < hues.size(); ++i) {
            const std::size_t j = (i + 1) % hues.size();
            const double span = wrap(static_cast<double>(hues[j]) - hues[i]), dist = wrap(h - hues[i]);
            if (span < dist) continue;
            // A raised cosine shares the pixel between the two bands around its hue: t is 0 at
            // band i, 0.5 halfway and 1 at band j, and the two shares add up to x.
            const double t = 0.5 - 0.5 * std::cos(std::numbers::pi * dist / span);
            w[i] += x * (1 - t);
            s[i] += x * (1 - t) * l;
            w[j] += x * t;
            s[j] += x * t * l;
            break;
        }
    }
    double total = 0;
    for (const double v : w) total += v;
    if (!(total > 0)) return mix;
    const double mean_l = lightness / static_cast<double>(small.pixel_count());
    double* bands[] = {&mix.red, &mix.orange, &mix.yellow, &mix.green, &mix.aqua, &mix.blue, &mix.purple, &mix.magenta};
    // A band 0.1 lighter than the picture's mean gets +40, and the limit of 60 is reached at 0.15.
    // Bands with under 1% of the weight stay at 0, which also avoids dividing by an empty band's
    // weight.
    for (std::size_t k = 0; k < colorops::BAND_COUNT; ++k)
        *bands[k] = w[k] / total < 0.01 ? 0.0 : round_away(std::clamp(400.0 * (s[k] / w[k] - mean_l), -60.0, 60.0));
    return mix;
}

}  // namespace zorva::pipeline
