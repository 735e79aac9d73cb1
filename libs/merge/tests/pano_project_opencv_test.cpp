// The projections next to OpenCV's rotation warpers (tests/py/pano_warp_ref.py): random
// cameras and frame points, the panorama point of the direction each point looks along.

#include <gtest/gtest.h>

#include <numbers>

#include "tools.h"
#include "zorva/merge/pano/project.h"

namespace merge_pano_project_opencv {
namespace {

namespace pano = zorva::merge::pano;
namespace cam = zorva::merge::pano::camera;
using pano::Projection;

TEST(PanoProjectOpenCv, ForwardMatchesTheRotationWarpers) {
    std::string out;
    ASSERT_TRUE(merge_test::run_python("pano_warp_ref.py", "", out));
    const auto lines = merge_test::words_of(out);
    std::map<std::string, std::size_t> seen;
    for (const auto& w : lines) {
        if (w.at(0) != "point") continue;
        const std::string kind = w.at(1);
        SCOPED_TRACE(kind);
        // The script's name for Perspective is "plane", which reaches the last branch. Any other
        // name would land there too, but the count by name at the end would show it.
        const Projection projection = kind == "spherical"     ? Projection::Spherical
                                      : kind == "cylindrical" ? Projection::Cylindrical
                                                              : Projection::Perspective;
        const double scale = std::stod(w.at(2));
        // Words 3 to 5 are the focal length and principal point, 6 to 14 the rotation by rows, 15
        // and 16 the frame point, 17 and 18 OpenCV's result.
        cam::Camera c{std::stod(w.at(3)), {}, std::stod(w.at(4)), std::stod(w.at(5))};
        const auto r = merge_test::matrix_of(w, 6);
        for (std::size_t k = 0; k < 9; ++k) c.rotation[k / 3][k % 3] = r[k];
        const cam::Point p{std::stod(w.at(15)), std::stod(w.at(16))};
        double u = std::stod(w.at(17)), v = std::stod(w.at(18));
        // OpenCV's spherical latitude runs from the pole: π − acos.
        if (projection == Projection::Spherical) v -= scale * std::numbers::pi / 2;
        const auto got = pano::project::forward(projection, cam::back_project(c, p), scale);
        ASSERT_TRUE(got);
        EXPECT_NEAR(got->x, u, 1e-5 * scale);
        EXPECT_NEAR(got->y, v, 1e-5 * scale);
        ++seen[kind];
    }
    // Without this count the test would pass when the script prints no points, since the loop
    // would then check nothing.
    EXPECT_EQ(seen, (std::map<std::string, std::size_t>{{"cylindrical", 200}, {"plane", 200}, {"spherical", 200}}));
}

}  // namespace
}  // namespace merge_pano_project_opencv
