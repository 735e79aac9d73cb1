// PPG (patterned pixel grouping) demosaic of a 2 x 2 Bayer mosaic: green by the smoothest of four
// directions, then red and blue from colour differences along the smoother axis or diagonal.
#pragma once

#include <vector>

#include "zorva/raster/image.h"
#include "zorva/raw/demosaic.h"

namespace zorva::raw::demosaic::ppg {

// The full green plane, width * height values, row-major.
raster::PixelVec<float> green_plane(const Mosaic& mosaic);

// A pattern whose two greens share a row or a column goes to the generic method instead, since
// the colour pass takes the greens on a diagonal.
raster::Image<raster::Rgb> ppg(const Mosaic& mosaic);

}  // namespace zorva::raw::demosaic::ppg
