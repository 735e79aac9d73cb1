/*
 * Checks the measures that cull takes of a linear picture: an encoded luma plane, the share of
 * clipped pixels, a sharpness from 0 to 100, and a 64-value signature of the layout that
 * similarity compares. The pictures are synthetic, so most expected values can be worked out by
 * hand, and flat or empty ones show that each measure stays defined when there is nothing to
 * measure.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zorva/pipeline/cull.h"

namespace cull = zorva::pipeline::cull;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

RgbImage grey(std::size_t w, std::size_t h, float v) { return RgbImage::filled(w, h, Rgb{v, v, v}); }

TEST(Cull, LumaPlaneSizeAndEncoding) {
    // A 4 × 4 picture gives 8 × 8, each source pixel over a 2 × 2 block.
    const RgbImage small = RgbImage::from_fn(4, 4, [](std::size_t x, std::size_t y) {
        // Values climb from 0.05 to 0.05 × 16 = 0.8, different for every pixel, so a swapped or
        // shifted one shows.
        const float v = 0.05f * static_cast<float>(1 + x + 4 * y);
        return Rgb{v, v, v};
    });
    const auto l = cull::luma(small);
    ASSERT_EQ(l.width(), 8u);
    ASSERT_EQ(l.height(), 8u);
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x) {
            const double v = 0.05 * static_cast<double>(1 + x / 2 + 4 * (y / 2));
            // This is the power part of the sRGB curve; the darkest value, 0.05, is well above its
            // linear toe.
            ASSERT_NEAR(l.at(x, y), 1.055 * std::pow(v, 1 / 2.4) - 0.055, 2e-6) << x << "," << y;
        }
    // Large pictures come down to 512 on the long side; averages of boxes.
    const auto big = cull::luma(grey(2000, 1000, 0.18f));
    EXPECT_EQ(big.width(), 512u);
    EXPECT_EQ(big.height(), 256u);
    EXPECT_NEAR(big.at(100, 100), 1.055 * std::pow(0.18, 1 / 2.4) - 0.055, 2e-6);
}

TEST(Cull, Clipped) {
    struct Case {
        const char* name;
        RgbImage image;
        float expected;
    };
    RgbImage half = grey(10, 10, 0.5f);
    for (std::size_t x = 0; x < 10; ++x)
        for (std::size_t y = 0; y < 5; ++y) half.at(x, y) = y % 2 ? Rgb{0.001f, 0.002f, 0.0f} : Rgb{0.2f, 0.985f, 0.1f};
    const Case cases[] = {
        {"one_channel_at_099", RgbImage::filled(6, 4, Rgb{0.2f, 0.99f, 0.3f}), 1.0f},
        {"mid_grey", grey(6, 4, 0.5f), 0.0f},
        {"dark_in_all_three", grey(6, 4, 0.002f), 1.0f},
        {"one_channel_dark_only", RgbImage::filled(6, 4, Rgb{0.0f, 0.0f, 0.01f}), 0.0f},
        {"half_high_or_low", half, 0.5f},
        {"empty", RgbImage(0, 0, zorva::raster::PixelVec<Rgb>{}), 0.0f},
    };
    // One channel near the top is enough to count a pixel, but dark needs all three: a blue of
    // 0.01 keeps the fourth case at zero. An empty picture gives 0, not a division by zero.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(cull::clipped(c.image), c.expected) << c.name;
}

TEST(Cull, Sharpness) {
    EXPECT_EQ(cull::sharpness(grey(300, 200, 0.4f)), 0.0f);
    const RgbImage stripes = RgbImage::from_fn(400, 300, [](std::size_t x, std::size_t) {
        const float v = x % 2 ? 1.0f : 0.0f;
        return Rgb{v, v, v};
    });
    EXPECT_FLOAT_EQ(cull::sharpness(stripes), 100.0f);
    // A soft ramp is sharper than flat and far from stripes.
    const RgbImage ramp = RgbImage::from_fn(256, 256, [](std::size_t x, std::size_t y) {
        const float v = 0.5f + 0.4f * std::sin(static_cast<float>(x + y) * 0.2f);
        return Rgb{v, v, v};
    });
    const float s = cull::sharpness(ramp);
    EXPECT_GT(s, 1.0f);
    EXPECT_LT(s, 99.0f);
}

TEST(Cull, SignatureAndSimilarity) {
    const auto flat = cull::signature(grey(64, 48, 0.3f));
    // A flat picture has no variation to scale to unit length, so its signature is all zeros and
    // its similarity to anything else is 0.
    for (const float v : flat) EXPECT_EQ(v, 0.0f);
    const RgbImage scene = RgbImage::from_fn(640, 480, [](std::size_t x, std::size_t y) {
        const float v = 0.05f + 0.5f * static_cast<float>(x) / 640.0f + 0.3f * (y > 240 ? 1.0f : 0.0f);
        return Rgb{v, v, v};
    });
    const auto s = cull::signature(scene);
    float mean = 0, length = 0;
    for (const float v : s) {
        mean += v;
        length += v * v;
    }
    // With the mean removed, overall brightness drops out; with unit length, contrast does too,
    // which leaves only the layout to compare.
    EXPECT_NEAR(mean, 0.0f, 1e-5f);
    EXPECT_NEAR(length, 1.0f, 1e-5f);
    EXPECT_NEAR(cull::similarity(s, s), 1.0f, 1e-6f);
    cull::Signature negated;
    for (std::size_t i = 0; i < 64; ++i) negated[i] = -s[i];
    EXPECT_NEAR(cull::similarity(s, negated), -1.0f, 1e-6f);
    EXPECT_EQ(cull::similarity(flat, s), 0.0f);
    // A smaller copy of the same scene is nearly the same layout.
    const RgbImage copy = RgbImage::from_fn(320, 240, [&](std::size_t x, std::size_t y) { return scene.at(2 * x, 2 * y); });
    EXPECT_GT(cull::similarity(s, cull::signature(copy)), 0.99f);
}

}  // namespace
