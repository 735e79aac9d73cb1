#pragma once
// Which proxy pixels lie away from edges: the brightest luma of the 3 x 3 window over the
// darkest (floored) at most `ratio`. NaN lumas are ignored.

#include <vector>

#include "zorva/raster/image.h"

namespace zorva::looks::detail {

std::vector<bool> flat_pixels(const raster::RgbImage& image, float ratio);

}  // namespace zorva::looks::detail
