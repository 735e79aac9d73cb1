#include "zorva/pipeline/redeye.h"

namespace zorva::pipeline::redeye {

std::vector<EyeK> resolve(std::span<const develop::settings::RedEye>, const raster::RgbImage&, geom::Orientation,
                          const geometry::Frame&, const geom::Affine&, double) {
    return {};
}

void apply(raster::RgbImage&, std::span<const EyeK>) {}

}  // namespace zorva::pipeline::redeye
