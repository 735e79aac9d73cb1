#pragma once
// The camera maker's local tone map of a raw file (a DNG profile gain table map): a coarse
// grid over the source photo whose points hold short curves of gains indexed by a weighted
// brightness of the pixel. Applied to the working image of a render, through the render's
// geometry back to the map's coordinates.

#include "zorva/raster/image.h"
#include "zorva/raw/gain_table.h"

namespace zorva::pipeline {
struct Plan;
struct SourceInfo;
}  // namespace zorva::pipeline

namespace zorva::pipeline::local_tone {

struct LocalTone {
    raw::gaintable::GainTableMap map;
    // Where the rendered source lies within the map's source image.
    raw::gaintable::SourcePlacement placement;
};

// Multiplies every pixel of the render's working image (its size is the render size) by
// its gain. Does nothing unless the source is raw and has a usable map and the settings ask
// for the camera's local tone. Pixels outside the lens warp keep their values.
void apply(raster::RgbImage& image, const SourceInfo& source, const Plan& plan);

}  // namespace zorva::pipeline::local_tone
