#pragma once
// The automatic estimate of lateral chromatic aberration: how much larger (or smaller) the
// red and the blue picture are than the green one about the picture's centre, measured on
// strong radial edges and cached per picture content.

#include <cstdint>

#include "zorva/raster/image.h"

namespace zorva::pipeline::optics {

// A red (blue) detail at distance r from the centre lies at r·(1 + red) (r·(1 + blue))
// while its green counterpart lies at r. (0, 0) means no correction.
struct LateralCa {
    double red = 0;
    double blue = 0;
    friend bool operator==(const LateralCa&, const LateralCa&) = default;
};

// Never fails: small, flat or edgeless pictures give (0, 0). The last 16 answers are kept
// by content (size and 512 sampled pixels), so asking again costs a lookup.
LateralCa estimate_lateral_ca(const raster::RgbImage& source);

// How many estimates have been computed rather than taken from the cache (for tests).
std::uint64_t lateral_ca_computations();

}  // namespace zorva::pipeline::optics
