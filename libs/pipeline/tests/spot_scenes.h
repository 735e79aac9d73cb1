#pragma once
// Pictures and spots for the retouching tests: smooth textures with nothing repeating, flat
// fields, and plans whose frame shows the whole picture.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/plan.h"
#include "zorva/raster/image.h"

namespace zorva_test {

using zorva::develop::settings::Spot;
using zorva::develop::settings::SpotMode;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

// A plan whose frame maps the oriented photo of w × h onto a render of the same size.
inline zorva::pipeline::Plan whole_picture_plan(std::size_t w, std::size_t h) {
    zorva::pipeline::Plan p;
    p.frame = zorva::pipeline::geometry::Frame::with_lens(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                                          zorva::develop::settings::DevelopSettings{}, true,
                                                          std::nullopt);
    p.scale = static_cast<double>(std::max(w, h));
    return p;
}

// Sums of waves at unrelated frequencies: smooth, varied, repeating nowhere in a picture.
inline Rgb texture_at(double x, double y) {
    const auto wave = [&](double a, double b, double c) { return std::sin(a * x + b * y + c); };
    return Rgb{static_cast<float>(0.35 + 0.12 * wave(0.071, 0.023, 0.3) + 0.08 * wave(-0.031, 0.093, 1.1) +
                                  0.05 * wave(0.157, 0.119, 2.0)),
               static_cast<float>(0.30 + 0.10 * wave(0.043, -0.067, 0.7) + 0.07 * wave(0.113, 0.041, 2.9) +
                                  0.05 * wave(-0.089, 0.171, 0.2)),
               static_cast<float>(0.25 + 0.09 * wave(0.061, 0.081, 1.7) + 0.06 * wave(-0.127, 0.037, 0.9) +
                                  0.04 * wave(0.191, -0.103, 2.4))};
}

inline RgbImage textured(std::size_t w, std::size_t h) {
    return RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) { return texture_at(x + 0.5, y + 0.5); });
}

inline RgbImage flat(std::size_t w, std::size_t h, float v) { return RgbImage::filled(w, h, Rgb{v, v, v}); }

// A circle spot at normalised (x, y).
inline Spot circle(SpotMode mode, double x, double y, double size, std::optional<zorva::geom::Point> offset,
                   double feather = 50.0, double opacity = 100.0) {
    Spot s;
    s.mode = mode;
    s.points = {{x, y}};
    s.size = size;
    s.feather = feather;
    s.opacity = opacity;
    s.source_offset = offset;
    return s;
}

inline bool same_pixels(const RgbImage& a, const RgbImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (std::size_t i = 0; i < a.pixel_count(); ++i) {
        const Rgb& p = a.pixels()[i];
        const Rgb& q = b.pixels()[i];
        if (std::bit_cast<std::uint32_t>(p.r) != std::bit_cast<std::uint32_t>(q.r) ||
            std::bit_cast<std::uint32_t>(p.g) != std::bit_cast<std::uint32_t>(q.g) ||
            std::bit_cast<std::uint32_t>(p.b) != std::bit_cast<std::uint32_t>(q.b))
            return false;
    }
    return true;
}

}  // namespace zorva_test
