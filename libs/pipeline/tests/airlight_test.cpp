/*
 * Checks the estimate of haze brightness, first through its small helpers and then on whole
 * sources. The helpers take the darkest channel of a pixel, thin a plane to a list of samples and
 * pick a high value from that list. The frame tests run the complete path and watch a running
 * counter of proxy samplings to tell a cached result from a fresh one. That counter is shared by
 * the tests, so it is compared with its value at the start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "zorva/pipeline/local/airlight.h"
#include "zorva/pipeline/source.h"

namespace ds = zorva::develop::settings;
using zorva::pipeline::SourceInfo;
using zorva::pipeline::geometry::Frame;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using namespace zorva::pipeline::local;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The fixed seed gives the same shuffled order on each run, and the shuffle shows that the input
// need not be sorted.
std::vector<float> one_to(std::size_t n) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), 1.0f);
    std::shuffle(v.begin(), v.end(), std::mt19937(7));
    return v;
}

TEST(Airlight, PercentileOfTheSamples) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        float expected;
    };
    // Of the values 1 to 1000 only four lie above the expected 996, while ten samples are too few
    // to leave any out. No samples give 1, and low results are raised to 0.05. A positive NaN
    // sorts last, gets picked and ends at the floor; a negative one sorts first and leaves 0.6 on
    // top.
    const Case cases[] = {
        {"empty", {}, 1.0f},
        {"single_low_value_floored", {0.01f}, 0.05f},
        {"one_to_thousand_any_order", one_to(1000), 996.0f},
        {"ten_samples_take_the_maximum", {0.3f, 0.9f, 0.1f, 0.5f, 0.2f, 0.8f, 0.4f, 0.7f, 0.6f, 0.35f}, 0.9f},
        {"nan_on_top_gives_the_floor", {0.4f, 0.6f, NaN}, 0.05f},
        {"negative_nan_sorts_first", {0.4f, -NaN, 0.6f}, 0.6f},
        {"negative_values_floored", {-3.0f, -1.0f}, 0.05f},
        {"infinity_on_top", {0.2f, std::numeric_limits<float>::infinity()}, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) EXPECT_EQ(airlight_of(c.samples), c.expected) << c.name;
}

TEST(Airlight, EverySeventhValueOfAPlane) {
    std::vector<float> v(23);
    std::iota(v.begin(), v.end(), 0.0f);
    EXPECT_EQ(airlight_samples(Plane(23, 1, v)), (std::vector<float>{0, 7, 14, 21}));
    // The step of seven runs on across row ends: in a plane four wide, sample 7 is the last pixel
    // of the second row. Index 21 is past the 20 values, so three samples remain.
    EXPECT_EQ(airlight_samples(Plane(4, 5, std::vector<float>(v.begin(), v.begin() + 20))),
              (std::vector<float>{0, 7, 14}));
    EXPECT_TRUE(airlight_samples(Plane()).empty());
}

TEST(Airlight, DarkChannel) {
    EXPECT_EQ(dark_of({0.5f, 0.2f, 0.9f}), 0.2f);
    // A NaN channel loses to a number, and a negative minimum is passed on without clamping.
    EXPECT_EQ(dark_of({NaN, 0.7f, 0.3f}), 0.3f);
    EXPECT_EQ(dark_of({0.4f, NaN, NaN}), 0.4f);
    EXPECT_EQ(dark_of({-0.1f, 0.0f, 1.0f}), -0.1f);
}

// A hazy scene: bright, nearly neutral haze over the top third, darker colours below.
RgbImage hazy(std::uint32_t w, std::uint32_t h, float seed) {
    return RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // The smallest channel here is red, between 0.78 and 0.82, while below the haze blue holds
        // it to 0.15 at most. The haze therefore decides the airlight.
        if (fy < h / 3.0f) return Rgb{0.8f + 0.02f * std::sin(fx * 0.1f + seed), 0.82f, 0.86f};
        return Rgb{0.1f + 0.05f * std::sin(fx * 0.05f), 0.2f + 0.1f * std::cos(fy * 0.07f + seed), 0.15f};
    });
}

TEST(FrameAirlight, FlatSourceGivesItsDarkChannel) {
    const RgbImage flat = RgbImage::filled(120, 80, Rgb{0.3f, 0.5f, 0.7f});
    const ds::DevelopSettings d;
    const Frame frame = Frame::with_lens(120, 80, d, true, std::nullopt);
    // The smallest channel, red at 0.3, must survive the reduction to 60 × 40 unchanged.
    EXPECT_NEAR(frame_airlight(flat, SourceInfo{}, d, frame, 60, 40), 0.3f, 1e-6);
}

TEST(FrameAirlight, ProxyIsSampledOncePerSourceFrameAndSize) {
    const RgbImage src = hazy(300, 200, 0.25f);
    ds::DevelopSettings d;
    const Frame frame = Frame::with_lens(300, 200, d, true, std::nullopt);
    const SourceInfo info;

    const std::uint64_t start = frame_proxy_samples();
    const float first = frame_airlight(src, info, d, frame, 96, 64);
    EXPECT_EQ(frame_proxy_samples(), start + 1);
    EXPECT_EQ(frame_airlight(src, info, d, frame, 96, 64), first);
    EXPECT_EQ(frame_proxy_samples(), start + 1);
    // The haze is the brightest dark channel.
    EXPECT_NEAR(first, 0.82f, 0.02f);

    // A white-balance change alone reuses the proxy, but the airlight follows the new white.
    ds::DevelopSettings warm = d;
    warm.wb = {ds::WbMode::Custom, 3000, 0, ds::WbScale::Kelvin};
    // The counter stays put while the value changes, so the white balance cannot be part of what
    // the cache stores or looks up by.
    const float balanced = frame_airlight(src, info, warm, frame, 96, 64);
    EXPECT_EQ(frame_proxy_samples(), start + 1);
    EXPECT_NE(balanced, first);

    // Four more keys (another size, another frame, another source): the first is evicted.
    ds::DevelopSettings cropped = d;
    cropped.crop.geometry.rect = {0.1, 0.1, 0.9, 0.9};
    const Frame other_frame = Frame::with_lens(300, 200, cropped, true, std::nullopt);
    frame_airlight(src, info, d, frame, 48, 32);
    frame_airlight(src, info, d, other_frame, 96, 64);
    frame_airlight(hazy(300, 200, 1.5f), info, d, frame, 96, 64);
    frame_airlight(src, info, d, frame, 30, 20);
    // With the first request these make five different keys, one more than the cache holds.
    EXPECT_EQ(frame_proxy_samples(), start + 5);
    // The last four are still cached...
    frame_airlight(src, info, d, frame, 30, 20);
    frame_airlight(src, info, d, other_frame, 96, 64);
    EXPECT_EQ(frame_proxy_samples(), start + 5);
    // ...and the first is sampled again.
    EXPECT_EQ(frame_airlight(src, info, d, frame, 96, 64), first);
    EXPECT_EQ(frame_proxy_samples(), start + 6);
}

}  // namespace
