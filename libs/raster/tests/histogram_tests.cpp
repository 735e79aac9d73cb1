/*
 * Checks that 8-bit and HDR histograms put pixels in the expected bins, thin large pictures as
 * expected and serialise to a fixed JSON layout. The 8-bit path is compared with counted(), a
 * plain double loop that must use the same sampling step and luma arithmetic as of_srgb8, so a
 * change to either rule has to be made in both places. The remaining tests pin single bins, the
 * sampling thresholds and the handling of empty, NaN and infinite input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zorva/raster/histogram.h"

using namespace zorva::raster;

namespace {

// The straightforward count over the same sampling grid, for comparison.
Histogram counted(const Image<Rgba8>& img) {
    Histogram h;
    const double n = static_cast<double>(img.width()) * static_cast<double>(img.height());
    // The step applies to both axes and is rounded up, which holds the grid to about a million
    // samples. For 1000 x 1001 it is ceil(sqrt(1.001)) = 2, giving 500 x 501 samples; the max
    // keeps an empty picture from producing a step of 0 and an endless loop.
    const auto step = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(n / 1000000.0))));
    for (std::size_t y = 0; y < img.height(); y += step)
        for (std::size_t x = 0; x < img.width(); x += step) {
            const Rgba8 p = img.pixels()[y * img.width() + x];
            ++h.r[p.r];
            ++h.g[p.g];
            ++h.b[p.b];
            // The weights add up to 256, so white gives 255 * 256 >> 8 = 255 and the index cannot
            // pass the last bin.
            ++h.luma[(54u * p.r + 183u * p.g + 19u * p.b) >> 8];
            ++h.total;
        }
    return h;
}

TEST(Histogram, CountsEverySampledPixelOnce) {
    // Odd widths, single rows and columns, runs of one colour, and pictures sampled every
    // second and third pixel.
    const std::pair<std::size_t, std::size_t> sizes[] = {{1, 1}, {7, 3}, {1, 40}, {333, 1},
                                                         {512, 341}, {1000, 1001}, {2999, 1000}};
    // Declared outside the loop so that the noise carries on from one size to the next instead of
    // repeating.
    std::uint32_t seed = 54;
    for (const auto& [w, h] : sizes) {
        std::vector<Rgba8> pixels(w * h);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Long runs in the first half, noise after.
            const std::uint32_t v = i < pixels.size() / 2 ? (i / 97) * 37 : seed >> 8;
            pixels[i] = Rgba8{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                              static_cast<std::uint8_t>(v >> 16), 255};
        }
        const Image<Rgba8> img(w, h, pixels);
        EXPECT_EQ(Histogram::of_srgb8(img), counted(img)) << w << " x " << h;
    }
}

}  // namespace

TEST(Histogram, EmptyImage) {
    const auto h = Histogram::of_srgb8(Image<Rgba8>(0, 10, {}));
    EXPECT_EQ(h.total, 0u);
    EXPECT_EQ(h, Histogram::empty());
    // With a total of 0 there is nothing to divide by, and the clipped shares must come out as 0
    // rather than NaN.
    EXPECT_EQ(h.clipping(), (std::pair<float, float>{0.0f, 0.0f}));
    EXPECT_FALSE(h.hdr.has_value());
}

TEST(Histogram, Sampling) {
    EXPECT_EQ(Histogram::of_srgb8(Image<Rgba8>::zeroed(1000, 1000)).total, 1000000u);
    // One row above a million pixels doubles the step: 500 columns times 501 rows are counted.
    EXPECT_EQ(Histogram::of_srgb8(Image<Rgba8>::zeroed(1000, 1001)).total, 250500u);
}

TEST(Histogram, Bins) {
    const Image<Rgba8> img(5, 1, {Rgba8{255, 255, 255, 0}, Rgba8{255, 0, 0, 255}, Rgba8{0, 255, 0, 255},
                                  Rgba8{0, 0, 255, 255}, Rgba8{128, 128, 128, 7}});
    const auto h = Histogram::of_srgb8(img);
    EXPECT_EQ(h.total, 5u);
    EXPECT_EQ(h.luma[255], 1u);
    // The shift truncates: pure red gives 54 * 255 >> 8 = 53, green 182 and blue 18. Alpha plays
    // no part, as the white pixel with alpha 0 is counted too.
    EXPECT_EQ(h.luma[53], 1u);
    EXPECT_EQ(h.luma[182], 1u);
    EXPECT_EQ(h.luma[18], 1u);
    EXPECT_EQ(h.luma[128], 1u);
    EXPECT_EQ(h.r[255], 2u);
    EXPECT_EQ(h.g[128], 1u);
}

TEST(Histogram, Clipping) {
    const auto white = Histogram::of_srgb8(Image<Rgba8>::filled(10, 10, Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(white.clipping().second, 1.0f);
    EXPECT_EQ(white.clipping().first, 0.0f);
    const auto black = Histogram::of_srgb8(Image<Rgba8>::filled(10, 10, Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(black.clipping().first, 1.0f);
}

TEST(Histogram, HdrBins) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float d = 5.0f;
    // Up to 1.0 the bins are not linear, since 0.18 would then land near 23. Above 1.0 the five
    // stops share bins 128 to 255: 2.0 is one stop up, 8.0 three and 32.0 all five.
    EXPECT_EQ(hdr_bin(0.18f, d), 59u);
    EXPECT_EQ(hdr_bin(0.5f, d), 93u);
    EXPECT_EQ(hdr_bin(1.0f, d), 127u);
    EXPECT_EQ(hdr_bin(1.0001f, d), 128u);
    EXPECT_EQ(hdr_bin(2.0f, d), 153u);
    EXPECT_EQ(hdr_bin(8.0f, d), 204u);
    EXPECT_EQ(hdr_bin(32.0f, d), 255u);
    EXPECT_EQ(hdr_bin(1e30f, d), 255u);
    EXPECT_EQ(hdr_bin(std::numeric_limits<float>::infinity(), d), 255u);
    EXPECT_EQ(hdr_bin(0.0f, d), 0u);
    EXPECT_EQ(hdr_bin(-3.0f, d), 0u);
    EXPECT_EQ(hdr_bin(nan, d), 0u);
}

TEST(Histogram, OfHdr) {
    const std::vector<Rgb> px{Rgb{0.18f, 2.0f, 32.0f}, Rgb{1, 1, 1}};
    const auto h = Histogram::of_hdr(px, 5.0f);
    ASSERT_TRUE(h.hdr.has_value());
    EXPECT_EQ(*h.hdr, (HdrBins{128, 5.0f}));
    EXPECT_EQ(h.total, 2u);
    EXPECT_EQ(h.r[59], 1u);
    EXPECT_EQ(h.g[153], 1u);
    EXPECT_EQ(h.b[255], 1u);
    EXPECT_EQ(h.luma[127], 1u);  // (0.2126 + 0.7152) + 0.0722 rounds to 1 or just below
    const auto e = Histogram::of_hdr({}, 5.0f);
    EXPECT_EQ(e.total, 0u);
    EXPECT_EQ(*e.hdr, (HdrBins{128, 5.0f}));
    // Sampling.
    std::vector<Rgb> many(1999999);
    // HDR thinning starts later than the 8-bit one: just under two million pixels are still
    // counted in full, and at two million every second one is.
    EXPECT_EQ(Histogram::of_hdr(many, 5.0f).total, 1999999u);
    many.resize(2000000);
    EXPECT_EQ(Histogram::of_hdr(many, 5.0f).total, 1000000u);
    // Degenerate stops: d = 0.001, values barely above 1 reach the top; hdr keeps the value.
    const std::vector<Rgb> barely{Rgb{1.01f, 1.01f, 1.01f}};
    for (float s : {0.0f, std::nanf(""), -4.0f, std::numeric_limits<float>::infinity()}) {
        const auto hh = Histogram::of_hdr(barely, s);
        EXPECT_EQ(hh.r[255], 1u) << s;
        // NaN never equals itself, so EXPECT_EQ could not confirm that it was kept.
        if (std::isnan(s)) {
            EXPECT_TRUE(std::isnan(hh.hdr->stops));
        } else {
            EXPECT_EQ(hh.hdr->stops, s);
        }
    }
}

TEST(Histogram, Json) {
    auto h = Histogram::empty();
    h.r[3] = 2;
    h.total = 2;
    const std::string j = h.to_json();
    // Keys are expected in alphabetical order, and rfind with position 0 matches at the very start
    // or not at all.
    EXPECT_EQ(j.rfind("{\"b\":[0,", 0), 0u);
    EXPECT_EQ(j.find("hdr"), std::string::npos);
    EXPECT_NE(j.find("\"r\":[0,0,0,2,0"), std::string::npos);
    EXPECT_EQ(j.substr(j.size() - 11), ",\"total\":2}");
    const auto hh = Histogram::of_hdr({}, 5.0f);
    const std::string k = hh.to_json();
    EXPECT_NE(k.find("],\"hdr\":{\"from\":128,\"stops\":5.0},\"luma\":["), std::string::npos) << k.substr(0, 2100);
    EXPECT_LT(k.find("\"g\""), k.find("\"hdr\""));
    EXPECT_LT(k.find("\"luma\""), k.find("\"r\""));
    EXPECT_NE(Histogram::of_hdr({}, 2.5f).to_json().find("\"stops\":2.5}"), std::string::npos);
    // JSON has no NaN, so it is written as null.
    EXPECT_NE(Histogram::of_hdr({}, std::nanf("")).to_json().find("\"stops\":null}"), std::string::npos);
}
