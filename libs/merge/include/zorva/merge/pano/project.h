#pragma once
// The flat panorama as a picture of directions: the three projections from a world direction
// to a panorama point and back, the field of view of the placed frames, the automatic choice
// of projection and the frames' projected extent.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "zorva/json/describe.h"
#include "zorva/merge/linalg.h"
#include "zorva/merge/pano/camera.h"

namespace zorva::merge::pano::project {

// Auto is only ever asked for; a made panorama is one of the other three, and where a
// projection is applied Auto counts as spherical.
enum class Projection : std::uint8_t { Auto = 0, Spherical = 1, Cylindrical = 2, Perspective = 3 };

// The point of direction d at focal length f (panorama pixels); none where the projection has
// no point for it (the poles of the axis, or behind the image plane).
struct Projected {
    double x = 0;
    double y = 0;
    friend bool operator==(const Projected&, const Projected&) = default;
};
std::optional<Projected> forward(Projection projection, const linalg::Vec3& d, double f);

// A direction (not of unit length) that forward maps onto (x, y).
linalg::Vec3 inverse(Projection projection, double x, double y, double f);

// Written as its name, read from the name or from an object of that one key with a null value.
constexpr auto json_enum(std::type_identity<Projection>) {
    return std::array{json::name(Projection::Auto, "auto"), json::name(Projection::Spherical, "spherical"),
                      json::name(Projection::Cylindrical, "cylindrical"),
                      json::name(Projection::Perspective, "perspective")};
}

}  // namespace zorva::merge::pano::project

namespace zorva::merge::pano {

using project::Projection;

// In each function the frames and cameras go together by index, up to the shorter list;
// frames without a camera are left out.

// Longitude and latitude spanned by the frames' outlines, in degrees; not unwrapped, so a
// set that crosses the direction straight behind reads nearly 360 across.
std::array<double, 2> fov(std::span<const camera::FrameSize> frames, const camera::Cameras& cameras);

// Perspective while the frames span less than 110° both ways and the flat picture stays
// within 2.5 × their pixels; else cylindrical below 90° of height, else spherical.
Projection choose_projection(std::span<const camera::FrameSize> frames, const camera::Cameras& cameras);

// (xmin, ymin, xmax, ymax) of the projected outlines at focal length f; none when an outline
// point has no projection or nothing has extent.
std::optional<std::array<double, 4>> bounds(std::span<const camera::FrameSize> frames, const camera::Cameras& cameras,
                                            Projection projection, double f);

// Points along a w × h frame's four edges, `per_edge` on each, corners repeated: for k in
// order, t = k / (per_edge − 1): (t w, 0), (t w, h), (0, t h), (w, t h).
std::vector<camera::Point> outline(camera::FrameSize frame, std::size_t per_edge);

}  // namespace zorva::merge::pano
