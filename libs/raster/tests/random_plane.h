#pragma once
// A plane of values drawn uniformly from [0, 1), the same for the same seed.

#include <cstddef>
#include <random>

#include "zorva/raster/image.h"

namespace raster_samples {

inline zorva::raster::Image<float> random_plane(std::size_t w, std::size_t h, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    return zorva::raster::Image<float>::from_fn(w, h, [&](std::size_t, std::size_t) { return d(rng); });
}

}  // namespace raster_samples
