// First cameras: focal lengths read from a homography, the common focal length's rules, the
// median, the reference frame and the chaining of rotations through the strongest pairs.

#include <gtest/gtest.h>

#include <limits>

#include "pano_tools.h"
#include "zorva/merge/pano/median.h"

namespace merge_pano_initial {
namespace {

using namespace pano_test;
using zorva::merge::pano::median;

// K_b R K_a⁻¹ in centred coordinates.
Homography centred_between(double fa, double fb, const Mat3& r) {
    // With the principal point at the origin K is diag(f, f, 1), so its inverse is written out
    // directly as diag(1/f, 1/f, 1).
    const Mat3 ka_inv{{{1 / fa, 0, 0}, {0, 1 / fa, 0}, {0, 0, 1}}};
    const Mat3 kb{{{fb, 0, 0}, {0, fb, 0}, {0, 0, 1}}};
    // The rightmost factor acts first: a point of frame a becomes a ray, is turned by r, and is
    // then projected with fb.
    return homography_of(mul(mul(kb, r), ka_inv));
}

TEST(PanoInitial, FocalsFromHomography) {
    // The two focal lengths differ, so mixing up source (fa = 800) and destination (fb = 1200)
    // would fail the checks below.
    const auto f = cam::focals_from_homography(centred_between(800, 1200, mul(about_y(10), about_x(5))));
    ASSERT_TRUE(f.source && f.destination);
    EXPECT_NEAR(*f.source, 800, 800 * 1e-9);
    EXPECT_NEAR(*f.destination, 1200, 1200 * 1e-9);
    EXPECT_EQ(cam::focals_from_homography(Homography{}), (cam::Focals{}));
}

TEST(PanoInitial, MedianTakesTheUpperMiddle) {
    struct Case {
        std::vector<double> values;
        double expected;
    };
    // The median is the element at index n / 2 after sorting: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and
    // index 2 holds 3. An empty list gives 1.0. The NaN cases need a total order, since plain <
    // gives NaN no place: NaN, 1, 2 sorts to 1, 2, NaN and index 1 holds 2.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{3, 1, 2}, 2},
        {{4, 1, 3, 2}, 3},
        {{}, 1.0},
        {{7}, 7},
        {{nan, 1, 2}, 2},  // NaN sorts last
        {{-nan, 5, 6}, 5},  // -NaN first
    };
    for (const auto& c : cases) EXPECT_EQ(median(c.values), c.expected);
    const double zero = median({0.0, -0.0});
    // 0.0 == -0.0 holds, so this check can't tell which zero came back; the sign bit below does.
    // Sorted as -0, +0, index 1 is +0.
    EXPECT_EQ(zero, 0.0);
    EXPECT_FALSE(std::signbit(zero)) << "-0 sorts before +0";
}

// A pair whose homography is that of two cameras of focal f turned by `yaw` degrees.
cam::PairMatch pair_of(std::size_t i, std::size_t j, std::size_t inliers, const Camera& a, const Camera& b) {
    cam::PairMatch p;
    p.i = i;
    p.j = j;
    // The points are placeholders, all (1, 1): the tests here vary only the number of inliers and
    // the homography. levels gets one entry per inlier.
    p.inliers.assign(inliers, {Point{1, 1}, Point{1, 1}});
    p.levels.assign(inliers, 0);
    p.homography = between(a, b);
    return p;
}

TEST(PanoInitial, InitialFocalRules) {
    const std::vector<cam::FrameSize> sizes{{6000, 4000}, {6000, 4000}};
    const std::vector<std::size_t> both{0, 1};
    auto pair_at = [&](double f) {
        return std::vector{pair_of(0, 1, 50, camera(f, about_y(0), 6000, 4000), camera(f, mul(about_y(12), about_x(4)), 6000, 4000))};
    };
    struct Case {
        const char* what;
        std::vector<cam::PairMatch> pairs;
        std::optional<double> focal_35mm;
        double expected;
    };
    // With a long side L of 6000 px, 24 mm gives 24 / 36 x 6000 = 4000 px, ahead of the pair's own
    // 3000. The fallback 6420 is 1.07 x 6000. The estimates 50 and 130000 lie outside 600 to 20 L
    // = 120000 px, so both give the fallback.
    const Case cases[] = {
        {"24 mm", pair_at(3000), 24.0, 4000},
        {"28 mm wins over the homographies", pair_at(3000), 28.0, 28.0 / 36.0 * 6000},
        {"no metadata, no estimate", {}, std::nullopt, 6420},
        {"a 35 mm value of 1 does not count", {}, 1.0, 6420},
        {"the estimate", pair_at(3000), std::nullopt, 3000},
        {"an estimate of 50 px is below 600", pair_at(50), std::nullopt, 6420},
        {"an estimate of 130000 px is above 20 L", pair_at(130000), std::nullopt, 6420},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(cam::initial_focal(both, sizes, c.pairs, c.focal_35mm), c.expected, c.expected * 1e-6);
    }
    // A pair outside the component gives no estimate.
    const std::vector<std::size_t> first{0};
    EXPECT_EQ(cam::initial_focal(first, sizes, pair_at(3000), std::nullopt), 6420);
}

TEST(PanoInitial, ChainFromTheStrongestPairs) {
    // 0-1-2-3 with 100, 50 and 200 inliers: totals 100, 150, 250, 200, so frame 2 is the
    // reference; the edges go (2,3), (0,1), (1,2). Edges (0,1) and (1,2) are known at j and
    // use the inverse.
    const double f = 1500;
    const std::vector<Mat3> truth{about_y(-30), mul(about_y(-10), about_x(3)), about_y(10), mul(about_y(30), about_x(-4))};
    std::vector<Camera> cams;
    for (const auto& r : truth) cams.push_back(camera(f, r, 1200, 900));
    const std::vector<cam::PairMatch> pairs{pair_of(0, 1, 100, cams[0], cams[1]), pair_of(1, 2, 50, cams[1], cams[2]),
                                            pair_of(2, 3, 200, cams[2], cams[3])};
    const std::vector<cam::FrameSize> sizes(4, {1200, 900});
    const std::vector<std::size_t> component{0, 1, 2, 3};
    const auto got = cam::initial_cameras(component, sizes, pairs, f);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2]->rotation, (Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(got[k]);
        EXPECT_EQ(got[k]->focal, f);
        EXPECT_EQ(got[k]->cx, 600);
        EXPECT_EQ(got[k]->cy, 450);
        // Homographies fix only relative rotations. The product R_k R_2ᵀ stays the same when all
        // cameras share a common turn, and it is the identity for k = 2, so it is what the chain
        // must give with frame 2 as the reference.
        EXPECT_LT(distance(got[k]->rotation, mul(truth[k], transposed(truth[2]))), 1e-9);
    }
}

TEST(PanoInitial, ReferenceAndUnreachableFrames) {
    const std::vector<cam::FrameSize> sizes(3, {1000, 800});
    const Camera a = camera(1000, about_y(0), 1000, 800), b = camera(1000, about_y(15), 1000, 800);
    {
        SCOPED_TRACE("one frame: only the reference, unrotated");
        const std::vector<std::size_t> one{1};
        const auto got = cam::initial_cameras(one, sizes, {}, 900);
        // The result has one entry per frame in sizes, not per member of the component, so frames
        // 0 and 2 are present but empty.
        EXPECT_FALSE(got[0]);
        ASSERT_TRUE(got[1]);
        EXPECT_EQ(*got[1], (Camera{900, Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 500, 400}));
        EXPECT_FALSE(got[2]);
    }
    {
        SCOPED_TRACE("equal totals: the smaller index is the reference");
        const std::vector<std::size_t> two{0, 1};
        const std::vector pairs{pair_of(0, 1, 30, a, b)};
        const auto got = cam::initial_cameras(two, sizes, pairs, 1000);
        ASSERT_TRUE(got[0] && got[1]);
        // Both totals are 30. Camera a is unturned, so with frame 0 as the reference the expected
        // rotations are those of a and b themselves.
        EXPECT_EQ(got[0]->rotation, a.rotation);
        EXPECT_LT(distance(got[1]->rotation, b.rotation), 1e-9);
    }
    {
        SCOPED_TRACE("a degenerate edge reaches nothing");
        const std::vector<std::size_t> three{0, 1, 2};
        auto flat = pair_of(1, 2, 40, a, b);
        flat.homography = Homography{{1, 0, 0, 0, 1, 0, 0, 0, 0}};
        // Totals are 30, 70 and 40, so frame 1 is the reference. The zero bottom row makes the
        // edge to frame 2 singular, and frame 2 has no other edge; frame 0 is still reached
        // through (0,1).
        const std::vector pairs{pair_of(0, 1, 30, a, b), flat};
        const auto got = cam::initial_cameras(three, sizes, pairs, 1000);
        EXPECT_TRUE(got[0] && got[1]);
        EXPECT_FALSE(got[2]);
    }
    EXPECT_EQ(cam::initial_cameras({}, sizes, {}, 1000), cam::Cameras(3));
}

}  // namespace
}  // namespace merge_pano_initial
