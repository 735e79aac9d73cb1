// Normalized: the sensor samples of a raw image's active area, scaled so that each position's
// black level is 0.0 and the white level 1.0 (not clamped; a non-finite value became 0). The
// input of demosaicing.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "zorva/raster/image.h"
#include "zorva/raw/cfa.h"

namespace zorva::raw {

struct Normalized {
    // Row-major, samples_per_pixel values per pixel: width * height * samples_per_pixel in all.
    // Not zero-filled on sizing: normalising writes every value, on the pool.
    raster::PixelVec<float> samples;
    // The pattern phased to the area's top-left pixel; absent for data that is already RGB or grey.
    std::optional<Cfa> cfa;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t samples_per_pixel = 0;
};

}  // namespace zorva::raw
