#pragma once
// The steps detect is made of, each on one pyramid level, for the code and tests that need
// to look inside it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/merge/features.h"

namespace zorva::merge::features::steps {

// Level 0 is the image; each further level halves the last while its shorter side is at
// least 96 pixels, up to 4 levels.
std::vector<raster::Plane> pyramid(const raster::Plane& image);
// The pyramid's levels from 1 up, those that halve the image (no copy of level 0).
std::vector<raster::Plane> halvings(const raster::Plane& image);

// Central differences with the borders clamped (the one-sided difference is still halved).
struct Gradients {
    raster::Plane gx;
    raster::Plane gy;
};
Gradients gradients(const raster::Plane& image);

// The corner response det / trace of the structure tensor of the image smoothed by σ 1,
// its products smoothed by σ 1.5.
raster::Plane harris(const raster::Plane& level);

// 1 % of the response at the top half-percent of every 7th value, at least 1e-7.
float threshold(const raster::Plane& response);

struct Candidate {
    float x = 0;  // level pixels, refined to sub-pixel
    float y = 0;
    float response = 0;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Local maxima above t, 22 pixels from every border, in row-major order; on a plateau only
// the first pixel in row-major order counts.
std::vector<Candidate> local_maxima(const raster::Plane& response, float t);

// The descriptor sampled on `sampling` (the level smoothed by σ 2.5) around (cx, cy) turned
// by angle; none when the grid leaves the image or the patch is flat.
std::optional<Descriptor> sample_descriptor(const raster::Plane& sampling, float cx, float cy, float angle);

// The two images a level's candidates are described from: the level smoothed by σ 4.5 (its
// gradient gives the orientation) and by σ 2.5 (the descriptor's samples).
struct DescribeImages {
    raster::Plane oriented;
    raster::Plane sampling;
};
DescribeImages describe_images(const raster::Plane& level);

// One candidate's keypoint (in level-0 pixels) and descriptor, or none when it is dropped.
struct Described {
    Keypoint keypoint;
    Descriptor descriptor;
};
std::optional<Described> describe_one(const DescribeImages& images, const Candidate& candidate,
                                      std::uint8_t level_index);

// The level's keypoints (in level-0 pixels) and descriptors, in candidate order.
Features describe(const raster::Plane& level, std::span<const Candidate> candidates, std::uint8_t level_index);

// The indices of the strongest-first list to keep, largest suppression radius first.
std::vector<std::size_t> anms(std::span<const Keypoint> sorted, std::size_t max_features);

}  // namespace zorva::merge::features::steps
