/*
 * Answers two questions about a picture: where its subject probably lies, and what colour sits
 * under a given point. The first scores 8-bit pixels by position and local contrast, then returns
 * the centroid of the best-scoring area as fractions of width and height. The second follows the
 * render plan up to linear pixels, then averages a small neighbourhood in Oklab. Both return
 * nullopt when they have no usable answer.
 */
#include "zorva/pipeline/local/color_range.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "oklab.h"
#include "zorva/pipeline/masks/shapes.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::local {

using masks::sstep;

std::optional<std::array<double, 2>> subject_hint(std::span<const std::uint8_t> rgb, std::size_t width,
                                                   std::size_t height) {
    if (width < 8 || height < 8) return std::nullopt;
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    // The division test comes first so that width * height cannot wrap before it is used, and the
    // second test does the same for the factor of 3.
    if (width > max / height || width * height > max / 3 || rgb.size() < width * height * 3) return std::nullopt;
    raster::Plane l = raster::Plane::zeroed(width, height);
    raster::par_rows(l.pixels(), width, [&](std::size_t y, std::span<float> row) {
        const std::uint8_t* p = rgb.data() + 3 * y * width;
        for (std::size_t x = 0; x < width; ++x, p += 3) {
            const float v = (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.0f;
            // The floor of one 8-bit step keeps log2 finite: black becomes about -8.
            row[x] = std::log2(std::max(v, 1.0f / 255.0f));
        }
    });
    const float long_side = static_cast<float>(std::max(width, height));
    const raster::Plane blurred = raster::gaussian(l, long_side * 0.03f);
    raster::Plane e = raster::Plane::zeroed(width, height);
    raster::par_rows(e.pixels(), width, [&](std::size_t y, std::span<float> row) {
        const float v = static_cast<float>(y) / static_cast<float>(height);
        for (std::size_t x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(width);
            // An ellipse centred slightly below the middle; d is 0 at (0.5, 0.55) and reaches 1 at
            // u = 0.85 on the same row.
            const float du = (u - 0.5f) / 0.35f, dv = (v - 0.55f) / 0.4f;
            const float d = std::sqrt(du * du + dv * dv);
            const float c = std::fabs(l.at(x, y) - blurred.at(x, y));
            // Position can bring the score to zero, but low contrast only halves it, so a flat
            // picture still yields a central hint.
            row[x] = (1.0f - sstep(0.6f, 1.0f, d)) * (0.5f + 0.5f * sstep(0.05f, 0.6f, c));
        }
    });
    // Spreads the score so that a broad area outweighs an isolated sharp pixel. The 0.5 minimum
    // matters only for long sides below 10.
    e = raster::gaussian(e, std::max(long_side * 0.05f, 0.5f));
    float m = 0.0f;
    for (const float v : e.pixels())
        if (std::isfinite(v)) m = std::max(m, v);
    if (m <= 0.0f) return std::nullopt;
    double w = 0, sx = 0, sy = 0;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const float v = e.at(x, y);
            // Only scores within 10 % of the peak count, which keeps the weak surroundings from
            // pulling the centroid. The negated test also skips NaN.
            if (!(v >= 0.9f * m)) continue;
            w += v;
            sx += static_cast<double>(v) * static_cast<double>(x);
            sy += static_cast<double>(v) * static_cast<double>(y);
        }
    if (w <= 0) return std::nullopt;
    // The half pixel moves from index to pixel centre: a mean x of 49.5 in a width of 100 gives
    // 0.5.
    return std::array<double, 2>{(sx / w + 0.5) / static_cast<double>(width), (sy / w + 0.5) / static_cast<double>(height)};
}

std::optional<std::array<double, 3>> color_range_sample(const raster::RgbImage& image, const SourceInfo& source,
                                                        const develop::settings::SettingsHandle& settings,
                                                        const RenderRequest& request, double x, double y) {
    using develop::settings::DevelopSettings;
    const auto rendition = settings_for(DevelopSettings::effective(settings), request);
    const Plan p = plan(image, source, rendition, request);
    const auto W = static_cast<std::uint32_t>(p.render_width), H = static_cast<std::uint32_t>(p.render_height);
    // Where the point lands, before rendering anything.
    const geom::Point at = p.frame.norm_to_out(W, H).apply(x, y);
    const double fx = std::floor(at.x), fy = std::floor(at.y);
    // Written as a negated conjunction so that NaN coordinates fail too; the casts below need
    // values already known to be in range.
    if (!(fx >= 0 && fy >= 0 && fx < W && fy < H)) return std::nullopt;
    const auto ix = static_cast<std::size_t>(fx), iy = static_cast<std::size_t>(fy);
    raster::RgbImage linear = p.frame.sample(image, W, H);
    lin_cpu(linear, source, p);
    // Exposure counts in stops, so a setting of 1 doubles the linear values.
    const float g = std::exp2(static_cast<float>(p.settings->light.exposure));
    std::array<double, 3> sum{};
    std::size_t n = 0;
    // A 3 × 3 window clipped at the borders, so a corner averages 4 pixels. H - 1 cannot wrap
    // because iy < H has been established.
    for (std::size_t yy = iy == 0 ? 0 : iy - 1; yy <= std::min<std::size_t>(iy + 1, H - 1); ++yy)
        for (std::size_t xx = ix == 0 ? 0 : ix - 1; xx <= std::min<std::size_t>(ix + 1, W - 1); ++xx) {
            const raster::Rgb px = linear.at(xx, yy);
            oklab::Vec3 c{g * px.r, g * px.g, g * px.b};
            // Compresses open-ended linear light below 1 before the Oklab conversion: 1 becomes
            // 0.5 and 3 becomes 0.75.
            for (float& v : c) v = v / (1.0f + v);
            const oklab::Vec3 lab = oklab::from_rgb(c);
            for (int k = 0; k < 3; ++k) sum[static_cast<std::size_t>(k)] += lab[static_cast<std::size_t>(k)];
            ++n;
        }
    for (double& v : sum) v /= static_cast<double>(n);
    return sum;
}

}  // namespace zorva::pipeline::local
