#pragma once
// Spot healing, cloning and filling in the linear stage of a render, and what a zoomed render
// must compute so that the spots in view can read their sources.
//
// Not rendered yet: apply changes nothing, no automatic source is found, and a window needs
// no more than itself. The render plan and the linear stage already call these, and the
// stage keys already hold the spots' descriptions.

#include <cstdint>
#include <optional>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/geom/point.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/request.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {
struct Plan;
struct SourceInfo;
}  // namespace zorva::pipeline

namespace zorva::pipeline::spots {

using develop::settings::DevelopSettings;
using develop::settings::Spot;

// Applies the spots to the render's linear image, in place (scale: the oriented photo's long
// side in output pixels).
void apply(raster::RgbImage& image, const std::vector<Spot>& spots, const Plan& plan, double scale);

// A source offset (normalised photo coordinates) for a spot that has none, away from `avoid`.
std::optional<geom::Point> pick_source(const raster::RgbImage& source, const SourceInfo& info,
                                       const DevelopSettings& settings, const Spot& spot,
                                       const std::optional<geom::Point>& avoid);

// The window of output pixels to compute so that the spots reaching into `window` find their
// sources; none when that would pass 8192 pixels in width or height.
std::optional<PixelWindow> window_for_reads_checked(const DevelopSettings& settings, const geometry::Frame& frame,
                                                    std::uint64_t out_w, std::uint64_t out_h,
                                                    const PixelWindow& window, double scale);

}  // namespace zorva::pipeline::spots
