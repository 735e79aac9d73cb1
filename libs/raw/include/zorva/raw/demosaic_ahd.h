// AHD (adaptive homogeneity-directed) demosaic of a 2 x 2 Bayer mosaic: per pixel, a
// horizontally and a vertically interpolated estimate, the one more homogeneous in CIELab around
// the pixel kept (their mean on a tie). Runs in independent 128 x 128 tiles with a 6-pixel
// margin of mirrored data, so the result does not depend on how the image is cut.
#pragma once

#include "zorva/raster/image.h"
#include "zorva/raw/demosaic.h"

namespace zorva::raw::demosaic::ahd {

// A pattern whose two greens share a row or a column goes to the generic method instead, since
// the colour step takes the greens on a diagonal.
raster::Image<raster::Rgb> ahd(const Mosaic& mosaic);

}  // namespace zorva::raw::demosaic::ahd
