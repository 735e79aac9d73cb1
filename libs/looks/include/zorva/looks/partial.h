#pragma once
// The partial fit: tone, a damped matrix and chroma on the pair sets, for a raw whose preview
// no full attempt fits.

#include <optional>

#include "zorva/looks/look.h"
#include "zorva/looks/pairs.h"
#include "zorva/raster/image.h"

namespace zorva::looks {

// One pair set of the partial fit (tone, damped matrix, chroma), accepted only when it clearly
// beats the default rendering on the held-out pairs.
std::optional<CameraLook> partial_on_pairs(const raster::RgbImage& source, const raster::RgbImage& preview_proxy,
                                           const PairLists& pairs, bool away_from_edges);
// Both pair sets in turn.
std::optional<CameraLook> fit_partial_on(const raster::RgbImage& source, const raster::RgbImage& preview_proxy);

}  // namespace zorva::looks
