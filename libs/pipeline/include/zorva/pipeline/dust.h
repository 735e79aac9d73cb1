// Sensor dust: small, soft, dark, roughly round specks on smooth areas of a finished picture,
// found for the spot commands to heal.
#pragma once

#include <vector>

#include "zorva/raster/image.h"

namespace zorva::pipeline::dust {

struct DustSpot {
    double x = 0;       // centre, fraction of the picture width (pixel centres at (column + 0.5) / width)
    double y = 0;       // centre, fraction of the picture height
    double radius = 0;  // fraction of the long side, 1.6 times the speck's measured radius
    float strength = 0; // the largest darkening against the surroundings inside the speck
    friend bool operator==(const DustSpot&, const DustSpot&) = default;
};

// The specks of a display-encoded picture (alpha ignored), strongest first, at most 60.
// Sensitivity 0..100 (outside counts as the nearest bound) lowers the darkening a speck needs.
// A picture narrower or lower than 32 pixels has none.
std::vector<DustSpot> detect(const raster::Rgba8Image& picture, float sensitivity);

}  // namespace zorva::pipeline::dust
