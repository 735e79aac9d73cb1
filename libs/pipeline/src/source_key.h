#pragma once
// A 64-bit fingerprint of a picture's content that costs 512 pixel reads whatever its size,
// in the manner of FNV-1a: the size, then the bit patterns of the three channels of 512
// pixels spread over the picture by a golden-ratio step. Caches of per-picture analyses
// key on it.

#include <cstdint>

#include "zorva/raster/image.h"

namespace zorva::pipeline {

std::uint64_t source_fingerprint(const raster::RgbImage& image);

}  // namespace zorva::pipeline
