#pragma once
// The measuring half of automatic upright: straight line segments found in a detection
// plane (a small lens-corrected luminance picture), split into near-vertical and
// near-horizontal ones, and a vertical and a horizontal vanishing point for them, each
// with a verdict on whether it can be trusted.
//
// Centred units: a point (x, y) of a w × h picture is ((x − w/2)/r, (y − h/2)/r) with
// r = max(w, h)/2; the long side spans −1..1, y grows downwards.

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zorva/raster/image.h"

namespace zorva::pipeline::upright {

// A homogeneous point (x, y, z) of unit length; z = 0 is a point at infinity.
using Vec3 = std::array<double, 3>;

struct Segment {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    double length() const;
    // The line through both ends, (y0 − y1, x1 − x0, x0·y1 − y0·x1) over its first two
    // components' norm (at least 1e-12).
    Vec3 line() const;

    friend bool operator==(const Segment&, const Segment&) = default;
};

struct Analysis {
    std::optional<Vec3> vertical;    // reliable vanishing point of the vertical segments
    std::optional<Vec3> horizontal;  // reliable vanishing point of the horizontal segments
    std::vector<Segment> vertical_segments;    // within 30° of vertical
    std::vector<Segment> horizontal_segments;  // within 30° of horizontal

    friend bool operator==(const Analysis&, const Analysis&) = default;
};

// The straight edges of a plane of any values, in centred units of the plane; none for a
// plane smaller than 16 on a side or with fewer than 32 noticeable gradients.
std::vector<Segment> detect_segments(const raster::Plane& plane);

Analysis analyze(std::span<const Segment> segments);

// The point most segments run towards, and the summed length of those that do.
std::optional<std::pair<Vec3, double>> vanishing_point(std::span<const Segment> segments);

// The point nearest to all the segments' lines, weighted by length.
Vec3 refine_vp(std::span<const Segment> segments);

// Enough of the segments (by length, count and spread across the picture) run towards the
// point, and it lies outside the picture's middle.
bool reliable(std::span<const Segment> segments, const Vec3& vp, bool vertical);

// The unsigned angle between a segment and the line from its midpoint towards the point.
double vp_angle(const Segment& s, const Vec3& vp);

}  // namespace zorva::pipeline::upright
