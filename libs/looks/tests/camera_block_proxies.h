#pragma once
// Fit proxies of random 4 x 4 blocks: each block's luma drawn log-uniformly, each channel
// tinted around it, and the preview block some rendering of the raw colour.

#include <array>
#include <cmath>
#include <cstddef>
#include <random>

#include "zorva/raster/image.h"

namespace camera_block_proxies {

struct Proxies {
    zorva::raster::RgbImage raw, preview;
};

// Lumas within [low, high], channels within [1 - tint, 1 + tint] of it; `render` takes the raw
// colour to the preview's.
template <class Render>
Proxies blocks(std::size_t w, std::size_t h, unsigned seed, double low, double high, double tint, Render&& render) {
    using zorva::raster::Rgb;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> lum(std::log(low), std::log(high)), t(1 - tint, 1 + tint);
    Proxies p{zorva::raster::RgbImage(w, h, zorva::raster::PixelVec<Rgb>(w * h)),
              zorva::raster::RgbImage(w, h, zorva::raster::PixelVec<Rgb>(w * h))};
    for (std::size_t by = 0; by < h; by += 4)
        for (std::size_t bx = 0; bx < w; bx += 4) {
            const double y = std::exp(lum(rng));
            std::array<double, 3> c{y * t(rng), y * t(rng), y * t(rng)};
            const std::array<double, 3> d = render(c);
            for (std::size_t j = 0; j < 4; ++j)
                for (std::size_t i = 0; i < 4; ++i) {
                    p.raw(bx + i, by + j) = {float(c[0]), float(c[1]), float(c[2])};
                    p.preview(bx + i, by + j) = {float(d[0]), float(d[1]), float(d[2])};
                }
        }
    return p;
}

}  // namespace camera_block_proxies
