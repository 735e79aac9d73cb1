// Frames of a made-up distant scene seen by known cameras, for the stitcher's tests: every
// pixel the colour of the direction it looks along.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "pano_tools.h"
#include "zorva/merge/frame.h"
#include "zorva/merge/pano/register.h"

namespace stitch_test {

namespace zmp = zorva::merge::pano;
using zorva::merge::frame::Frame;
using zorva::raster::Rgb;

// A smooth pattern over the sphere of directions, positive and below 1.
inline Rgb scene(const zorva::merge::linalg::Vec3& d) {
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double lon = std::atan2(d[0], d[2]), lat = std::asin(d[1] / r);
    const double a = std::sin(14 * lon) * std::cos(11 * lat), b = std::cos(23 * lon + 3 * lat);
    return {static_cast<float>(0.2 + 0.12 * a + 0.05 * b), static_cast<float>(0.25 + 0.1 * b),
            static_cast<float>(0.15 + 0.08 * a * b)};
}

// The w × h frame of `camera` (principal point at its centre), times `gain`.
inline Frame frame_of(const zmp::camera::Camera& camera, std::size_t w, std::size_t h, float gain = 1) {
    Frame f;
    f.image = zorva::raster::RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        const auto c = scene(zmp::camera::back_project(camera, {static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5}));
        return Rgb{c.r * gain, c.g * gain, c.b * gain};
    });
    return f;
}

// Frames in a row, `step` degrees of yaw apart, centred on straight ahead.
struct Row {
    std::vector<Frame> frames;
    zmp::Registration registration;
};
inline Row row_of(std::size_t count, double step, double focal, std::size_t w, std::size_t h) {
    Row out;
    for (std::size_t k = 0; k < count; ++k) {
        const double yaw = step * (static_cast<double>(k) - static_cast<double>(count - 1) / 2);
        const auto cam = pano_test::camera(focal, pano_test::about_y(yaw), static_cast<double>(w), static_cast<double>(h));
        out.frames.push_back(frame_of(cam, w, h));
        out.registration.cameras.push_back(cam);
    }
    out.registration.rms_px = 0.25;
    return out;
}

}  // namespace stitch_test
