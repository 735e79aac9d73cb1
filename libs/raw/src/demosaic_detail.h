// Small helpers shared by the demosaic methods.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorva/raster/pixel.h"
#include "zorva/raw/cfa.h"

namespace zorva::raw::demosaic::detail {

// A Bayer pattern whose greens sit on a diagonal (RGGB, BGGR, GRBG, GBRG), the layout PPG and
// AHD are made for.
inline bool greens_on_diagonal(const Cfa& cfa) noexcept {
    if (!cfa.is_bayer()) return false;
    return (cfa.pattern[0] == 1 && cfa.pattern[3] == 1) || (cfa.pattern[1] == 1 && cfa.pattern[2] == 1);
}

inline float& channel(raster::Rgb& px, std::uint8_t c) noexcept { return c == 0 ? px.r : c == 1 ? px.g : px.b; }

}  // namespace zorva::raw::demosaic::detail
