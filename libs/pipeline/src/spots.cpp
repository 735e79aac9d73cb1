/*
 * Leaves the image untouched, gives no source point and hands the requested window back unchanged.
 */
#include "zorva/pipeline/spots.h"

namespace zorva::pipeline::spots {

void apply(raster::RgbImage&, const std::vector<Spot>&, const Plan&, double) {}

// Empty for every input, so callers need a path for having no source.
std::optional<geom::Point> pick_source(const raster::RgbImage&, const SourceInfo&, const DevelopSettings&,
                                       const Spot&, const std::optional<geom::Point>&) {
    return std::nullopt;
}

// The result always holds a value, whatever spots the settings list.
std::optional<PixelWindow> window_for_reads_checked(const DevelopSettings&, const geometry::Frame&, std::uint64_t,
                                                    std::uint64_t, const PixelWindow& window, double) {
    return window;
}

}  // namespace zorva::pipeline::spots
