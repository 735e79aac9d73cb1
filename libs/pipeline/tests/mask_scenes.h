// What every mask test renders through: a plain frame of a photo and the log-luminance plane
// of a working image (log2 of Rec. 2020 luminance over 0.18 grey).
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/raster/image.h"

namespace zorva_test {

inline zorva::pipeline::geometry::Frame frame_of(std::uint32_t w, std::uint32_t h,
                                                 const zorva::develop::settings::DevelopSettings& s = {}) {
    return zorva::pipeline::geometry::Frame::with_lens(w, h, s, true, std::nullopt);
}

inline zorva::raster::Plane log_luminance(const zorva::raster::RgbImage& img) {
    return img.map([](const zorva::raster::Rgb& c) {
        return std::log2(std::fmax(0.2627f * c.r + 0.678f * c.g + 0.0593f * c.b, 1e-7f) / 0.18f);
    });
}

}  // namespace zorva_test
