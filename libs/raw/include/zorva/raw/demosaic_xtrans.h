// The demosaic method for every pattern that is not a 2 x 2 Bayer pattern, above all X-Trans:
// a green plane from outlier-resistant means of the nearest greens, then red and blue from
// colour differences weighted by green similarity and inverse squared distance.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "zorva/raster/image.h"
#include "zorva/raw/demosaic.h"

namespace zorva::raw::demosaic::xtrans {

struct Offset {
    int dx;
    int dy;
    friend bool operator==(const Offset&, const Offset&) = default;
};
using OffsetList = std::vector<Offset>;

// Per pattern position (entry q * pattern width + p), the neighbour sites of each colour; lists
// follow the scan order (dy outer, dx inner, both ascending).
struct Offsets {
    struct Green {
        OffsetList near;  // green sites among the 8 neighbours
        OffsetList far;   // green sites among the 24 neighbours of the 5 x 5 window
    };
    struct Colour {
        OffsetList red;   // red sites of the 5 x 5 window, the centre included
        OffsetList blue;  // blue sites of the 5 x 5 window, the centre included
    };
    std::vector<Green> green;
    std::vector<Colour> colour;
    std::size_t pattern_width;
    std::size_t pattern_height;

    static Offsets make(const Cfa& cfa);
};

// Median-anchored weighted mean of 1 to 24 values: each value weighs 1 / (|v - median| + 0.001),
// the median being the sorted value at index n / 2 (IEEE total order).
float robust_mean(std::span<const float> values);

// The full green plane, width * height values, row-major.
raster::PixelVec<float> green(const Mosaic& mosaic, const Offsets& offsets);

// The output from the green plane.
raster::Image<raster::Rgb> directional(const Mosaic& mosaic, const Offsets& offsets,
                                       std::span<const float> green_plane);

// All three steps.
raster::Image<raster::Rgb> generic(const Mosaic& mosaic);

}  // namespace zorva::raw::demosaic::xtrans
