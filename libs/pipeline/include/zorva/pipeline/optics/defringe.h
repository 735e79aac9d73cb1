#pragma once
// Removal of purple and green colour fringes (longitudinal chromatic aberration) along
// high-contrast edges of the linear working picture: pixels with strong local lightness
// contrast, enough chroma and a hue in one of the two chosen ranges are desaturated in
// OkLab, keeping their lightness.

#include <cstdint>

#include "zorva/raster/image.h"

namespace zorva::develop::settings {
struct DevelopSettings;
}

namespace zorva::pipeline::optics {

// In place. `scale` is the render's output pixels per long edge divided by 4000, so the
// neighbourhood follows the picture's resolution. Leaves the picture bit for bit alone when
// the optics section is off or neither amount is above 0.
void defringe(raster::RgbImage& image, const develop::settings::DevelopSettings& settings, double scale);

// The minimum (max false) or maximum (max true) over the square window of side 2·radius + 1
// about each pixel, clipped at the borders; a NaN loses to any number.
raster::Plane min_filter(const raster::Plane& plane, std::uint32_t radius, bool max);

}  // namespace zorva::pipeline::optics
