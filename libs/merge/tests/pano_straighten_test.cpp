// Levelling: a pan about a tilted axis comes out level, a single camera unrotated, a vertical
// column keeps its common x axis, and a second pass changes nothing.

#include <gtest/gtest.h>

#include "pano_tools.h"

namespace merge_pano_straighten {
namespace {

using namespace pano_test;

const Mat3 IDENTITY{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Mat3 TILT = mul(about_z(7), mul(about_x(-12), about_y(25)));  // an arbitrary world

cam::Cameras cameras_of(const std::vector<Mat3>& rotations) {
    cam::Cameras out;
    for (const auto& r : rotations) out.push_back(camera(1500, mul(r, TILT), 1200, 900));
    return out;
}

// Whether every pair keeps its relative rotation.
void expect_same_relative(const cam::Cameras& before, const cam::Cameras& after) {
    for (std::size_t a = 0; a < before.size(); ++a)
        for (std::size_t b = 0; b < before.size(); ++b)
            if (before[a] && before[b])
                EXPECT_LT(distance(mul(after[a]->rotation, transposed(after[b]->rotation)),
                                   mul(before[a]->rotation, transposed(before[b]->rotation))),
                          1e-12);
}

TEST(PanoStraighten, LevelPan) {
    const auto before = cameras_of({about_y(-40), about_y(-15), about_y(10), about_y(35), about_y(60)});
    auto cams = before;
    cam::straighten(cams);
    for (const auto& c : cams) {
        EXPECT_NEAR(c->rotation[1][0], 0, 1e-12);
        EXPECT_NEAR(c->rotation[1][1], 1, 1e-12);
        EXPECT_NEAR(c->rotation[1][2], 0, 1e-12);
    }
    expect_same_relative(before, cams);
    // The mean view, levelled, is the world's z axis: the middle camera of a symmetric pan
    // (here at 10°) looks straight along it.
    EXPECT_LT(distance(cams[2]->rotation, IDENTITY), 1e-12);
}

TEST(PanoStraighten, SingleCameraBecomesUnrotated) {
    auto cams = cameras_of({about_x(4)});
    cam::straighten(cams);
    EXPECT_LT(distance(cams[0]->rotation, IDENTITY), 1e-12);
}

TEST(PanoStraighten, VerticalColumn) {
    const auto before = cameras_of({about_x(-30), about_x(0), about_x(30)});
    auto cams = before;
    cam::straighten(cams);
    for (const auto& c : cams) {
        EXPECT_NEAR(c->rotation[0][0], 1, 1e-12);
        EXPECT_NEAR(c->rotation[0][1], 0, 1e-12);
        EXPECT_NEAR(c->rotation[0][2], 0, 1e-12);
    }
    EXPECT_LT(distance(cams[1]->rotation, IDENTITY), 1e-12);
    expect_same_relative(before, cams);
}

TEST(PanoStraighten, TwiceIsOnce) {
    for (const auto& rotations : {std::vector{about_y(-20), mul(about_x(5), about_y(0)), mul(about_x(-4), about_y(20))},
                                  std::vector{about_x(-30), about_x(10)}, std::vector{about_z(30)}}) {
        auto once = cameras_of(rotations);
        cam::straighten(once);
        auto twice = once;
        cam::straighten(twice);
        for (std::size_t k = 0; k < once.size(); ++k) EXPECT_LT(distance(twice[k]->rotation, once[k]->rotation), 1e-12);
    }
}

TEST(PanoStraighten, NothingToLevelBy) {
    {
        SCOPED_TRACE("no cameras");
        cam::Cameras none(3);
        cam::straighten(none);
        EXPECT_EQ(none, cam::Cameras(3));
    }
    {
        SCOPED_TRACE("opposite views leave no mean view");
        const cam::Cameras before{std::nullopt, camera(1500, IDENTITY, 1200, 900), camera(1500, Mat3{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, 1200, 900)};
        auto cams = before;
        cam::straighten(cams);
        EXPECT_EQ(cams, before);
    }
}

}  // namespace
}  // namespace merge_pano_straighten
