// What the stored lens-correction coefficients mean: the warps and the vignette gain.

#include "section_test_support.h"

namespace {

using namespace section_test;
using zorva::geom::Point;

// A 200 × 100 picture with the optical centre in the middle and R = 100 pixels.
constexpr double W = 200;
constexpr double H = 100;
constexpr Point MIDDLE{0.5, 0.5};
constexpr double HALF = 0.5;

ds::EmbeddedWarpStage stage_with(std::array<double, 19> plane, bool reciprocal) {
    ds::EmbeddedWarpStage s;
    s.planes = {plane, plane, plane};
    s.center = MIDDLE;
    s.radius = HALF;
    s.reciprocal = reciprocal;
    return s;
}

void expect_point(const Point& got, const Point& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(EmbeddedLensEval, Frame) {
    const auto f = ds::LensFrame::of({0.25, 0.5}, 0.5, W, H);
    EXPECT_EQ(f.centre, (Point{50, 50}));
    EXPECT_EQ(f.radius, 100.0);
    EXPECT_EQ(ds::LensFrame::of(MIDDLE, 0.0, W, H).radius, ds::LensFrame::MIN_RADIUS);
}

TEST(EmbeddedLensEval, StageRadialFactor) {
    std::array<double, 19> k0_is_2{};
    k0_is_2[0] = 2;
    // Halfway toward the centre when the factor divides, twice as far when it multiplies.
    expect_point(stage_with(k0_is_2, true).source_position(0, {150, 70}, W, H), {125, 60});
    expect_point(stage_with(k0_is_2, false).source_position(0, {150, 70}, W, H), {200, 90});

    std::array<double, 19> linear{};
    linear[1] = 1;  // F = r
    // A reversed range leaves r alone: at r = 0.5, F = 0.5.
    linear[ds::EmbeddedWarpStage::R_MIN] = 0.2;
    linear[ds::EmbeddedWarpStage::R_MAX] = 0.1;
    expect_point(stage_with(linear, false).source_position(0, {150, 50}, W, H), {125, 50});

    // Held within 0..0.5: at r = 2 the factor is that of 0.5, while the tangential terms
    // keep using the true r².
    linear[ds::EmbeddedWarpStage::R_MIN] = 0;
    linear[ds::EmbeddedWarpStage::R_MAX] = 0.5;
    expect_point(stage_with(linear, false).source_position(1, {300, 50}, W, H), {200, 50});
    linear[ds::EmbeddedWarpStage::KT1] = 0.1;
    expect_point(stage_with(linear, false).source_position(2, {300, 50}, W, H), {100 + 100 * (1.0 + 1.2), 50});
}

TEST(EmbeddedLensEval, WarpUsesThePlaneOfTheChannel) {
    ds::EmbeddedWarp w;
    w.planes[0] = {1, 0, 0, 0, 0, 0};
    w.planes[1] = {1, 0.1, 0, 0, 0, 0};
    w.planes[2] = {1, 0, 0, 0, 0.01, 0};
    w.center = MIDDLE;
    w.radius = HALF;
    expect_point(w.source_position(0, {150, 50}, W, H), {150, 50});
    // r² = 0.25: F = 1.025.
    expect_point(w.source_position(1, {150, 50}, W, H), {151.25, 50});
    // (dx, dy) = (0.5, 0.2): x gains 2 kt0 dx dy, y gains kt0 (r² + 2 dy²).
    expect_point(w.source_position(2, {150, 70}, W, H), {150.2, 70.37});
}

TEST(EmbeddedLensEval, VignetteGain) {
    ds::EmbeddedVignette v{{0.5, 0, 0, 0, 0}, MIDDLE, HALF};
    EXPECT_DOUBLE_EQ(v.gain({100, 50}, W, H), 1.0);
    EXPECT_DOUBLE_EQ(v.gain({200, 50}, W, H), 1.5);
    v.k = {0, 0, 0, 0, 1};
    EXPECT_DOUBLE_EQ(v.gain({200, 50}, W, H), 2.0);
    EXPECT_DOUBLE_EQ(v.gain({150, 50}, W, H), 1.0 + 1.0 / 1024.0);
}

TEST(EmbeddedLensJson, NaNMakesRecordsUnequal) {
    ds::EmbeddedLens a;
    a.warp = ds::EmbeddedWarp{};
    a.warp->planes[1][3] = std::numeric_limits<double>::quiet_NaN();
    ds::EmbeddedLens b = a;
    EXPECT_NE(a, b);
    ds::EmbeddedLens with_stage, without;
    with_stage.stages[2] = ds::EmbeddedWarpStage{};
    EXPECT_NE(with_stage, without);
}

}  // namespace
