#pragma once
// The cameras of a panorama: one shared centre, each frame with its own rotation and focal
// length. Which frames overlap (matched pairs with their homography and inliers), the largest
// connected set of frames, first cameras chained from the strongest pairs, their joint
// refinement by robust bundle adjustment, and the levelling of the result.
//
// All geometry is in full-size frame pixels, pixel (i, j) covering [i, i + 1) × [j, j + 1).
// Every function is a pure function of its inputs, whatever the number of threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zorva/geom/homography.h"
#include "zorva/geom/point.h"
#include "zorva/merge/linalg.h"

namespace zorva::merge::features {
struct Features;
}

namespace zorva::merge::pano::camera {

using geom::Point;
using geom::homography::Homography;
using linalg::Mat3;
using linalg::Vec3;

// Camera axes: x right, y down, z along the view. The rows of `rotation` are those axes in
// world coordinates (world to camera). A world direction X shows at
// (cx + focal · v.x / v.z, cy + focal · v.y / v.z) with v = rotation · X, when v.z > 1e-9.
struct Camera {
    double focal = 0;  // frame pixels
    Mat3 rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    double cx = 0;  // frame width / 2
    double cy = 0;  // frame height / 2
    friend bool operator==(const Camera&, const Camera&) = default;
};

// The world direction (not of unit length) that frame point p looks along.
Vec3 back_project(const Camera& camera, Point p);

// One entry per frame; frames that could not be placed have none.
using Cameras = std::vector<std::optional<Camera>>;

struct FrameSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// Two overlapping frames i < j: the correspondences one homography explains (first point in
// frame i, second in frame j), the larger pyramid level of each one's two keypoints, and the
// homography from frame i's pixels to frame j's.
struct PairMatch {
    std::vector<std::pair<Point, Point>> inliers;
    std::vector<std::uint8_t> levels;
    std::size_t i = 0;
    std::size_t j = 0;
    Homography homography;
    friend bool operator==(const PairMatch&, const PairMatch&) = default;
};

// Every pair of frames tried (in parallel); the accepted ones sorted by (i, j). `scales` are
// the working images' widths over the frames'.
std::vector<PairMatch> match_pairs(std::span<const features::Features> features, std::span<const double> scales);

// The frames of the largest set that the pairs connect, ascending; among equal sizes the one
// whose union-find root is largest. Empty only for no frames.
std::vector<std::size_t> largest_component(std::size_t frame_count, std::span<const PairMatch> pairs);

// H from frame a to frame b in coordinates relative to each frame's centre.
Homography centred(const Homography& h, FrameSize a, FrameSize b);

// The focal lengths of the source and destination frames that a centred homography between
// two rotated cameras implies, each absent when the homography does not tell.
struct Focals {
    std::optional<double> source;
    std::optional<double> destination;
    friend bool operator==(const Focals&, const Focals&) = default;
};
Focals focals_from_homography(const Homography& hc);

// The common first focal length, measured on the component's first frame (L its longer
// side): the 35 mm equivalent when above 1 (as value / 36 × L); else the median of the pairs'
// focal estimates when within (0.1 L, 20 L); else 1.07 L.
double initial_focal(std::span<const std::size_t> component, std::span<const FrameSize> sizes,
                     std::span<const PairMatch> pairs, std::optional<double> focal_35mm);

// A camera for every component frame that the pairs reach from the reference frame (the one
// with most inliers), all of focal length `focal`; one entry per entry of `sizes`.
Cameras initial_cameras(std::span<const std::size_t> component, std::span<const FrameSize> sizes,
                        std::span<const PairMatch> pairs, double focal);

// The rotation by the angle |w| about w (radians), applied on the left of a camera's rotation.
Mat3 rotation_increment(const Vec3& w);

// One sampled correspondence of pair (i, j).
struct Obs {
    Point pa;
    Point pb;
    std::size_t i = 0;
    std::size_t j = 0;
    friend bool operator==(const Obs&, const Obs&) = default;
};

// The correspondences the adjustment uses: of each pair whose two frames have cameras, its
// fine inliers (level below 2) when there are at least 16, else all, every
// max(1, count / cap)-th one.
std::vector<Obs> observations(const Cameras& cameras, std::span<const PairMatch> pairs, std::size_t cap);

// pb carried through camera b into camera a minus pa (components 0, 1), and pa carried into
// camera b minus pb (2, 3); 1000 for a direction behind the camera.
std::array<double, 4> residual(const Camera& a, const Camera& b, Point pa, Point pb);

struct Adjusted {
    Cameras cameras;
    double rms_before = 0;  // pixels
    double rms_after = 0;
    std::size_t iterations = 0;
};

// Rotations and focal lengths refined together by Levenberg-Marquardt on a Huber cost (2 px)
// of the observations, `anchor`'s rotation held. Never worse, by that cost, than the input.
// Bit-identical on any number of threads.
Adjusted bundle_adjust(const Cameras& cameras, std::span<const PairMatch> pairs, std::size_t anchor,
                       std::size_t cap);

// Turns the world so that the cameras' common vertical is its y axis and their mean view,
// made level, its z axis; the cameras keep their rotations relative to each other.
void straighten(Cameras& cameras);

}  // namespace zorva::merge::pano::camera
