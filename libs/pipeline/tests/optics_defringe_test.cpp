/*
 * Tests the removal of purple and green fringes beside strong edges, and the window filter
 * min_filter. Most pictures are a dark half against a coloured half built from OkLab values, so
 * hue, chroma and contrast can be set one at a time. Each test runs defringe in place on a copy
 * and compares it with the original, often bit for bit, because pixels that do not qualify must
 * not change at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "zorva/color/perceptual.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/optics/defringe.h"

using namespace zorva::pipeline::optics;
using zorva::develop::settings::DevelopSettings;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

constexpr double PI = 3.14159265358979323846;

// Multiplies a 3 by 3 matrix, stored row by row, with a column vector.
std::array<float, 3> mul(const std::array<float, 9>& k, float x, float y, float z) {
    return {k[0] * x + k[1] * y + k[2] * z, k[3] * x + k[4] * y + k[5] * z, k[6] * x + k[7] * y + k[8] * z};
}

// Linear RGB of an OkLab colour, by the shared matrices.
Rgb from_oklab(float L, float a, float b) {
    const auto& m = zorva::color::mats();
    // The steps of to_oklab in reverse: the cube here undoes the cube root there.
    const auto l = mul(m.lab_to_lms, L, a, b);
    const auto rgb = mul(m.lms_to_rgb, l[0] * l[0] * l[0], l[1] * l[1] * l[1], l[2] * l[2] * l[2]);
    return {rgb[0], rgb[1], rgb[2]};
}

std::array<float, 3> to_oklab(const Rgb& p) {
    const auto& m = zorva::color::mats();
    const auto l = mul(m.rgb_to_lms, p.r, p.g, p.b);
    return mul(m.lms_to_lab, std::cbrt(l[0]), std::cbrt(l[1]), std::cbrt(l[2]));
}

// A dark left half against a coloured right half of OkLab lightness 0.8, hue `deg`, chroma `c`.
RgbImage edge(float deg, float c, float dark_l = 0.3f) {
    const Rgb dark = from_oklab(dark_l, 0, 0);
    const Rgb bright = from_oklab(0.8f, c * static_cast<float>(std::cos(deg * PI / 180)),
                                  c * static_cast<float>(std::sin(deg * PI / 180)));
    // The first coloured column is 20, so a bright pixel at column x has its nearest dark
    // neighbour x − 19 columns away.
    return RgbImage::from_fn(40, 20, [&](std::size_t x, std::size_t) { return x < 20 ? dark : bright; });
}

// Purple 30..70 (276°..324°), green 40..60 (138°..162°), each at `amount`.
DevelopSettings fringes(double purple, double green) {
    DevelopSettings s;
    s.optics().defringe_purple_amount = purple;
    s.optics().defringe_green_amount = green;
    return s;
}

bool same_bits(const RgbImage& a, const RgbImage& b) {
    // The sizes are compared first so that memcmp never reads past the smaller image. Comparing
    // bytes is stricter than ==: it tells 0 from −0 and accepts identical values that are not
    // numbers.
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.pixels().data(), b.pixels().data(), a.pixel_count() * sizeof(Rgb)) == 0;
}

}  // namespace

TEST(Defringe, NothingHappensWithoutAmountsOrWithTheSectionOff) {
    const RgbImage img = edge(300, 0.15f);
    RgbImage a = img;
    defringe(a, fringes(0, 0), 1);
    EXPECT_TRUE(same_bits(a, img));
    RgbImage b = img;
    DevelopSettings off = fringes(10, 10);
    off.disabled_sections() = {"optics"};
    defringe(b, off, 1);
    EXPECT_TRUE(same_bits(b, img));
    RgbImage c = img;
    // A negative amount counts as off.
    defringe(c, fringes(-3, 0), 1);
    EXPECT_TRUE(same_bits(c, img));
}

TEST(Defringe, AHueAtTheCentreOfItsRangeIsFullyDesaturated) {
    struct Case {
        const char* name;
        float hue;
        double purple, green;
    };
    // 300 is midway between 276 and 324, and 150 midway between 138 and 162, so the weight for hue
    // is at its peak.
    for (const Case c : {Case{"purple", 300, 8, 0}, Case{"green", 150, 0, 20}}) {
        SCOPED_TRACE(c.name);
        RgbImage img = edge(c.hue, 0.15f);
        defringe(img, fringes(c.purple, c.green), 1);
        // Next to the edge: strong contrast, so every weight is full.
        const auto lab = to_oklab(img(20, 10));
        // Only the colour goes: lightness stays at 0.8 while a and b drop to zero.
        EXPECT_NEAR(lab[0], 0.8f, 1e-4);
        EXPECT_NEAR(lab[1], 0.0f, 1e-4);
        EXPECT_NEAR(lab[2], 0.0f, 1e-4);
        // Far from it (beyond the radius of 1 + 0.3 · amount) nothing changes.
        EXPECT_EQ(img(39, 10), edge(c.hue, 0.15f)(39, 10));
    }
}

TEST(Defringe, FlatGreyAndOutOfRangePixelsAreUntouched) {
    struct Case {
        const char* name;
        RgbImage img;
    };
    const Rgb purple = from_oklab(0.6f, 0.05f, -0.1f);
    // Each case fails one condition and meets enough of the others to isolate it: no edge, a
    // lightness step of only 0.05, chroma of 0.012, a hue of 332.5°, and a green hue while only
    // purple has an amount.
    const Case cases[] = {
        {"flat_purple", RgbImage::filled(30, 20, purple)},
        {"low_contrast", edge(300, 0.15f, 0.75f)},
        {"grey", edge(300, 0.012f)},
        {"eight_degrees_outside", edge(324 + 8.5f, 0.15f)},
        {"green_with_purple_only", edge(150, 0.15f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage img = c.img;
        defringe(img, fringes(20, 0), 1);
        EXPECT_TRUE(same_bits(img, c.img));
    }
    // Just inside the soft edge something changes.
    RgbImage near = edge(324 + 4, 0.15f);
    const RgbImage before = near;
    defringe(near, fringes(20, 0), 1);
    EXPECT_FALSE(same_bits(near, before));
}

TEST(Defringe, ReversedHueEndsAreTheSameRange) {
    RgbImage a = edge(290, 0.12f), b = a;
    DevelopSettings ordered = fringes(4, 0), reversed = fringes(4, 0);
    // The sliders map to 240° + 1.2° per unit, so 20 to 45 is 264° to 294° and contains the tested
    // hue of 290°.
    ordered.optics().defringe_purple_hue_lo = 20;
    ordered.optics().defringe_purple_hue_hi = 45;
    reversed.optics().defringe_purple_hue_lo = 45;
    reversed.optics().defringe_purple_hue_hi = 20;
    defringe(a, ordered, 1);
    defringe(b, reversed, 1);
    EXPECT_TRUE(same_bits(a, b));
    // Without this, two runs that both did nothing would pass as equal.
    EXPECT_FALSE(same_bits(a, edge(290, 0.12f)));
}

TEST(Defringe, ChangedPixelsAreClampedAtZeroAndUntouchedOnesKeepNegatives) {
    RgbImage img = edge(300, 0.15f);
    for (std::size_t y = 0; y < 20; ++y) {
        img(20, y).g = -0.05f;  // a changed pixel, beside the edge
        img(0, y).g = -0.05f;   // far from the edge: untouched
    }
    defringe(img, fringes(8, 0), 1);
    EXPECT_GE(img(20, 5).g, 0.0f);
    EXPECT_GE(img(20, 5).r, 0.0f);
    EXPECT_EQ(img(0, 5).g, -0.05f);
}

TEST(Defringe, TheNeighbourhoodFollowsTheScale) {
    // At scale 1 and amount 10 the radius is 4: a pixel 6 columns from the edge is untouched;
    // at scale 2 it is 8 and the pixel changes.
    const RgbImage img = edge(300, 0.15f);
    RgbImage small = img, large = img;
    defringe(small, fringes(10, 0), 1);
    defringe(large, fringes(10, 0), 2);
    // Column 26 is 7 columns from the nearest dark pixel: out of reach for radius 4, within reach
    // for radius 8.
    EXPECT_EQ(small(26, 10), img(26, 10));
    EXPECT_NE(large(26, 10), img(26, 10));
    // A non-finite scale falls back to radius 1.
    RgbImage odd = img;
    defringe(odd, fringes(10, 0), std::numeric_limits<double>::quiet_NaN());
    // Column 22 is 3 columns from the dark half. Radius 4 would reach it, so its staying unchanged
    // shows that the fallback is radius 1 and not scale 1.
    EXPECT_EQ(odd(22, 10), img(22, 10));
    EXPECT_NE(odd(20, 10), img(20, 10));
}

TEST(MinFilter, MatchesTheWindowExtremesClippedAtTheBorders) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    Plane p = Plane::from_fn(23, 17, [&](std::size_t, std::size_t) { return u(rng); });
    // A value that is not a number must be skipped by any window that holds another value. Only at
    // radius 0 is it alone in its window, and then it is the expected result.
    p(4, 4) = std::numeric_limits<float>::quiet_NaN();
    // Radius 30 is larger than both sides of the 23 by 17 plane, so every window covers the whole
    // of it.
    for (const std::uint32_t r : {0u, 1u, 3u, 30u}) {
        for (const bool max : {false, true}) {
            SCOPED_TRACE(std::to_string(r) + (max ? " max" : " min"));
            const Plane got = min_filter(p, r, max);
            for (std::size_t y = 0; y < p.height(); ++y)
                for (std::size_t x = 0; x < p.width(); ++x) {
                    // fmin and fmax ignore an operand that is not a number, so this start value
                    // gives way to the first real one.
                    float want = std::numeric_limits<float>::quiet_NaN();
                    // The coordinates are unsigned, so the lower end is tested before subtracting;
                    // y − r would wrap to a huge index near the top.
                    for (std::size_t j = y >= r ? y - r : 0; j <= std::min<std::size_t>(y + r, p.height() - 1); ++j)
                        for (std::size_t i = x >= r ? x - r : 0; i <= std::min<std::size_t>(x + r, p.width() - 1); ++i)
                            want = max ? std::fmax(want, p(i, j)) : std::fmin(want, p(i, j));
                    if (std::isnan(want)) {
                        ASSERT_TRUE(std::isnan(got(x, y)));
                    } else {
                        ASSERT_EQ(got(x, y), want) << x << "," << y;
                    }
                }
        }
    }
}
