/*
 * Maps viewing directions to flat panorama coordinates and back, and uses that to measure a set of
 * placed frames and pick a projection for them. Measuring works on points along each frame's
 * border: they are turned into directions by the frame's camera, then into angles for the field of
 * view or into projected positions for the bounds. The choice of projection builds on both
 * measurements. Frames without a camera are passed over.
 */
#include "zorva/merge/pano/project.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/merge/pano/median.h"

namespace zorva::merge::pano {
namespace project {

// The result is in units of f. For f = 1000 and the direction (1, 0, 1), the cylinder and the
// sphere give x = 1000 * pi / 4, about 785, and the perspective gives 1000.
std::optional<Projected> forward(Projection projection, const linalg::Vec3& d, double f) {
    const auto [dx, dy, dz] = d;
    switch (projection) {
        case Projection::Cylindrical: {
            const double r = std::sqrt(dx * dx + dz * dz);
            // A direction along the y axis has no place on the cylinder, and dividing by r would
            // fail.
            if (r < 1e-12) return std::nullopt;
            return Projected{f * std::atan2(dx, dz), f * dy / r};
        }
        case Projection::Perspective:
            // Directions beside or behind the viewer never meet the flat image plane.
            if (dz <= 1e-6) return std::nullopt;
            return Projected{f * dx / dz, f * dy / dz};
        case Projection::Auto:
        case Projection::Spherical:
            break;
    }
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (r < 1e-12) return std::nullopt;
    // Rounding can push dy / r just past 1, where asin gives NaN; the clamp prevents that.
    return Projected{f * std::atan2(dx, dz), f * std::asin(std::clamp(dy / r, -1.0, 1.0))};
}

// Undoes forward up to the length of the vector: only the spherical case returns a unit vector, so
// a caller that needs one must normalize.
linalg::Vec3 inverse(Projection projection, double x, double y, double f) {
    const double a = x / f, b = y / f;
    switch (projection) {
        case Projection::Cylindrical: return {std::sin(a), b, std::cos(a)};
        case Projection::Perspective: return {a, b, 1.0};
        case Projection::Auto:
        case Projection::Spherical: break;
    }
    return {std::sin(a) * std::cos(b), std::sin(b), std::cos(a) * std::cos(b)};
}

}  // namespace project

namespace {

constexpr double DEGREES = 57.29577951308232;
constexpr std::size_t FOV_SAMPLES = 17;
constexpr std::size_t BOUNDS_SAMPLES = 25;
constexpr double FLAT_AREA_BUDGET = 2.5;  // × the frames' pixels

// Starts inside out, so the first value sets both ends. A range that got no value keeps hi below
// lo, which bounds relies on to notice it.
struct Range {
    double lo = std::numeric_limits<double>::max();
    double hi = -std::numeric_limits<double>::max();
    void widen(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

// Calls f(frame index, camera) for every frame that has a camera.
template <class F>
void each_placed(std::span<const camera::FrameSize> frames, const camera::Cameras& cameras, F&& f) {
    const std::size_t n = std::min(frames.size(), cameras.size());
    for (std::size_t k = 0; k < n; ++k)
        if (cameras[k]) f(k, *cameras[k]);
}

}  // namespace

std::vector<camera::Point> outline(camera::FrameSize frame, std::size_t per_edge) {
    const double w = static_cast<double>(frame.width), h = static_cast<double>(frame.height);
    std::vector<camera::Point> points;
    points.reserve(4 * per_edge);
    for (std::size_t k = 0; k < per_edge; ++k) {
        // Runs from 0 to 1 with both ends included, so every corner appears twice when per_edge is
        // 2 or more. A single point per edge would divide 0 by 0 and takes t = 0 instead.
        const double t = per_edge > 1 ? static_cast<double>(k) / static_cast<double>(per_edge - 1) : 0.0;
        points.push_back({t * w, 0});
        points.push_back({t * w, h});
        points.push_back({0, t * h});
        points.push_back({w, t * h});
    }
    return points;
}

// The extents in degrees, horizontal first, of the directions along all frame borders.
std::array<double, 2> fov(std::span<const camera::FrameSize> frames, const camera::Cameras& cameras) {
    Range lon, lat;
    each_placed(frames, cameras, [&](std::size_t k, const camera::Camera& cam) {
        for (const auto& p : outline(frames[k], FOV_SAMPLES)) {
            const auto d = camera::back_project(cam, p);
            const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (r < 1e-12) continue;
            lon.widen(std::atan2(d[0], d[2]));
            lat.widen(std::asin(std::clamp(d[1] / r, -1.0, 1.0)));
        }
    });
    return {(lon.hi - lon.lo) * DEGREES, (lat.hi - lat.lo) * DEGREES};
}

// Perspective is chosen only if both angles are below 110 degrees and the flat image stays within
// the area budget. Two placed frames of 24 megapixels allow up to 120. Otherwise a vertical angle
// below 90 degrees gives the cylinder and a larger one the sphere.
Projection choose_projection(std::span<const camera::FrameSize> frames, const camera::Cameras& cameras) {
    const auto [h, v] = fov(frames, cameras);
    double pixels = 0;
    std::vector<double> focals;
    each_placed(frames, cameras, [&](std::size_t k, const camera::Camera&) {
        pixels += static_cast<double>(frames[k].width * frames[k].height);
    });
    for (const auto& c : cameras)
        if (c) focals.push_back(c->focal);
    const double budget = FLAT_AREA_BUDGET * pixels;
    if (h < 110 && v < 110) {
        const auto e = bounds(frames, cameras, Projection::Perspective, median(std::move(focals)));
        if (e && budget > ((*e)[2] - (*e)[0]) * ((*e)[3] - (*e)[1])) return Projection::Perspective;
    }
    return v < 90 ? Projection::Cylindrical : Projection::Spherical;
}

// Left, top, right and bottom of the projected frames, at focal length f.
std::optional<std::array<double, 4>> bounds(std::span<const camera::FrameSize> frames, const camera::Cameras& cameras,
                                            Projection projection, double f) {
    Range x, y;
    bool lost = false;
    each_placed(frames, cameras, [&](std::size_t k, const camera::Camera& cam) {
        for (const auto& p : outline(frames[k], BOUNDS_SAMPLES)) {
            const auto q = project::forward(projection, camera::back_project(cam, p), f);
            if (!q) {
                // One border point that cannot be projected rejects the whole result. The return
                // leaves only this frame's callback, so the flag carries the failure out.
                lost = true;
                return;
            }
            x.widen(q->x);
            y.widen(q->y);
        }
    });
    // Also refuses a range with no values or no width, so a returned rectangle has an area above
    // zero to divide by.
    if (lost || !(x.hi > x.lo) || !(y.hi > y.lo)) return std::nullopt;
    return std::array{x.lo, y.lo, x.hi, y.hi};
}

}  // namespace zorva::merge::pano
