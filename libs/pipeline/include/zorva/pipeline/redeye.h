// Red-eye correction: the document's entries prepared in render pixels, and the pupils
// darkened in the linear image.
//
// Not rendered yet: no entry is prepared and apply changes nothing.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "zorva/develop/settings/red_eye.h"
#include "zorva/geom/affine.h"
#include "zorva/geom/orientation.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::redeye {

struct Catchlight {
    float x = 0;
    float y = 0;
    float r = 0;
    friend bool operator==(const Catchlight&, const Catchlight&) = default;
};

struct EyeK {
    float cx = 0;          // pupil centre, output pixels
    float cy = 0;
    float r = 0.5f;        // pupil radius, output pixels, at least 0.5
    float darken = 0;      // 0..1
    bool pet = false;      // pet eye (eyeshine) instead of human red eye
    std::optional<Catchlight> catchlight;  // output pixels; pet eyes only

    friend bool operator==(const EyeK&, const EyeK&) = default;
};

// The entries in render pixels, one per entry in list order: the frame gives the oriented
// photo size, norm_to_out maps normalised photo coordinates to render pixels, scale is the
// oriented photo's long side in render pixels.
std::vector<EyeK> resolve(std::span<const develop::settings::RedEye> entries, const raster::RgbImage& source,
                          geom::Orientation orientation, const geometry::Frame& frame, const geom::Affine& norm_to_out,
                          double scale);

// Darkens every prepared pupil of the linear image, in place.
void apply(raster::RgbImage& image, std::span<const EyeK> eyes);

}  // namespace zorva::pipeline::redeye
