#pragma once
// Corner features of a grey working image, each with a 64-value patch descriptor, and the
// mutual nearest-neighbour matching of two frames' features. Everything is in 32-bit floats
// and fully determined by the inputs: the parallel stages gather in index order, so the
// answers are the same on any number of threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zorva/raster/image.h"

namespace zorva::merge::features {

// Positions are in pixels of the image given to detect, pixel centres at i + 0.5.
struct Keypoint {
    float x = 0;
    float y = 0;
    float angle = 0;     // radians, of the smoothed gradient at the keypoint
    float response = 0;  // on its own level, above that level's threshold
    std::uint8_t level = 0;
    friend bool operator==(const Keypoint&, const Keypoint&) = default;
};

// An 8 x 8 grid of samples in the keypoint's orientation (element 8 i + j: row i, column j),
// with zero mean and unit population variance.
using Descriptor = std::array<float, 64>;

// descriptors[k] belongs to keypoints[k].
struct Features {
    std::vector<Keypoint> keypoints;
    std::vector<Descriptor> descriptors;
    std::size_t size() const noexcept { return keypoints.size(); }
    bool empty() const noexcept { return keypoints.empty(); }
    friend bool operator==(const Features&, const Features&) = default;
};

// At most max_features corners, strongest first, or spread out by suppression when more
// were found. Never fails: a flat or small image gives none.
Features detect(const raster::Plane& image, std::size_t max_features);

// The bilinear sample at (x, y), edges extended outward. The image must not be empty.
float bilinear(const raster::Plane& image, float x, float y);

// The nearest of `other`'s descriptors to `query` by squared distance, with the smallest and
// second smallest squared distances (+inf when missing). The earliest of equals is nearest.
struct Nearest {
    std::optional<std::size_t> index;
    float d1 = 0;
    float d2 = 0;
    friend bool operator==(const Nearest&, const Nearest&) = default;
};
Nearest nearest(const Descriptor& query, const Features& other);

// Pairs (i, j) whose nearest neighbours are each other and whose nearest is clearly nearer than
// the second nearest (d1 < ratio² d2); ascending in i.
using Match = std::pair<std::size_t, std::size_t>;
std::vector<Match> match_features(const Features& a, const Features& b, float ratio);

}  // namespace zorva::merge::features
