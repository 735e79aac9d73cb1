// Test pictures for the upright analysis: pictures drawn here, and pictures drawn by outside
// programs (Pillow, OpenCV) under Debian's python3, handed over as float32 files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/raster/image.h"

// Radians in a degree.
inline constexpr double DEG = std::numbers::pi / 180.0;

namespace zorva_test {

// A picture drawn by a script of tests/py: the script writes little-endian float32 rows to
// the path it is given and prints "size w h" among its named values.
struct DrawnPicture {
    zorva::raster::Plane plane;
    std::map<std::string, std::vector<double>> values;
};

inline DrawnPicture draw_with_python(const std::string& script, const std::string& args) {
    const TempDir dir;
    const auto path = dir / (script + ".f32");
    std::string out;
    DrawnPicture result;
    if (!run_python(std::string(ZORVA_TEST_DIR) + "/py/" + script, shell_quote(path) + " " + args, out)) {
        return result;
    }
    result.values = parse_named(out);
    const auto& size = result.values["size"];
    if (size.size() != 2) {
        ADD_FAILURE() << script << " printed no size: " << out;
        return result;
    }
    const std::size_t w = static_cast<std::size_t>(size[0]), h = static_cast<std::size_t>(size[1]);
    const std::vector<std::uint8_t> bytes = read_file(path);
    if (bytes.size() != w * h * sizeof(float)) {
        ADD_FAILURE() << script << " wrote " << bytes.size() << " bytes for a " << w << " x " << h << " picture";
        return result;
    }
    std::vector<float> data(w * h);
    std::memcpy(data.data(), bytes.data(), bytes.size());
    result.plane = zorva::raster::Plane(w, h, data);
    return result;
}

// A lit wall with dark features, turned by `degrees` clockwise on screen about the centre:
// horizontal bands across the whole picture, or (with windows) a grid of dark windows that
// gives horizontal and vertical edges. Edges are smoothed over about one pixel.
inline zorva::raster::Plane turned_wall(std::size_t w, std::size_t h, double degrees, bool windows) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const double cx = w / 2.0, cy = h / 2.0;
    // Coverage of a band [lo, hi] along one axis at coordinate t, with a one-pixel ramp.
    const auto cover = [](double t, double lo, double hi) {
        return std::clamp(std::min(t - lo, hi - t) + 0.5, 0.0, 1.0);
    };
    const auto periodic = [](double t, double period) { return t - period * std::floor(t / period); };
    return zorva::raster::Plane::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        // Undo the turn: the point of the upright wall shown at this pixel.
        const double px = x + 0.5 - cx, py = y + 0.5 - cy;
        const double u = ca * px + sa * py, v = -sa * px + ca * py;
        const double band = cover(periodic(v, 90.0), 25.0, 75.0);
        const double dark = windows ? std::min(band, cover(periodic(u, 110.0), 35.0, 85.0)) : band;
        return static_cast<float>(0.7 - 0.55 * dark);
    });
}

}  // namespace zorva_test
