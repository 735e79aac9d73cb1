/*
 * Tests noise reduction from its settings to its pixels, and the log luminance it sits beside.
 * nr_params turns the sliders and a zoom into two optional parts, luminance and colour; the tests
 * hand these to apply_nr, which changes the image in place and leaves out a part that is absent.
 * Noisy pictures come from a seeded generator, and the results are judged by statistics, by
 * preserved luminance or by an exact recomputation. The last test compares log_lum with the
 * logarithm in double.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/local/noise.h"
#include "zorva/raster/blur.h"

namespace ds = zorva::develop::settings;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using namespace zorva::pipeline::local;

namespace {

// The sliders use a 0 to 100 scale, and the trailing ones default to 0 so that a test names only
// what it needs. All arguments are plain doubles, so a swapped pair compiles without complaint;
// the order is luminance, its detail, colour, smoothness, colour detail, contrast.
ds::DevelopSettings detail(double lum, double lum_detail, double color, double smoothness = 0,
                           double color_detail = 0, double contrast = 0) {
    ds::DevelopSettings d;
    d.detail.nr_luminance = lum;
    d.detail.nr_detail = lum_detail;
    d.detail.nr_color = color;
    d.detail.nr_color_smoothness = smoothness;
    d.detail.nr_color_detail = color_detail;
    d.detail.nr_contrast = contrast;
    return d;
}

TEST(NrParams, WorkedExamples) {
    const auto full = nr_params(detail(100, 0, 0), 1.0f);
    // The parts are optionals, so presence is asserted before any field is read; reading an absent
    // one would be undefined behaviour.
    ASSERT_TRUE(full.luminance);
    EXPECT_FALSE(full.color);
    EXPECT_FLOAT_EQ(full.luminance->sigma, 6.9f);
    EXPECT_FLOAT_EQ(full.luminance->eps, 1.502f);
    EXPECT_FLOAT_EQ(full.luminance->strength, 1.0f);
    EXPECT_EQ(full.luminance->contrast, 0.0f);
    EXPECT_EQ(full.luminance->restore_sigma, 1.0f);

    // Two sliders change against the first example, amount from 100 to 25 and detail from 0 to 50.
    // The response is far from linear: sigma falls about fourfold, while eps falls about 85 times.
    const auto quarter = nr_params(detail(25, 50, 0), 1.0f);
    ASSERT_TRUE(quarter.luminance);
    EXPECT_FLOAT_EQ(quarter.luminance->sigma, 1.78125f);
    EXPECT_FLOAT_EQ(quarter.luminance->eps, 0.017625f);
    EXPECT_FLOAT_EQ(quarter.luminance->strength, 0.5f);

    // A colour radius of 0.75 pixel runs at one pixel, scaled by (0.75 / box_sigma(1))².
    const auto small = nr_params(detail(0, 50, 25, 0, 0), 0.25f);
    EXPECT_FALSE(small.luminance);
    ASSERT_TRUE(small.color);
    EXPECT_EQ(small.color->sigma, 1.0f);
    // The square of box_sigma(1) is 2/3, so the factor is 0.5625 / 0.6667 = 0.84375, and the
    // slider's 0.25 becomes an amount of about 0.211.
    EXPECT_FLOAT_EQ(small.color->amount, 0.25f * 0.84375f);
}

// Covers when a part exists at all. It disappears when its slider is 0, when the zoom is 0 or
// below, or when its radius becomes too small to matter; a zoom that is not finite counts as 1.
TEST(NrParams, ScaleAndPresence) {
    struct Case {
        const char* name;
        ds::DevelopSettings settings;
        float z;
        bool luminance, color;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"both_off", detail(0, 50, 0), 1, false, false},
        {"zoom_zero_drops_both", detail(100, 0, 100, 100), 0, false, false},
        {"negative_zoom_is_zero", detail(100, 0, 100, 100), -2, false, false},
        {"nan_zoom_is_full_size", detail(40, 50, 40), nan, true, true},
        {"infinite_zoom_is_full_size", detail(40, 50, 40), inf, true, true},
        {"negative_infinite_zoom_is_full_size", detail(40, 50, 40), -inf, true, true},
        // σ = 0.02 · 3 · 1.15 = 0.069 is below a tenth of box_sigma(1): the part is dropped.
        {"radius_below_a_tenth_of_a_pixel", detail(0.01, 0, 0), 0.02f, false, false},
        // σ = 0.08 · 1.5 = 0.12: (0.12 / 0.8165)² = 0.0216 stays.
        {"radius_a_seventh_of_a_pixel", detail(0, 50, 0.001, 0), 0.08f, false, true},
    };
    for (const Case& c : cases) {
        const auto p = nr_params(c.settings, c.z);
        EXPECT_EQ(p.luminance.has_value(), c.luminance) << c.name;
        EXPECT_EQ(p.color.has_value(), c.color) << c.name;
    }
    // Comparing whole parameter sets shows that the fallback covers every field, not only the
    // presence of the parts. The next line does the same for a zoom above 1, which is held to 1.
    EXPECT_EQ(nr_params(detail(40, 50, 40), -inf), nr_params(detail(40, 50, 40), 1.0f));
    EXPECT_EQ(nr_params(detail(40, 50, 40), 1.5f), nr_params(detail(40, 50, 40), 1.0f));

    // Below one pixel the filter stays at one pixel and its strength falls with the square
    // of the radius.
    const auto half = nr_params(detail(100, 0, 0), 0.1f);
    // At zoom 0.1 the wanted sigma is 0.1 · 6.9 = 0.69, and the strength becomes 0.4761 / 0.6667,
    // about 0.714. Eps falls with the square of the zoom, while restore_sigma goes from 1 to 0.4,
    // not to 0.1.
    ASSERT_TRUE(half.luminance);
    EXPECT_EQ(half.luminance->sigma, 1.0f);
    const float b = zorva::raster::box_sigma(1.0f);
    EXPECT_FLOAT_EQ(half.luminance->strength, (0.69f / b) * (0.69f / b));
    EXPECT_FLOAT_EQ(half.luminance->restore_sigma, 0.4f);
    EXPECT_FLOAT_EQ(half.luminance->eps, 0.01f * 1.502f);
    // Contrast and detail are held to 0..1.
    ds::DevelopSettings wild = detail(50, 250, 0, 0, 0, 300);
    EXPECT_EQ(nr_params(wild, 1.0f).luminance->contrast, 1.0f);
    EXPECT_EQ(nr_params(wild, 1.0f).luminance->sigma, nr_params(detail(50, 100, 0), 1.0f).luminance->sigma);
}

// The noise is multiplicative: sd is in stops, so channels of a positive base stay positive. The
// shared factor k moves luminance; the extra factors on red and blue, at 0.3 of the spread, add
// colour noise. The draws inside the braces run left to right, so red takes its number before
// blue, and the fixed seed makes a run repeatable.
RgbImage noisy_flat(std::size_t w, std::size_t h, float sd, unsigned seed, Rgb base = {0.18f, 0.18f, 0.18f}) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, sd);
    return RgbImage::from_fn(w, h, [&](std::size_t, std::size_t) {
        const float k = std::exp2(n(rng));
        return Rgb{base.r * k * std::exp2(n(rng) * 0.3f), base.g * k, base.b * k * std::exp2(n(rng) * 0.3f)};
    });
}

// Spread of luminance in stops over the full height of columns x0 up to but not including x1. The
// range must not be empty, since n divides below, and the pixels must have positive luminance, or
// the logarithm is not finite.
double log_lum_sd(const RgbImage& img, std::size_t x0, std::size_t x1) {
    double sum = 0, sq = 0;
    std::size_t n = 0;
    for (std::size_t y = 0; y < img.height(); ++y)
        for (std::size_t x = x0; x < x1; ++x) {
            const Rgb p = img(x, y);
            const double l = std::log2(0.2627 * p.r + 0.678 * p.g + 0.0593 * p.b);
            sum += l;
            sq += l * l;
            ++n;
        }
    // Uses the mean of the squares minus the square of the mean, so a single pass over the pixels
    // is enough.
    const double mean = sum / static_cast<double>(n);
    return std::sqrt(sq / static_cast<double>(n) - mean * mean);
}

TEST(ApplyNr, BothPartsOffLeaveTheImageBitIdentical) {
    const RgbImage before = noisy_flat(64, 48, 0.3f, 1);
    RgbImage img = before;
    const auto p = nr_params(detail(0, 50, 0), 1.0f);
    apply_nr(img, p.luminance, p.color);
    EXPECT_EQ(img, before);
}

TEST(ApplyNr, LuminanceSmoothsNoiseAndKeepsEdges) {
    const auto p = nr_params(detail(60, 0, 0), 1.0f);
    ASSERT_TRUE(p.luminance);
    // Left half: a noisy flat patch. Right half: a clean step of three stops.
    RgbImage img = noisy_flat(160, 80, 0.15f, 2);
    // From 0.05 to 0.4 is a factor of 8, or three stops, with the step between columns 119 and
    // 120.
    for (std::size_t y = 0; y < 80; ++y)
        for (std::size_t x = 80; x < 160; ++x) img(x, y) = x < 120 ? Rgb{0.05f, 0.05f, 0.05f} : Rgb{0.4f, 0.4f, 0.4f};
    // Columns 4 to 69 stay clear of the picture border and of the join at column 80, where
    // smoothing would mix in the clean half.
    const double sd_before = log_lum_sd(img, 4, 70);
    apply_nr(img, p.luminance, std::nullopt);
    EXPECT_LT(log_lum_sd(img, 4, 70), 0.5 * sd_before);
    // The two columns lie five pixels from the step on either side. The patch is grey, so the
    // green ratio equals the luminance ratio, and at least 2.7 of the 3 stops must survive.
    const double contrast = std::log2(img(125, 40).g / img(114, 40).g);
    EXPECT_GE(contrast, 0.9 * 3.0);
}

TEST(ApplyNr, ContrastRestorationGivesBackPartOfTheChange) {
    const auto plain = nr_params(detail(60, 0, 0), 1.0f);
    const auto restored = nr_params(detail(60, 0, 0, 0, 0, 100), 1.0f);
    // Both images start from the same noise, so any difference in spread comes from the contrast
    // setting alone.
    RgbImage a = noisy_flat(96, 64, 0.15f, 3), b = a;
    apply_nr(a, plain.luminance, std::nullopt);
    apply_nr(b, restored.luminance, std::nullopt);
    EXPECT_GT(log_lum_sd(b, 8, 88), log_lum_sd(a, 8, 88));

    // nr_restore_contrast on planes: f − contrast·blur(f − l).
    const auto l = zorva::raster::Plane(3, 1, std::vector<float>{0.0f, 1.0f, 2.0f});
    const auto f = zorva::raster::Plane(3, 1, std::vector<float>{0.5f, 1.5f, 2.5f});
    // The difference f − l is 0.5 in all three pixels, so its blur is 0.5 whatever the radius, and
    // a contrast of 0.5 takes off exactly 0.25.
    NrLuminance half{1, 0.1f, 1, 0.5f, 1};
    const auto r = nr_restore_contrast(l, f, half);
    for (std::size_t x = 0; x < 3; ++x) EXPECT_NEAR(r(x, 0), f(x, 0) - 0.25f, 1e-6f);
}

TEST(ApplyNr, ColourKeepsLuminance) {
    const auto p = nr_params(detail(0, 50, 100, 50, 0), 1.0f);
    ASSERT_TRUE(p.color);
    RgbImage img = noisy_flat(96, 64, 0.2f, 4, {0.3f, 0.2f, 0.1f});
    const RgbImage before = img;
    apply_nr(img, std::nullopt, p.color);
    for (std::size_t i = 0; i < img.pixel_count(); ++i) {
        const Rgb a = before.pixels()[i], b = img.pixels()[i];
        const double ya = 0.2627 * a.r + 0.678 * a.g + 0.0593 * a.b;
        const double yb = 0.2627 * b.r + 0.678 * b.g + 0.0593 * b.b;
        // The tolerance is relative to the pixel's own luminance, so dark pixels are held as
        // tightly as bright ones.
        ASSERT_NEAR(yb, ya, 1e-5 * ya) << i;
    }
    // The spread of red over luminance (the colour noise) falls.
    const auto spread = [](const RgbImage& im) {
        double sum = 0, sq = 0;
        for (const Rgb& p : im.pixels()) {
            const double c = p.r / (0.2627 * p.r + 0.678 * p.g + 0.0593 * p.b);
            sum += c;
            sq += c * c;
        }
        const double n = static_cast<double>(im.pixel_count()), mean = sum / n;
        return std::sqrt(sq / n - mean * mean);
    };
    EXPECT_LT(spread(img), 0.5 * spread(before));
}

// Black pixels have no chromaticity: their zero weight in the blur must not pull their
// neighbours' colour, and so their luminance, down.
TEST(ApplyNr, ColourNextToBlackKeepsLuminance) {
    const auto p = nr_params(detail(0, 50, 100, 100, 0), 1.0f);
    ASSERT_TRUE(p.color);
    RgbImage img = noisy_flat(64, 48, 0.2f, 6, {0.3f, 0.2f, 0.1f});
    // The band and the crossing row put black to the side, above and below, and around corners, so
    // blurs in both directions meet it.
    for (std::size_t y = 0; y < 48; ++y)
        for (std::size_t x = 24; x < 40; ++x) img(x, y) = {0, 0, 0};
    for (std::size_t x = 0; x < 64; ++x) img(x, 20) = {0, 0, 0};
    const RgbImage before = img;
    apply_nr(img, std::nullopt, p.color);
    double worst = 0;
    for (std::size_t i = 0; i < img.pixel_count(); ++i) {
        const Rgb a = before.pixels()[i], b = img.pixels()[i];
        const double ya = 0.2627 * a.r + 0.678 * a.g + 0.0593 * a.b;
        const double yb = 0.2627 * b.r + 0.678 * b.g + 0.0593 * b.b;
        // A black pixel has no ratio to compare, so it must stay exactly zero and is left out of
        // the worst case.
        if (ya == 0) {
            ASSERT_EQ(b, (Rgb{0, 0, 0})) << i;
            continue;
        }
        worst = std::max(worst, std::abs(yb / ya - 1));
    }
    // Measured: 2.1e-7 (float rounding); the blur that counted black pixels' zero chromaticity
    // took up to 36 % of the luminance beside the black.
    EXPECT_LT(worst, 1e-5);
    // The colour itself is still smoothed right up to the black.
    EXPECT_NEAR(img(23, 10).r / img(23, 10).g, 0.3 / 0.2, 0.15);
}

// The colour step to the bit as its three steps done one by one over whole planes (the
// chromaticity, each plane's own blur, the mix at each pixel's luminance): widths that leave
// pixels after the last full vector and strips of columns of several widths, heights of
// several tiles, and pixels that are black, negative, not a number or infinite.
TEST(ApplyNr, ColourEqualsItsStepsOverWholePlanes) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{37, 29}, {203, 530}, {1, 70}}) {
        for (const float smoothness : {0.0f, 100.0f}) {
            const auto p = nr_params(detail(0, 50, 60, smoothness, 30), 1.0f);
            ASSERT_TRUE(p.color);
            RgbImage img = noisy_flat(w, h, 0.3f, 7, {0.3f, 0.2f, 0.1f});
            const float odd[] = {0.0f, -0.2f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
            // Every 13th pixel takes the next of the four values in its green channel. Neither 37
            // nor 203 is a multiple of 13, so in those pictures the odd pixels fall in varying
            // columns. With the base colour a green of −0.2 makes the luminance negative: 0.0788 −
            // 0.1356 + 0.0059 = −0.051.
            for (std::size_t i = 0; i < img.pixel_count(); i += 13) img.pixels()[i].g = odd[(i / 13) % 4];
            const RgbImage before = img;
            apply_nr(img, std::nullopt, p.color);

            std::array<zorva::raster::Plane, 3> c{zorva::raster::Plane::filled(w, h, 0.0f), zorva::raster::Plane::filled(w, h, 0.0f),
                                                  zorva::raster::Plane::filled(w, h, 0.0f)};
            for (std::size_t i = 0; i < before.pixel_count(); ++i) {
                const Rgb px = before.pixels()[i];
                // fmax returns the other operand when one is not a number, so such a luminance
                // becomes the floor, as do zero and negative ones.
                const float y = std::fmax(0.2627f * px.r + 0.678f * px.g + 0.0593f * px.b, 1e-6f);
                c[0].pixels()[i] = px.r / y, c[1].pixels()[i] = px.g / y, c[2].pixels()[i] = px.b / y;
            }
            std::array<zorva::raster::Plane, 3> b;
            for (std::size_t k = 0; k < 3; ++k) b[k] = zorva::raster::gaussian(c[k], p.color->sigma);
            for (std::size_t i = 0; i < before.pixel_count(); ++i) {
                const Rgb px = before.pixels()[i];
                // The mix multiplies by the luminance without the floor, so it is computed again
                // here. Using y instead would give black pixels a trace of light.
                const float lum = 0.2627f * px.r + 0.678f * px.g + 0.0593f * px.b;
                float br = b[0].pixels()[i], bg = b[1].pixels()[i], bb = b[2].pixels()[i];
                const float share = 0.2627f * br + 0.678f * bg + 0.0593f * bb;
                // Rescales the blurred chromaticity to a luminance of 1, which is what keeps the
                // pixel's brightness. A tiny share, or one that is not a number, fails the
                // comparison and is left undivided.
                if (share > 1e-6f) br /= share, bg /= share, bb /= share;
                const auto mix = [&](float c0, float c1) {
                    const float v = (c0 + (c1 - c0) * p.color->amount) * lum;
                    // Written as a comparison so that a result that is not a number also becomes
                    // 0. This matters for the check below, because such a value never equals
                    // itself.
                    return v > 0.0f ? v : 0.0f;
                };
                const Rgb want{mix(c[0].pixels()[i], br), mix(c[1].pixels()[i], bg), mix(c[2].pixels()[i], bb)};
                // Equality is exact, so the order of the float operations above is part of the
                // expectation; an algebraically equal form could round differently.
                ASSERT_EQ(img.pixels()[i], want) << w << "x" << h << " pixel " << i;
            }
        }
    }
}

TEST(ApplyNr, BlackStaysBlack) {
    // Runs both parts together with contrast restoration, so no step may carry light from the
    // noisy surroundings into the black square.
    const auto p = nr_params(detail(100, 20, 100, 100, 0, 50), 1.0f);
    RgbImage img = noisy_flat(40, 30, 0.3f, 5);
    for (std::size_t y = 5; y < 15; ++y)
        for (std::size_t x = 5; x < 15; ++x) img(x, y) = {0, 0, 0};
    apply_nr(img, p.luminance, p.color);
    for (std::size_t y = 5; y < 15; ++y)
        for (std::size_t x = 5; x < 15; ++x) EXPECT_EQ(img(x, y), (Rgb{0, 0, 0})) << x << "," << y;
}

}  // namespace

namespace {

TEST(LogLum, CloseToTheExactLogarithm) {
    std::vector<Rgb> px;
    // About 2,700 steps of 1.4 % cover sixteen decades, so many mantissas are tried at many
    // exponents. The smallest values fall below the luminance floor of 1e-7.
    for (double v = 1e-9; v < 1e7; v *= 1.0137) px.push_back({static_cast<float>(v), static_cast<float>(v * 0.9),
                                                               static_cast<float>(v * 1.3)});
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    px.push_back({0, 0, 0});
    px.push_back({-1, -2, -3});
    px.push_back({nan, 0.5f, 0.5f});
    px.push_back({inf, 1, 1});
    px.push_back({0.18f, 0.18f, 0.18f});
    const RgbImage img(px.size(), 1, px);
    const auto plane = log_lum(img);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const Rgb p = px[i];
        const double y = 0.2627 * p.r + 0.678 * p.g + 0.0593 * p.b;
        // The comparison is false for a luminance that is not a number, so it gets the floor just
        // as zero and negative ones do: log2(1e-7 / 0.18), about −20.78.
        const double exact = std::log2((y > 1e-7 ? y : 1e-7) / 0.18);
        const float got = log_lum(p);
        // The whole-image version must give the very same float as the single-pixel one, with no
        // tolerance.
        EXPECT_EQ(plane(i, 0), got) << i;
        if (std::isinf(exact)) {
            EXPECT_EQ(got, inf) << i;
        } else {
            // The margin is absolute for results within ±1 and relative beyond, so at the floor it
            // is about 8.3e-6.
            EXPECT_NEAR(got, exact, 4e-7 * std::max(1.0, std::abs(exact))) << i << " y " << y;
        }
    }
    // Luminance 0.18 is the zero point and has to come out as exactly 0.
    EXPECT_EQ(log_lum(Rgb{0.18f, 0.18f, 0.18f}), 0.0f);
}

}  // namespace
