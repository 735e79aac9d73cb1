// Red-eye correction: the pupil found inside each drawn outline on the source, the document's
// entries prepared in render pixels, and the pupils corrected in the linear image.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "zorva/develop/settings/red_eye.h"
#include "zorva/geom/affine.h"
#include "zorva/geom/orientation.h"
#include "zorva/geom/point.h"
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

// The pupil inside one outline: centre in normalised photo coordinates, radius as a fraction
// of the long side. Not found: the outline's centre and half its smaller semi-axis.
struct Pupil {
    geom::Point center;
    double radius = 0;
    bool found = false;
    friend bool operator==(const Pupil&, const Pupil&) = default;
};

// Looks for the pupil inside the entry's outline on the source as stored (at most 1600 source
// pixels, nearest neighbour); orientation turns the stored source into the oriented photo of
// width × height.
Pupil detect(const raster::RgbImage& source, geom::Orientation orientation, const develop::settings::RedEye& eye,
             double width, double height);

// The entries in render pixels, one per entry in list order: the frame gives the oriented
// photo size, norm_to_out maps normalised photo coordinates to render pixels, scale is the
// oriented photo's long side in render pixels.
std::vector<EyeK> resolve(std::span<const develop::settings::RedEye> entries, const raster::RgbImage& source,
                          geom::Orientation orientation, const geometry::Frame& frame, const geom::Affine& norm_to_out,
                          double scale);

// Corrects every prepared pupil of the linear image in place, eyes in list order. Only the
// pixels within an eye's reach change (1.35 radii, 1.2 for a pet eye, and its catchlight).
void apply(raster::RgbImage& image, std::span<const EyeK> eyes);

}  // namespace zorva::pipeline::redeye
