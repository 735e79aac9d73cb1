#pragma once
// Bringing a frame of a bracket onto the reference frame's pixel grid: the grey working
// image features are found on, the frame's exposure level, the simplest motion that explains
// the matched features, and the resampling through it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zorva/geom/homography.h"
#include "zorva/raster/image.h"

namespace zorva::merge::features {
struct Features;
}

namespace zorva::merge::align {

using geom::homography::Homography;

// `transform` maps reference pixel coordinates (full resolution) to the frame's.
struct Alignment {
    std::string_view model = "identity";  // "identity", "translation", "similarity", "homography"
    Homography transform;
    std::uint64_t inliers = 0;
    double rms = 0;  // full-resolution pixels
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// A grey image in [0, 1] (gamma 1/2.2) and its width over the frame's.
struct WorkImage {
    raster::Plane image;
    double scale = 1;
};

// Fitted into max_side with the box filter when larger, then luma × gain.
WorkImage work_image(const raster::RgbImage& image, std::size_t max_side, float gain);

// The upper median luminance of a subsample of the pixels below 0.98 × clip (at least 1e-6);
// clip itself when no pixel is below.
float median_luma(const raster::RgbImage& image, float clip);

// The simplest of a translation, a similarity and a homography (fitted to the matches of the
// two working images' features) that explains nearly as many matches as the best; the identity
// when none is plausible. width and height are the full-resolution sides.
Alignment align_pair(const features::Features& reference, const features::Features& frame, std::size_t width,
                     std::size_t height, std::uint64_t seed, double scale);

// Whether h keeps the w × h frame's corners within tolerance × its diagonal and its area
// within [0.8, 1.25).
bool plausible(const Homography& h, double width, double height, double tolerance);

// The frame resampled onto the reference grid; covered[i] is 1 where pixel i came from
// inside the frame, 0 where it stayed black.
struct Warped {
    raster::RgbImage image;
    std::vector<std::uint8_t> covered;
};
Warped warp(const raster::RgbImage& image, const Homography& transform);

}  // namespace zorva::merge::align
