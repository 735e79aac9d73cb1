/*
 * Removes purple and green colour fringes by pulling down OkLab chroma near strong lightness
 * edges. defringe builds a lightness plane, takes its local minimum and maximum, and weights each
 * pixel by edge contrast, chroma and hue. Both extreme planes are complete before the image is
 * rewritten, so the final pass reads neighbours only through them and can run in place with rows
 * in parallel.
 */
#include "zorva/pipeline/optics/defringe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "../oklab.h"
#include "zorva/develop/document.h"

namespace zorva::pipeline::optics {

namespace {

using raster::Rgb;

// The larger or smaller of two values, a NaN losing to a number (as fmax and fmin, but
// branch-free so that rows vectorise).
template <bool MAX>
float pick(float a, float b) {
    if constexpr (MAX) {
        return a != a ? b : (b > a ? b : a);
    } else {
        return a != a ? b : (b < a ? b : a);
    }
}

// The square window of side 2r + 1 is split into a pass along rows and a pass down columns, which
// gives the same extreme with far fewer reads. The window is cut off at the borders. Width and
// height must not be zero, since w - 1 and h - 1 are unsigned.
template <bool MAX>
raster::Plane extreme_filter(const raster::Plane& plane, std::size_t r) {
    const std::size_t w = plane.width(), h = plane.height();
    raster::PixelVec<float> across(plane.pixel_count());
    raster::par_rows(std::span<float>(across), w, [&](std::size_t y, std::span<float> out) {
        const auto in = plane.row(y);
        for (std::size_t x = 0; x < w; ++x) {
            // Testing x >= r first keeps the unsigned subtraction from wrapping: x = 2 with r = 5
            // starts at 0.
            const std::size_t lo = x >= r ? x - r : 0, hi = std::min(x + r, w - 1);
            float m = in[lo];
            for (std::size_t i = lo + 1; i <= hi; ++i) m = pick<MAX>(m, in[i]);
            out[x] = m;
        }
    });
    raster::PixelVec<float> result(plane.pixel_count());
    raster::par_rows(std::span<float>(result), w, [&](std::size_t y, std::span<float> out) {
        const std::size_t lo = y >= r ? y - r : 0, hi = std::min(y + r, h - 1);
        std::copy_n(across.data() + lo * w, w, out.data());
        for (std::size_t j = lo + 1; j <= hi; ++j) {
            const float* in = across.data() + j * w;
            for (std::size_t x = 0; x < w; ++x) out[x] = pick<MAX>(out[x], in[x]);
        }
    });
    return raster::Plane(w, h, std::move(result));
}

// t²·(3 − 2t) with t clamped into [0, 1].
float smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// OkLab of a pixel, its channels clamped below at 0.
oklab::Vec3 lab_of(const Rgb& p) {
    return oklab::from_rgb(oklab::Vec3{std::max(p.r, 0.0f), std::max(p.g, 0.0f), std::max(p.b, 0.0f)});
}

struct HueRange {
    float centre;
    float half_width;
    float strength;

    // hue/100·120 + base for both ends, ordered.
    static HueRange of(double lo, double hi, double base, double amount) {
        // Ends of 30 and 70 become base + 36 and base + 84, so the centre is base + 60 and the
        // half width 24. Strength reaches 1 at an amount of 8; an amount of 0 switches the range
        // off.
        float a = static_cast<float>(lo) / 100.0f * 120.0f + static_cast<float>(base);
        float b = static_cast<float>(hi) / 100.0f * 120.0f + static_cast<float>(base);
        if (a > b) std::swap(a, b);
        return {(a + b) / 2.0f, (b - a) / 2.0f, std::min(0.125f * static_cast<float>(amount), 1.0f)};
    }

    // Full inside the range, fading to 0 over 8° outside it.
    float weight(float hue) const {
        // Distance is taken the short way round the circle: hue 350 against centre 10 gives 340,
        // then 20. Inside the range the smoothstep argument is negative and clamps to 0, leaving
        // full strength; 4° outside, half remains.
        float d = std::fmod(std::abs(hue - centre), 360.0f);
        if (d > 180.0f) d = 360.0f - d;
        return strength * (1.0f - smoothstep((d - half_width) / 8.0f));
    }
};

}  // namespace

raster::Plane min_filter(const raster::Plane& plane, std::uint32_t radius, bool max) {
    if (plane.empty()) return plane;
    return max ? extreme_filter<true>(plane, radius) : extreme_filter<false>(plane, radius);
}

void defringe(raster::RgbImage& image, const develop::settings::DevelopSettings& settings, double scale) {
    const auto& o = settings.optics();
    if (!settings.section_enabled("optics")) return;
    if (o.defringe_purple_amount <= 0 && o.defringe_green_amount <= 0) return;
    if (image.empty()) return;

    const std::size_t w = image.width(), h = image.height();
    const double reach = std::min(std::max(o.defringe_purple_amount, o.defringe_green_amount),
                                  develop::settings::Optics::DEFRINGE_MAX_AMOUNT);
    // The window grows with amount and scale: a reach of 5 at scale 2 gives a radius of 5. The
    // clamp below keeps at least one neighbour in view and bounds the value before the integer
    // cast; a non-finite result becomes 1.
    const double r = std::round(scale * (1.0 + 0.3 * reach));
    const auto radius = static_cast<std::uint32_t>(
        std::isfinite(r) ? std::clamp(r, 1.0, static_cast<double>(std::max(w, h))) : 1.0);

    // OkLab lightness of every pixel; a and b are worked out again for the few edge pixels.
    const raster::Plane lightness = image.map([](const Rgb& p) { return lab_of(p)[0]; });
    const raster::Plane lmin = min_filter(lightness, radius, false);
    const raster::Plane lmax = min_filter(lightness, radius, true);

    const HueRange purple = HueRange::of(o.defringe_purple_hue_lo, o.defringe_purple_hue_hi,
                                         develop::settings::Optics::PURPLE_HUE_BASE_DEG, o.defringe_purple_amount);
    const HueRange green = HueRange::of(o.defringe_green_hue_lo, o.defringe_green_hue_hi,
                                        develop::settings::Optics::GREEN_HUE_BASE_DEG, o.defringe_green_amount);

    raster::par_rows(image.pixels(), w, [&](std::size_t y, std::span<Rgb> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            const std::size_t i = y * w + x;
            // Edge factor: 0 up to a local lightness span of 0.08, 0.5 at 0.165 and 1 from 0.25.
            // The negated tests here and below also skip NaN.
            const float e = smoothstep((lmax.pixels()[i] - lmin.pixels()[i] - 0.08f) / 0.17f);
            if (!(e > 0)) continue;
            const auto [L, a, b] = lab_of(row[x]);
            const float chroma = std::sqrt(a * a + b * b);
            // Near-grey pixels have no dependable hue, so this factor is 0 up to chroma 0.015 and
            // 1 from 0.05.
            const float c = smoothstep((chroma - 0.015f) / 0.035f);
            if (!(c > 0)) continue;
            float hue = std::fmod(std::atan2(b, a) * (180.0f / oklab::PI), 360.0f);
            if (hue < 0) hue += 360.0f;
            // The larger hue weight is used, not the sum, so overlapping ranges don't add up.
            const float weight = std::max(purple.weight(hue), green.weight(hue)) * e * c;
            if (!(weight > 0)) continue;
            // Scaling a and b alike keeps hue and lightness: a weight of 0.75 leaves a quarter of
            // the chroma.
            const float k = 1.0f - std::min(weight, 1.0f);
            const auto rgb = oklab::to_rgb(oklab::Vec3{L, k * a, k * b});
            row[x] = {std::max(rgb[0], 0.0f), std::max(rgb[1], 0.0f), std::max(rgb[2], 0.0f)};
        }
    });
}

}  // namespace zorva::pipeline::optics
