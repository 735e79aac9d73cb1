/*
 * Checks the automatic tone, white balance and black-and-white mix on plain pictures whose answers
 * can be worked out by hand. Tone starts from the mean log brightness of the scene, so that value
 * is also checked alone. Each function is also given pixels it cannot use, or that carry no
 * colour, to pin down its fallback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/pipeline/auto_settings.h"
#include "zorva/pipeline/source.h"

namespace ds = zorva::develop::settings;
using namespace zorva::pipeline;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

RgbImage grey(float v, std::size_t w = 300, std::size_t h = 200) { return RgbImage::filled(w, h, Rgb{v, v, v}); }

TEST(AutoTone, ExposureFromTheSceneLogMean) {
    struct Case {
        const char* name;
        float value;
        double exposure;
    };
    // The exposure is -0.41 · L - 0.58, with L in stops from 0.18, limited to -2 to 3. Ten stops
    // under gives 3.52 and ten over gives -4.68, so both are cut off.
    const Case cases[] = {
        {"middle_grey", 0.18f, -0.58},
        {"very_dark_clamps_to_3", 0.18f * std::exp2(-10.0f), 3.0},
        {"very_bright_clamps_to_minus_2", 0.18f * std::exp2(10.0f), -2.0},
        {"one_stop_under", 0.09f, -0.17},  // -0.41 · -1 - 0.58
    };
    for (const Case& c : cases) {
        const AutoTone t = auto_tone(grey(c.value), SourceInfo{}, ds::DevelopSettings{});
        EXPECT_NEAR(t.exposure, c.exposure, 1e-9) << c.name;
        EXPECT_EQ(t.contrast, 68) << c.name;
        EXPECT_EQ(t.highlights, -66) << c.name;
        EXPECT_EQ(t.shadows, 52) << c.name;
        EXPECT_EQ(t.vibrance, 30) << c.name;
    }
    EXPECT_NEAR(*scene_log_mean(grey(0.18f), SourceInfo{}, {}), 0.0, 1e-6);
}

TEST(AutoTone, NonFinitePixels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Without a single finite pixel there is no mean; the exposure then falls back to 0 while the
    // contrast keeps its usual value.
    EXPECT_FALSE(scene_log_mean(grey(nan), SourceInfo{}, {}));
    const AutoTone t = auto_tone(grey(nan), SourceInfo{}, {});
    EXPECT_EQ(t.exposure, 0.0);
    EXPECT_EQ(t.contrast, 68);
    // NaN pixels neither count nor darken their neighbours.
    RgbImage mixed = grey(0.18f, 64, 64);
    // One NaN channel drops the whole pixel. Counted as 0.2 grey, these 32 of 4096 pixels would
    // shift the mean by about 0.001, well past the tolerance.
    for (std::size_t x = 0; x < 64; x += 2) mixed.at(x, 7) = Rgb{nan, 0.2f, 0.2f};
    EXPECT_NEAR(*scene_log_mean(mixed, SourceInfo{}, {}), 0.0, 1e-5);
}

TEST(AutoWb, AsShotWithoutUsablePixelsAndForNeutralGrey) {
    SourceInfo s;
    s.as_shot_temp = 4850.4;
    s.as_shot_tint = 7.6;
    // Grey this dark offers no usable pixel, so the as-shot pair comes back unrounded. The
    // rounding below tells a computed result from this fallback.
    const auto none = auto_wb(grey(0.001f), s);
    EXPECT_EQ(none.first, 4850.4);
    EXPECT_EQ(none.second, 7.6);
    // A neutral grey maps to its own as-shot white, rounded.
    const auto same = auto_wb(grey(0.2f), s);
    EXPECT_EQ(same.first, 4850);
    EXPECT_EQ(same.second, 8);
    // A bluish cast asks for a warmer temperature than the as-shot white.
    const auto blue = auto_wb(RgbImage::filled(50, 50, Rgb{0.17f, 0.2f, 0.26f}), s);
    EXPECT_GT(blue.first, 4850);
}

TEST(AutoBwMix, GreysGiveZerosAndColoursFollowTheirLightness) {
    const ds::BwMix zeros = auto_bw_mix(grey(0.3f), SourceInfo{}, {});
    EXPECT_EQ(zeros, ds::BwMix{});
    // A bright orange-red half and a dark blue half.
    const RgbImage two = RgbImage::from_fn(100, 50, [](std::size_t x, std::size_t) {
        return x < 50 ? Rgb{0.9f, 0.25f, 0.05f} : Rgb{0.01f, 0.02f, 0.12f};
    });
    const ds::BwMix mix = auto_bw_mix(two, SourceInfo{}, {});
    // The sum is checked because the orange-red may be shared between neighbouring bands.
    EXPECT_GT(mix.red + mix.orange, 0.0);
    EXPECT_LT(mix.blue + mix.purple, 0.0);
    // No pixel has a green hue, so that slider must stay at 0.
    EXPECT_EQ(mix.green, 0.0);
    for (const double v : {mix.red, mix.orange, mix.yellow, mix.green, mix.aqua, mix.blue, mix.purple, mix.magenta}) {
        EXPECT_LE(std::fabs(v), 60.0);
        EXPECT_EQ(v, std::round(v));
    }
}

}  // namespace
