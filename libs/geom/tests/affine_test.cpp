/*
 * Checks point distance, affine inversion and rotation about a centre on inputs whose answers are
 * known by hand. Inversion is tested by a round trip through apply and by matrices at the limits
 * of what inverse accepts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "special_values.h"
#include "zorva/geom/affine.h"

using zorva::geom::Affine;
using zorva::geom::Point;

TEST(Point, DistanceDoesNotOverflow) {
    EXPECT_EQ((Point{0, 0}.dist({3, 4})), 5.0);
    // Squaring 1e300 overflows a double, so a plain root of summed squares would be infinite here.
    EXPECT_NEAR((Point{-1e300, 0}.dist({0, 1e300})), std::sqrt(2.0) * 1e300, 1e285);
    EXPECT_TRUE(std::isfinite(Point{-1e300, 0}.dist({0, 1e300})));
}

TEST(Affine, Inverse) {
    EXPECT_EQ(Affine{}.inverse(), Affine{});
    const Affine m{2, 0.5, -1, 3, 10, -4};
    const auto inv = m.inverse();
    ASSERT_TRUE(inv);
    const Point p = m.apply(0.7, -2.5);
    const Point back = inv->apply(p.x, p.y);
    EXPECT_NEAR(back.x, 0.7, 1e-14);
    EXPECT_NEAR(back.y, -2.5, 1e-14);

    // The smallest accepted determinant lies between 1e-301 and 1e-299. An accepted determinant is
    // not enough by itself: 1e10 / 1e-299 is 1e309, above the largest double.
    const struct {
        const char* what;
        Affine m;
        bool has_inverse;
    } cases[] = {
        {"determinant 1e-301", {1e-301, 0, 0, 1, 0, 0}, false},
        {"NaN in the determinant", {NaN, 0, 0, 1, 0, 0}, false},
        {"infinity in the determinant", {INF, 0, 0, 1, 0, 0}, false},
        {"determinant 1e-299", {1e-299, 0, 0, 1, 0, 0}, true},
        {"determinant 1e-299, translation overflows", {1e-299, 0, 0, 1, 1e10, 0}, false},
        {"NaN translation", {1, 0, 0, 1, NaN, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.m.inverse().has_value(), c.has_inverse) << c.what;
}

TEST(Affine, RotateAbout) {
    const Affine quarter = Affine::rotate_about(std::numbers::pi / 2, 10, 0);
    // (11, 0) is one unit right of the centre, so a quarter turn takes it to (10, 1).
    const Point p = quarter.apply(11, 0);
    EXPECT_NEAR(p.x, 10, 1e-15);
    EXPECT_NEAR(p.y, 1, 1e-15);
    const Point centre = Affine::rotate_about(0.3, 5, -7).apply(5, -7);
    EXPECT_NEAR(centre.x, 5, 1e-14);
    EXPECT_NEAR(centre.y, -7, 1e-14);
    const Affine none = Affine::rotate_about(0, 3, 4);
    EXPECT_EQ(none.apply(1.25, -8), (Point{1.25, -8}));
}
