#include "zorva/pipeline/local/noise.h"

#include <algorithm>
#include <cmath>

#include "local/plane_ops.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/masks/shapes.h"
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

// The chromaticity's three planes blurred together (each as its own plane blur, to the bit),
// made row by row inside the blur and recomputed per pixel for the mix, a tile of rows at a
// time: the blur makes each row before its tile is mixed in place, so only a few tiles of
// blurred rows are held, never planes of the whole picture.
void color_step(raster::RgbImage& image, const NrColor& p) {
    const std::size_t w = image.width();
    Rgb* pixels = image.pixels().data();
    const float amount = p.amount;
    const auto chroma_row = [&](std::size_t y, std::span<float> row) {
        const Rgb* px = pixels + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            const Rgb c = masks::chromaticity(px[x]);
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        }
    };
    const auto mix_rows = [&](std::size_t y0, std::size_t rows, const std::array<const float*, 3>& bp) {
        raster::par_rows(std::span<Rgb>(pixels + y0 * w, rows * w), w, [&](std::size_t i, std::span<Rgb> row) {
            const std::size_t at = i * w;
            for (std::size_t x = 0; x < row.size(); ++x) {
                const Rgb px = row[x];
                const Rgb c = masks::chromaticity(px);
                const float lum = 0.2627f * px.r + 0.678f * px.g + 0.0593f * px.b;
                // Every lit pixel's chromaticity has luminance 1 and a black one's 0, so the
                // blur's luminance is the share of lit neighbours: dividing by it leaves black
                // pixels out of the average instead of darkening the pixels beside them.
                Rgb b{bp[0][at + x], bp[1][at + x], bp[2][at + x]};
                const float share = 0.2627f * b.r + 0.678f * b.g + 0.0593f * b.b;
                if (share > 1e-6f) b = {b.r / share, b.g / share, b.b / share};
                const auto mix = [&](float c0, float c1) {
                    const float v = (c0 + (c1 - c0) * amount) * lum;
                    return v > 0.0f ? v : 0.0f;
                };
                row[x] = {mix(c.r, b.r), mix(c.g, b.g), mix(c.b, b.b)};
            }
        });
    };
    raster::gaussian_planes_banded<3>(w, image.height(), p.sigma, chroma_row, mix_rows);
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
