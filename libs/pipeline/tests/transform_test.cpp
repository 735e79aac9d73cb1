/*
 * Checks how the manual geometry sliders become a 3 × 3 Homography, and the two helpers behind
 * that, rotation_homography and recentre. Matrices are listed row by row and act on centred
 * coordinates, with the origin at the picture's centre. Expected matrices are written out by hand;
 * for the two tilts they still pass through recentre, whose own tests are further down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "homography_expect.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/transform.h"

using namespace zorva::pipeline::transform;
using zorva::develop::settings::DevelopSettings;
using zorva::geom::Point;

namespace {

// The parallelogram spanned by the images of two small steps from the origin, per unit area.
double area_at_origin(const Homography& h) {
    // With perspective the result depends on this step: for a bottom row of 0.3, 0.3, 1 it comes
    // out about 0.006 % below the true derivative. The checks below allow only 1e-9, so e cannot
    // be changed freely.
    const double e = 1e-4;
    const Point o = h.apply(0, 0), a = h.apply(e, 0), b = h.apply(0, e);
    return std::abs((a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x)) / (e * e);
}

using zorva_test::expect_matrix;

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
DevelopSettings with_geometry(void (*set)(zorva::develop::settings::Geometry&)) {
    DevelopSettings s;
    set(s.geometry());
    return s;
}

}  // namespace

TEST(ManualTransform, NeutralSlidersGiveExactlyTheIdentity) {
    EXPECT_EQ(manual(DevelopSettings{}), Homography{});
    EXPECT_EQ(manual(with_geometry([](auto& g) { g.scale = 100; })), Homography{});
}

TEST(ManualTransform, VerticalTiltsAboutTheHorizontalAxisThenRecentres) {
    const Homography m = manual(with_geometry([](auto& g) { g.vertical = 100; }));
    // Rx(−0.5) through the camera of focal length 1.5.
    const double c = std::cos(-0.5), s = std::sin(-0.5);
    const Homography tilted{{1, 0, 0, 0, c, -s * 1.5, 0, s / 1.5, c}};
    expect_matrix(m, recentre(tilted), 1e-15);
    const Point o = m.apply(0, 0);
    EXPECT_NEAR(o.x, 0, 1e-12);
    EXPECT_NEAR(o.y, 0, 1e-12);
    EXPECT_NEAR(area_at_origin(m), 1.0, 1e-9);
}

TEST(ManualTransform, HorizontalTurnsAboutTheVerticalAxis) {
    const Homography m = manual(with_geometry([](auto& g) { g.horizontal = -60; }));
    // A full slider is 0.5 radians, so −60 gives −0.3. The sign follows the slider here, whereas
    // vertical = 100 gives −0.5.
    const double b = -0.3;
    const Homography turned{{std::cos(b), 0, std::sin(b) * 1.5, 0, 1, 0, -std::sin(b) / 1.5, 0, std::cos(b)}};
    expect_matrix(m, recentre(turned), 1e-15);
}

TEST(ManualTransform, SimpleSliders) {
    struct Case {
        const char* name;
        void (*set)(zorva::develop::settings::Geometry&);
        Homography want;
    };
    // Scale is a percentage held to 0.1..10: 5 would be 0.05 and 2000 would be 20. Aspect
    // stretches y and shrinks x by the same factor, keeping the area. A positive offset_y moves
    // towards negative y.
    const Case cases[] = {
        {"scale_floor", [](auto& g) { g.scale = 5; }, {{0.1, 0, 0, 0, 0.1, 0, 0, 0, 1}}},
        {"scale_ceiling", [](auto& g) { g.scale = 2000; }, {{10, 0, 0, 0, 10, 0, 0, 0, 1}}},
        {"aspect", [](auto& g) { g.aspect = 200; }, {{0.5, 0, 0, 0, 2, 0, 0, 0, 1}}},
        {"offset_x", [](auto& g) { g.offset_x = 100; }, {{1, 0, 0.5, 0, 1, 0, 0, 0, 1}}},
        {"offset_y", [](auto& g) { g.offset_y = 100; }, {{1, 0, 0, 0, 1, -0.5, 0, 0, 1}}},
        {"rotate", [](auto& g) { g.rotate = 90; }, {{0, -1, 0, 1, 0, 0, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_matrix(manual(with_geometry(c.set)), c.want, 1e-15);
    }
}

TEST(ManualTransform, StepsComposeWithTheOffsetLast) {
    const Homography m = manual(with_geometry([](auto& g) {
        g.rotate = 90;
        g.scale = 200;
        g.offset_x = 100;
    }));
    // (1, 0) turns to (0, 1), doubles to (0, 2), then moves by 0.5 in x.
    const Point p = m.apply(1, 0);
    // Were the offset applied first, (1, 0) would go to (1.5, 0), then (0, 1.5), then (0, 3), and
    // x would be 0.
    EXPECT_NEAR(p.x, 0.5, 1e-12);
    EXPECT_NEAR(p.y, 2, 1e-12);
}

TEST(RotationHomography, ScalesTheRightColumnAndBottomRow) {
    const Rotation r{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    // With focal length 2 the right column doubles (0.3 to 0.6), the bottom row halves (0.7 to
    // 0.35) and the corner 0.9 stays.
    EXPECT_EQ(rotation_homography(r, 2), (Homography{{0.1, 0.2, 0.6, 0.4, 0.5, 1.2, 0.35, 0.4, 0.9}}));
}

TEST(Recentre, KeepsTheOriginAndTheAreaThere) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 200; ++i) {
        // The ranges keep the Jacobian determinant at the origin at or above 0.55² − 0.45² = 0.1,
        // so no map here is degenerate.
        const Homography h{{1 + 0.3 * u(rng), 0.3 * u(rng), 0.5 * u(rng), 0.3 * u(rng), 1 + 0.3 * u(rng),
                            0.5 * u(rng), 0.3 * u(rng), 0.3 * u(rng), 1}};
        const Homography r = recentre(h);
        const Point o = r.apply(0, 0);
        EXPECT_NEAR(o.x, 0, 1e-9);
        EXPECT_NEAR(o.y, 0, 1e-9);
        EXPECT_NEAR(area_at_origin(r), 1.0, 1e-9);
        // Only moved and scaled on the transformed side: the perspective row is untouched.
        EXPECT_EQ(r.m[6], h.m[6]);
        EXPECT_EQ(r.m[7], h.m[7]);
        EXPECT_EQ(r.m[8], h.m[8]);
    }
    // An affine map: its Jacobian determinant is exactly the area.
    const Homography a{{2, 1, 0.3, 0.5, 3, -0.2, 0, 0, 1}};
    // The determinant is 2·3 − 1·0.5 = 5.5, so the linear part must shrink by 1/√5.5, about 0.426.
    const Homography r = recentre(a);
    EXPECT_NEAR(r.m[0] * r.m[4] - r.m[1] * r.m[3], 1.0, 1e-9);
}

TEST(Recentre, DegenerateMapIsOnlyMoved) {
    // The second row is twice the first, so the area is 1·4 − 2·2 = 0 and no scale could bring it
    // to 1.
    const Homography flat{{1, 2, 0.5, 2, 4, 0.25, 0, 0, 1}};
    const Homography r = recentre(flat);
    EXPECT_EQ(r.m[0], 1.0);
    EXPECT_EQ(r.m[2], 0.0);
    EXPECT_EQ(r.m[5], 0.0);
}
