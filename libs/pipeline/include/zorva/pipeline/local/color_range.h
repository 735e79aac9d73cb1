#pragma once
// Two services around masks: where the main subject of a picture probably is (a starting
// point for subject segmentation), and the colour a colour-range component selects when the
// user picks a point on the photo.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "zorva/develop/document.h"
#include "zorva/pipeline/request.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {
struct SourceInfo;
}

namespace zorva::pipeline::local {

// The subject of packed 8-bit RGB (rows without padding) as a point in 0..1 of its width and
// height: the weighted centre of the strongest tenth of a centre-weighted local-contrast map.
// None below 8 × 8, for too few bytes or for an empty map.
std::optional<std::array<double, 2>> subject_hint(std::span<const std::uint8_t> rgb, std::size_t width,
                                                   std::size_t height);

// The (L, a, b) a colour-range component stores for the point (x, y) (normalised, of the
// oriented photo): the mean over the 3 × 3 block there of the render's white-balanced linear
// pixels, scaled by the exposure, compressed by c / (1 + c) and taken to OkLab, as the mask
// compares them. None when the point falls outside the rendered output.
std::optional<std::array<double, 3>> color_range_sample(const raster::RgbImage& image, const SourceInfo& source,
                                                        const develop::settings::SettingsHandle& settings,
                                                        const RenderRequest& request, double x, double y);

}  // namespace zorva::pipeline::local
