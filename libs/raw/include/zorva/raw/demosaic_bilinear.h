// Bilinear demosaic: each missing colour is the plain mean of the nearest samples of that colour
// (3 x 3 window, else 5 x 5); works on every pattern and every image size.
#pragma once

#include "zorva/raster/image.h"
#include "zorva/raw/demosaic.h"

namespace zorva::raw::demosaic::bilinear {

raster::Image<raster::Rgb> bilinear(const Mosaic& mosaic);

}  // namespace zorva::raw::demosaic::bilinear
