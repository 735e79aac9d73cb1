// Sensor dust on drawn pictures: which specks are found, where, how large, and in what order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "zorva/pipeline/dust.h"

namespace {

using zorva::pipeline::dust::detect;
using zorva::pipeline::dust::DustSpot;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

std::uint8_t grey_level(double luma) { return static_cast<std::uint8_t>(std::lround(std::clamp(luma, 0.0, 1.0) * 255.0)); }

// A picture whose grey level is luma(x, y) at each pixel centre.
Rgba8Image grey_picture(std::size_t w, std::size_t h, const std::function<double(double, double)>& luma) {
    return Rgba8Image::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        const std::uint8_t v = grey_level(luma(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5));
        return Rgba8{v, v, v, 255};
    });
}

struct Disc {
    double cx, cy, r, darker;
};

// Flat sky of `sky` with hard-edged discs `darker` below it.
std::function<double(double, double)> sky_with(double sky, std::vector<Disc> discs) {
    return [sky, discs = std::move(discs)](double x, double y) {
        for (const Disc& d : discs) {
            if ((x - d.cx) * (x - d.cx) + (y - d.cy) * (y - d.cy) <= d.r * d.r) return sky - d.darker;
        }
        return sky;
    };
}

TEST(DustDetect, WhatCountsAsASpeck) {
    const double W = 1600, H = 1067;
    const auto stripes = [](double x, double y) {
        // Fine strong texture around (400, 500); flat sky elsewhere.
        const bool near = std::abs(x - 400) < 120 && std::abs(y - 500) < 120;
        const double base = near ? 0.6 + 0.25 * ((static_cast<int>(x) / 2 + static_cast<int>(y) / 3) % 2) : 0.7;
        return (x - 400) * (x - 400) + (y - 500) * (y - 500) <= 64 ? base - 0.1 : base;
    };
    struct Case {
        const char* name;
        std::function<double(double, double)> luma;
        std::size_t found;
    };
    const Case cases[] = {
        {"8 px disc on a 0.7 sky", sky_with(0.7, {{800.5, 500.5, 8, 0.1}}), 1},
        {"the disc on a strong texture", stripes, 0},
        {"the disc in a dark area", sky_with(0.11, {{800.5, 500.5, 8, 0.1}}), 0},
        {"dark line", [](double x, double y) { return std::abs(y - 500) < 3 && std::abs(x - 800) < 25 ? 0.6 : 0.7; }, 0},
        {"ring",
         [](double x, double y) {
             const double d = std::hypot(x - 800, y - 500);
             return d > 9 && d < 11 ? 0.6 : 0.7;
         },
         0},
        {"too small", sky_with(0.7, {{800.5, 500.5, 1, 0.2}}), 0},
        {"too large", sky_with(0.7, {{800.5, 500.5, 40, 0.2}}), 0},
        {"clean sky", sky_with(0.7, {}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = detect(grey_picture(1600, 1067, c.luma), 50);
        ASSERT_EQ(found.size(), c.found);
        if (c.found == 1) {
            // r is half the box of 17 pixels: the radius 1.6 · 8.5 / 1600.
            EXPECT_NEAR(found[0].x * W, 800.5, 0.01);
            EXPECT_NEAR(found[0].y * H, 500.5, 0.01);
            EXPECT_NEAR(found[0].radius, 1.6 * 8.5 / 1600, 1e-9);
            EXPECT_GT(found[0].strength, 0.08f);
            EXPECT_LT(found[0].strength, 0.1f);
        }
    }
}

TEST(DustDetect, PicturesBelow32PixelsHaveNone) {
    // Specks that pictures one pixel wider or higher would give.
    EXPECT_TRUE(detect(grey_picture(31, 1000, sky_with(0.7, {{15.5, 500.5, 5, 0.3}})), 100).empty());
    EXPECT_TRUE(detect(grey_picture(1000, 31, sky_with(0.7, {{500.5, 15.5, 5, 0.3}})), 100).empty());
    EXPECT_EQ(detect(grey_picture(32, 1000, sky_with(0.7, {{15.5, 500.5, 5, 0.3}})), 100).size(), 1u);
    EXPECT_EQ(detect(grey_picture(1000, 32, sky_with(0.7, {{500.5, 15.5, 5, 0.3}})), 100).size(), 1u);
    EXPECT_TRUE(detect(Rgba8Image{}, 100).empty());
}

TEST(DustDetect, SensitivityLowersTheDarkeningNeededAndIsClamped) {
    // A faint speck (about 0.016 darker than its surroundings): below the threshold of 0.03 at
    // 0 and of 0.019 at 50, above the 0.008 of 100.
    const Rgba8Image faint = grey_picture(800, 600, sky_with(0.7, {{400.5, 300.5, 6, 0.017}}));
    struct Case {
        float sensitivity;
        std::size_t found;
    };
    for (const Case c : {Case{0, 0}, Case{50, 0}, Case{100, 1}, Case{-20, 0}, Case{250, 1}, Case{std::nanf(""), 0}}) {
        SCOPED_TRACE(c.sensitivity);
        EXPECT_EQ(detect(faint, c.sensitivity).size(), c.found);
    }
}

TEST(DustDetect, KeepsTheSixtyStrongestInOrder) {
    // 70 specks on a 10 × 7 grid, each a little darker than the one before.
    std::vector<Disc> discs;
    for (int i = 0; i < 70; ++i) discs.push_back({80.5 + 160.0 * (i % 10), 80.5 + 150.0 * (i / 10), 5, 0.05 + 0.004 * i});
    const auto found = detect(grey_picture(1600, 1067, sky_with(0.75, discs)), 50);
    ASSERT_EQ(found.size(), 60u);
    for (std::size_t k = 0; k < found.size(); ++k) {
        // The k-th find is disc 69 − k.
        const Disc& d = discs[69 - k];
        EXPECT_NEAR(found[k].x * 1600, d.cx, 0.01) << k;
        EXPECT_NEAR(found[k].y * 1067, d.cy, 0.01) << k;
        if (k > 0) EXPECT_GT(found[k - 1].strength, found[k].strength) << k;
    }
}

}  // namespace
