/*
 * Estimates lateral chromatic aberration on synthetic ring pictures whose red and blue channels
 * are enlarged about the centre by known factors, and compares the result with those factors. The
 * estimator keeps its results in a cache that outlives a single test, so the cache tests read the
 * computation counter before and after their calls and tell hits from misses by the difference.
 * Their first calls must therefore use pictures that no earlier call has estimated.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zorva/pipeline/optics/lateral_ca.h"

using namespace zorva::pipeline::optics;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

// Concentric rings (edges whose gradient points away from the centre), each channel's
// rings scaled about the centre by its own factor; `seed` shifts the pattern's phase.
RgbImage rings(std::size_t w, std::size_t h, double red_scale, double blue_scale, double seed = 0) {
    // The sine is mapped to 0.2 to 0.8, clear of black and full scale. With r / 7 a ring repeats
    // about every 44 pixels.
    const auto ring = [seed](double r) { return 0.2f + 0.6f * static_cast<float>(0.5 + 0.5 * std::sin(r / 7.0 + seed)); };
    return RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        const double r = std::hypot(x - w / 2.0, y - h / 2.0);
        return Rgb{ring(r / red_scale), ring(r), ring(r / blue_scale)};
    });
}

}  // namespace

TEST(LateralCa, SmallOrGreyPicturesNeedNoCorrection) {
    EXPECT_EQ(estimate_lateral_ca(rings(31, 1000, 1.01, 1.01)), LateralCa{});
    EXPECT_EQ(estimate_lateral_ca(rings(1000, 31, 1.01, 1.01)), LateralCa{});
    EXPECT_EQ(estimate_lateral_ca(rings(600, 500, 1.0, 1.0)), LateralCa{});
    EXPECT_EQ(estimate_lateral_ca(RgbImage::filled(300, 200, Rgb{0.3f, 0.3f, 0.3f})), LateralCa{});
    EXPECT_EQ(estimate_lateral_ca(RgbImage{}), LateralCa{});
}

TEST(LateralCa, MeasuresAScaledRedChannel) {
    const LateralCa ca = estimate_lateral_ca(rings(800, 600, 1.002, 1.0));
    EXPECT_NEAR(ca.red, 0.002, 0.0002);
    EXPECT_NEAR(ca.blue, 0.0, 0.0002);
    const LateralCa both = estimate_lateral_ca(rings(800, 600, 0.999, 1.003, 1.0));
    EXPECT_NEAR(both.red, -0.001, 0.0001);
    EXPECT_NEAR(both.blue, 0.003, 0.0003);
}

TEST(LateralCa, AnswersFromTheCacheBitForBit) {
    const RgbImage img = rings(640, 480, 1.0015, 0.999, 2.0);
    const std::uint64_t before = lateral_ca_computations();
    const LateralCa first = estimate_lateral_ca(img);
    const LateralCa second = estimate_lateral_ca(img);
    EXPECT_EQ(lateral_ca_computations(), before + 1);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(first.red), std::bit_cast<std::uint64_t>(second.red));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(first.blue), std::bit_cast<std::uint64_t>(second.blue));
    // A picture agreeing in the sampled pixels is taken for the same one.
    RgbImage touched = img;
    // Pixel (1, 0) must stay outside the sampled set, or this call would count as a second
    // computation.
    touched(1, 0) = Rgb{9, 9, 9};
    EXPECT_EQ(estimate_lateral_ca(touched), first);
    EXPECT_EQ(lateral_ca_computations(), before + 1);
}

TEST(LateralCa, TheSeventeenthPictureEvictsTheFirst) {
    // Small pictures are answered (0, 0) quickly but cached like any other.
    const auto picture = [](int i) { return RgbImage::filled(20, 10 + i, Rgb{0.1f * i, 0, 0}); };
    // Indices 0 to 16 make seventeen entries in a cache of sixteen, so picture(0) drops out.
    for (int i = 0; i < 17; ++i) estimate_lateral_ca(picture(i));
    const std::uint64_t before = lateral_ca_computations();
    estimate_lateral_ca(picture(16));
    estimate_lateral_ca(picture(1));
    EXPECT_EQ(lateral_ca_computations(), before);
    // This comes last because the miss stores picture(0) again and pushes out another entry.
    estimate_lateral_ca(picture(0));
    EXPECT_EQ(lateral_ca_computations(), before + 1);
}
