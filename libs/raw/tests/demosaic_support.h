// Helpers for demosaic tests: mosaics made from RGB pictures or from functions.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "zorva/raster/image.h"
#include "zorva/raw/cfa.h"
#include "zorva/raw/demosaic.h"
#include "zorva/raw/normalized.h"

namespace zorva::raw::testing {

inline std::uint8_t colour_at(const Cfa& cfa, std::size_t x, std::size_t y) {
    return cfa.pattern[(y % cfa.height) * cfa.width + x % cfa.width];
}

// One sample per pixel: the channel of the pattern colour at (x, y); a cell above 2 takes green.
inline Normalized mosaic_of(const raster::Image<raster::Rgb>& rgb, const Cfa& cfa) {
    Normalized n{{}, cfa, rgb.width(), rgb.height(), 1};
    n.samples.reserve(rgb.pixel_count());
    for (std::size_t y = 0; y < rgb.height(); ++y) {
        for (std::size_t x = 0; x < rgb.width(); ++x) {
            const auto& p = rgb(x, y);
            const std::uint8_t c = colour_at(cfa, x, y);
            n.samples.push_back(c == 0 ? p.r : c == 2 ? p.b : p.g);
        }
    }
    return n;
}

inline Normalized mosaic_fn(std::size_t w, std::size_t h, const Cfa& cfa,
                            const std::function<float(std::size_t, std::size_t)>& f) {
    Normalized n{{}, cfa, w, h, 1};
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) n.samples.push_back(f(x, y));
    return n;
}

inline demosaic::Mosaic view(const Normalized& n) { return demosaic::Mosaic{n.samples, *n.cfa, n.width, n.height}; }

}  // namespace zorva::raw::testing
