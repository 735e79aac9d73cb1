/*
 * Runs the whole highlight reconstruction on small synthetic images. reconstruct_with finds
 * clipped channels by comparing values with a threshold, reconstruct_masked takes them from a byte
 * per pixel; both edit the image in place and return the number of clipped pixels. The tests
 * therefore copy the input first and compare afterwards, bit for bit where pixels must not change.
 * Smooth gradients supply images without clipping, and discs supply a clipped area inside an
 * unclipped surround whose colour can guide the rebuild.
 */
#include "zorva/raw/highlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zorva::raw::highlight {
namespace {

using raster::Image;
using raster::Rgb;

// Clip threshold for the values before white balance; a channel equal to it already counts as
// clipped.
constexpr float T = 0.99f;

// Compares bytes rather than values, so a NaN matches itself and 0 differs from -0. Only the pixel
// counts are compared, not width and height.
bool same_bits(const Image<Rgb>& a, const Image<Rgb>& b) {
    return a.pixel_count() == b.pixel_count() &&
           std::memcmp(a.pixels().data(), b.pixels().data(), a.pixel_count() * sizeof(Rgb)) == 0;
}

Image<Rgb> gradient(std::size_t w, std::size_t h, float top) {
    return Image<Rgb>::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        // x + y is at most w + h - 2, so f stays below top. With top 0.98 no channel reaches the
        // threshold.
        const float f = top * float(x + y) / float(w + h);
        return Rgb{f, 0.7f * f, 0.4f * f + 0.01f * float(x % 3)};
    });
}

// A disc of radius r whose true colour is `scale` times the background, clipped at 1.0.
Image<Rgb> disc(std::size_t size, std::size_t r, const Rgb& bg, float scale) {
    return Image<Rgb>::from_fn(size, size, [&](std::size_t x, std::size_t y) {
        const float dx = float(x) - float(size) / 2, dy = float(y) - float(size) / 2;
        if (dx * dx + dy * dy > float(r * r)) return bg;
        return Rgb{std::min(bg.r * scale, 1.0f), std::min(bg.g * scale, 1.0f), std::min(bg.b * scale, 1.0f)};
    });
}

TEST(Highlight, NoClippedPixelLeavesTheImageBitForBit) {
    Image<Rgb> img = gradient(37, 23, 0.98f);
    img(3, 4) = Rgb{std::nanf(""), 0.2f, 0.1f};  // NaN never counts as clipped
    const Image<Rgb> before = img;
    EXPECT_EQ(reconstruct_with(img, {2.0f, 1.0f, 1.5f}, {1, 1, 1}, T), 0u);
    EXPECT_TRUE(same_bits(img, before));
    const std::vector<std::uint8_t> mask(img.pixel_count(), 0);
    EXPECT_EQ(reconstruct_masked(img, {2.0f, 1.0f, 1.5f}, {1, 1, 1}, mask, T), 0u);
    EXPECT_TRUE(same_bits(img, before));
    Image<Rgb> empty;
    EXPECT_EQ(reconstruct_with(empty, {1, 1, 1}, {1, 1, 1}, T), 0u);
}

TEST(Highlight, PixelsWithoutClippedChannelsAreNeverTouched) {
    // Three times the background is (1.2, 0.9, 0.45), so only red clips inside the disc.
    Image<Rgb> img = disc(64, 10, {0.4f, 0.3f, 0.15f}, 3.0f);
    const Image<Rgb> before = img;
    const auto count = reconstruct_with(img, {2.0f, 1.0f, 1.5f}, {1, 1, 1}, T);
    std::size_t clipped = 0, changed_unclipped = 0;
    for (std::size_t i = 0; i < img.pixel_count(); ++i) {
        const Rgb b = before.pixels()[i];
        // A pixel counts once however many of its channels are clipped, which is how the returned
        // count works too.
        const bool c = b.r >= T || b.g >= T || b.b >= T;
        clipped += c;
        if (!c) changed_unclipped += std::memcmp(&b, &img.pixels()[i], sizeof(Rgb)) != 0;
    }
    EXPECT_EQ(count, clipped);
    // A disc of radius 10 covers about 314 pixels; this makes sure the checks did not run on an
    // image without clipping.
    EXPECT_GT(clipped, 250u);
    EXPECT_EQ(changed_unclipped, 0u);
}

// A clipped disc on a coloured background comes back with the background's hue: the rebuilt
// channels stand in the background's ratios and the channels that were not clipped keep their
// values. When the one unclipped channel is itself close to clipping, most of the brightness is
// invented and the result is pulled toward neutral white instead.
TEST(Highlight, ClippedDiscIsRebuiltWithItsHue) {
    struct Case {
        const char* name;
        Rgb bg;
        float scale;
        int clipped;    // channels clipped inside the disc
        bool keeps_hue; // otherwise: less saturated than the truth
    };
    const Px wb = {2.0f, 1.0f, 1.6f};
    auto saturation = [&](const Rgb& p) {  // of the white-balanced colour, white = (1, 1, 1)
        // 0 for a grey and 1 when a channel is zero. White balance comes first because neutral is
        // defined after it.
        const float r = p.r * wb[0], g = p.g * wb[1], b = p.b * wb[2];
        return 1.0f - std::min({r, g, b}) / std::max({r, g, b});
    };
    // The peach disc is (1.4, 1.05, 0.91) before clipping. Its blue, the one channel left, is just
    // under 0.99 and says little about the true brightness. The true saturation is 1 - 1.05 / 2.8
    // = 0.625, so the result must come out below 0.525.
    for (const Case& c : {Case{"orange, red clipped", {0.45f, 0.30f, 0.12f}, 3.0f, 1, true},
                          Case{"sky, blue clipped", {0.12f, 0.30f, 0.45f}, 3.0f, 1, true},
                          Case{"leaf, green clipped", {0.20f, 0.45f, 0.15f}, 2.6f, 1, true},
                          Case{"skin, red and green clipped", {0.40f, 0.30f, 0.16f}, 3.5f, 2, true},
                          Case{"magenta, red and blue clipped", {0.40f, 0.14f, 0.38f}, 2.8f, 2, true},
                          Case{"peach, blue near clipping", {0.40f, 0.30f, 0.26f}, 3.5f, 2, false}}) {
        const Image<Rgb> in = disc(96, 14, c.bg, c.scale);
        Image<Rgb> img = in;
        // Confirms at the centre that the colours and scale really clip the number of channels the
        // case claims.
        ASSERT_EQ(int(in(48, 48).r >= T) + int(in(48, 48).g >= T) + int(in(48, 48).b >= T), c.clipped) << c.name;
        EXPECT_GT(reconstruct_with(img, wb, {1, 1, 1}, T), 500u);
        const Rgb truth{c.bg.r * c.scale, c.bg.g * c.scale, c.bg.b * c.scale};
        // The centre and two points about 9 and 8 pixels from it, well inside the radius of 14.
        for (auto [x, y] : {std::pair{48, 48}, {40, 52}, {55, 45}}) {
            const Rgb p = img(x, y);
            if (!c.keeps_hue) {
                EXPECT_LT(saturation(p), saturation(truth) - 0.1f) << c.name;
                continue;
            }
            EXPECT_NEAR(p.r, truth.r, 0.01f * truth.r) << c.name << " at " << x << "," << y;
            EXPECT_NEAR(p.g, truth.g, 0.01f * truth.g) << c.name << " at " << x << "," << y;
            EXPECT_NEAR(p.b, truth.b, 0.01f * truth.b) << c.name << " at " << x << "," << y;
            if (in(x, y).r < T) EXPECT_EQ(p.r, in(x, y).r) << c.name;
            if (in(x, y).g < T) EXPECT_EQ(p.g, in(x, y).g) << c.name;
            if (in(x, y).b < T) EXPECT_EQ(p.b, in(x, y).b) << c.name;
        }
    }
}

TEST(Highlight, EverythingClippedBecomesNeutralWhite) {
    Image<Rgb> img = Image<Rgb>::filled(9, 7, Rgb{1.0f, 1.0f, 1.0f});
    const Px wb = {2.0f, 1.0f, 1.5f}, white = {1.2f, 1.0f, 0.8f};
    EXPECT_EQ(reconstruct_with(img, wb, white, T), 63u);
    for (const Rgb& p : img.pixels()) {
        // White balance turns the pixel into (2, 1, 1.5), whose maximum 2 sets the brightness. The
        // result is white times 2, divided by the balance again because the image is stored
        // without it.
        EXPECT_FLOAT_EQ(p.r, 1.2f * 2.0f / 2.0f);
        EXPECT_FLOAT_EQ(p.g, 1.0f * 2.0f / 1.0f);
        EXPECT_FLOAT_EQ(p.b, 0.8f * 2.0f / 1.5f);
    }
    // A white outside [0.0625, 16] is replaced by (1, 1, 1).
    Image<Rgb> a = Image<Rgb>::filled(5, 3, Rgb{1, 1, 1}), b = a;
    reconstruct_with(a, wb, {0.05f, 1, 1}, T);
    reconstruct_with(b, wb, {1, 1, 1}, T);
    EXPECT_TRUE(same_bits(a, b));
}

TEST(Highlight, MaskMarksClippedChannelsWhenItFits) {
    const Px wb = {2.0f, 1.0f, 1.5f};
    Image<Rgb> img = gradient(40, 30, 0.9f);
    std::vector<std::uint8_t> mask(img.pixel_count(), 0);
    // Bit k of the byte marks channel k, so 2 is green alone and 7 is all three. The index is row
    // 15, column 20.
    mask[15 * 40 + 20] = 2;  // green of one pixel, all values below the threshold
    const Image<Rgb> before = img;
    EXPECT_EQ(reconstruct_masked(img, wb, {1, 1, 1}, mask, T), 1u);
    for (std::size_t i = 0; i < img.pixel_count(); ++i) {
        if (i != 15 * 40 + 20) ASSERT_EQ(img.pixels()[i], before.pixels()[i]) << i;
    }
    EXPECT_GE(img(20, 15).g, before(20, 15).g);  // a clipped channel is never lowered

    // A mask one byte short is ignored: the result is reconstruct_with's.
    Image<Rgb> with = disc(48, 8, {0.4f, 0.3f, 0.15f}, 3.0f), masked = with;
    // If this mask were used, its 7s would mark each channel of the pixels it covers, so equal
    // results show that it was not.
    std::vector<std::uint8_t> short_mask(masked.pixel_count() - 1, 7);
    EXPECT_EQ(reconstruct_masked(masked, wb, {1, 1, 1}, short_mask, T), reconstruct_with(with, wb, {1, 1, 1}, T));
    EXPECT_TRUE(same_bits(masked, with));
}

TEST(Highlight, ThinAndOddImages) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{1, 1}, {1, 9}, {9, 1}, {7, 5}, {301, 3}}) {
        Image<Rgb> img = Image<Rgb>::from_fn(w, h, [](std::size_t x, std::size_t y) {
            return (x + y) % 3 == 0 ? Rgb{1.0f, 0.5f, 0.3f} : Rgb{0.5f, 0.4f, 0.3f};
        });
        std::size_t expected = 0;
        // Only red ever reaches the threshold here, so testing red is enough to count the clipped
        // pixels.
        for (const Rgb& p : img.pixels()) expected += p.r >= T;
        EXPECT_EQ(reconstruct_with(img, {2.0f, 1.0f, 1.5f}, {1, 1, 1}, T), expected);
        for (const Rgb& p : img.pixels()) {
            EXPECT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << w << "x" << h;
            // Holds for both kinds of pixel: unclipped ones keep their red of 0.5 and clipped ones
            // are not lowered from 1.
            EXPECT_GE(p.r, 0.5f);
        }
    }
}

}  // namespace
}  // namespace zorva::raw::highlight
