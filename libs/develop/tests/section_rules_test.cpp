// The small rules kept beside the records, which the renderer and the document share.

#include <cmath>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>

#include "section_test_support.h"
#include "special_values.h"

namespace {

using namespace section_test;
using zorva::geom::Point;

TEST(SectionRules, BlackAndWhite) {
    struct Case {
        ds::Treatment treatment;
        const char* profile;
        bool bw;
    };
    // The Bw treatment is enough on its own. With Color the profile decides: it must equal
    // "bn.mono" or begin with "bn.bw.", including the final dot. So "bn.bw" and "bn.monochrome"
    // stay in colour, and neither a different case nor a prefix such as "lut:" is accepted.
    const Case cases[] = {
        {ds::Treatment::Color, "bn.color", false},
        {ds::Treatment::Bw, "bn.color", true},
        {ds::Treatment::Color, "bn.mono", true},
        {ds::Treatment::Color, "bn.monochrome", false},
        {ds::Treatment::Color, "bn.mono.", false},
        {ds::Treatment::Color, "bn.bw.", true},
        {ds::Treatment::Color, "bn.bw.selenium", true},
        {ds::Treatment::Color, "bn.bw", false},
        {ds::Treatment::Color, "BN.BW.x", false},
        {ds::Treatment::Color, "lut:bn.bw.x", false},
        {ds::Treatment::Bw, "lut:film", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ds::renders_black_and_white(c.treatment, c.profile), c.bw) << c.profile;
    }
}

TEST(SectionRules, HdrPeak) {
    struct Case {
        bool enabled;
        double max_ev;
        float peak;
    };
    // When enabled, the peak is 2 to the power of max_ev, held to 0..5: 3 gives 8, 7 is cut to 5
    // and gives 32, -2 is raised to 0 and gives 1. NaN and both infinities give 8, the same as 3.
    // When disabled, the peak is 1 whatever max_ev holds.
    const Case cases[] = {
        {false, 3.0, 1.0f}, {false, 5.0, 1.0f}, {false, NaN, 1.0f},   {true, 3.0, 8.0f},  {true, -2.0, 1.0f},
        {true, 7.0, 32.0f}, {true, INF, 8.0f},  {true, -INF, 8.0f},   {true, NaN, 8.0f},  {true, 0.0, 1.0f},
        {true, 5.0, 32.0f}, {true, 2.5, std::exp2(2.5f)},
    };
    for (const auto& c : cases) {
        ds::Hdr h;
        h.enabled = c.enabled;
        h.max_ev = c.max_ev;
        EXPECT_EQ(h.peak(), c.peak) << c.enabled << " " << c.max_ev;
    }
    ds::Hdr h{true, 2.5};
    // A literal number, independent of the std::exp2 call in the table: 2^2.5 is about 5.657.
    EXPECT_NEAR(h.peak(), 5.657f, 1e-3f);
}

TEST(SectionRules, HdrIsDefault) {
    // Starts from the defaults and changes one thing, so a row fails on that field alone.
    auto with = [](auto change) {
        ds::Hdr h;
        change(h);
        return h;
    };
    struct Case {
        ds::Hdr hdr;
        bool is_default;
    };
    // The comparison has no tolerance: 3.0000001 is already a change. Negative zero equals zero
    // and still counts as default, while NaN equals nothing and never does.
    const Case cases[] = {
        {ds::Hdr{}, true},
        {with([](ds::Hdr& h) { h.enabled = true; }), false},
        {with([](ds::Hdr& h) { h.max_ev = 3.0000001; }), false},
        {with([](ds::Hdr& h) { h.sdr_whites = -0.0; }), true},
        {with([](ds::Hdr& h) { h.sdr_clarity = NaN; }), false},
        {with([](ds::Hdr& h) { h.max_ev = NaN; }), false},
        {with([](ds::Hdr& h) { h.sdr_brightness = 1; }), false},
        {with([](ds::Hdr& h) { h.sdr_contrast = 1; }), false},
        {with([](ds::Hdr& h) { h.sdr_highlights = 1; }), false},
        {with([](ds::Hdr& h) { h.sdr_shadows = 1; }), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.hdr.is_default(), c.is_default) << zj::to_text(c.hdr);
}

TEST(SectionRules, PointCurveIsIdentity) {
    struct Case {
        std::vector<Point> points;
        bool identity;
    };
    // A curve is the identity when y matches x at every point, within a small tolerance: a
    // difference of 1e-10 passes and 2e-9 does not. The order and number of points do not matter,
    // and no points at all is the identity. INF minus INF is NaN, so equal infinities fail.
    const Case cases[] = {
        {{}, true},
        {{{0, 0}, {1, 1}}, true},
        {{{0.5, 0.5}}, true},
        {{{0.5, 0.5000000001}}, true},
        {{{1, 1}, {0, 0}, {0.3, 0.3}}, true},
        {{{0.5, 0.500000002}}, false},
        {{{0, 0.1}}, false},
        {{{0, 0}, {0.5, 0.6}, {1, 1}}, false},
        {{{NaN, 0.5}}, false},
        {{{0.5, NaN}}, false},
        {{{INF, INF}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ds::ToneCurve::point_curve_is_identity(c.points), c.identity) << zj::to_text(c.points);
    }
}

TEST(SectionRules, WhiteBalancePresets) {
    struct Case {
        ds::WbMode mode;
        std::optional<ds::WbPreset> preset;
    };
    // Modes without fixed numbers give no preset, so callers must test the optional before using
    // it.
    const Case cases[] = {
        {ds::WbMode::AsShot, std::nullopt},
        {ds::WbMode::Auto, std::nullopt},
        {ds::WbMode::Daylight, ds::WbPreset{5500, 10}},
        {ds::WbMode::Cloudy, ds::WbPreset{6500, 10}},
        {ds::WbMode::Shade, ds::WbPreset{7500, 10}},
        {ds::WbMode::Tungsten, ds::WbPreset{2850, 0}},
        {ds::WbMode::Fluorescent, ds::WbPreset{3800, 21}},
        {ds::WbMode::Flash, ds::WbPreset{5500, 0}},
        {ds::WbMode::Custom, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ds::wb_preset(c.mode), c.preset) << zj::to_text(c.mode);
    // On a relative photo daylight lands exactly on the neutral white.
    EXPECT_EQ(ds::relative_preset_temp(ds::wb_preset(ds::WbMode::Daylight)->temp), ds::NEUTRAL_TEMP);
    // Relative temperatures are scaled by 6500/5500, so 2850 becomes about 3368.2. The comparison
    // is exact; the quotient is formed first here, and another order of operations could round
    // differently.
    EXPECT_EQ(ds::relative_preset_temp(2850.0), 2850.0 * (6500.0 / 5500.0));
}

TEST(SectionRules, EmbeddedLensHasStages) {
    ds::EmbeddedWarpStage stage;
    struct Case {
        std::array<std::optional<ds::EmbeddedWarpStage>, 3> stages;
        bool has;
    };
    // One filled stage at any of the three positions is enough.
    const Case cases[] = {
        {{}, false},
        {{stage, std::nullopt, std::nullopt}, true},
        {{std::nullopt, stage, std::nullopt}, true},
        {{std::nullopt, std::nullopt, stage}, true},
        {{stage, stage, stage}, true},
    };
    for (const auto& c : cases) {
        ds::EmbeddedLens lens;
        lens.stages = c.stages;
        EXPECT_EQ(lens.has_stages(), c.has);
        // A warp or a vignette alone is no stage.
        lens.warp = ds::EmbeddedWarp{};
        lens.vignette = ds::EmbeddedVignette{};
        EXPECT_EQ(lens.has_stages(), c.has);
    }
}

TEST(SectionRules, MixerIsNeutral) {
    EXPECT_TRUE(ds::Mixer{}.is_neutral());
    for (std::size_t band = 0; band < ds::BAND_COUNT; ++band) {
        // Member pointers try each value of a band in turn, so a field forgotten in is_neutral
        // fails with its band's name.
        for (double ds::Hsl::*field : {&ds::Hsl::hue, &ds::Hsl::sat, &ds::Hsl::lum}) {
            ds::Mixer m;
            m.band(band).*field = -0.0;
            EXPECT_TRUE(m.is_neutral());
            // Any value other than zero counts, however small.
            m.band(band).*field = 0.0001;
            EXPECT_FALSE(m.is_neutral()) << ds::BAND_KEYS[band];
            m.band(band).*field = NaN;
            EXPECT_FALSE(m.is_neutral()) << ds::BAND_KEYS[band];
            // Follows from NaN being unequal to itself, and it holds for the whole record.
            EXPECT_NE(m, m);
        }
    }
}

// Stores each index as the value of its band, then looks it up by name in the written form.
// Reordering the keys without the bands, or the other way round, fails here.
TEST(SectionRules, BandsByIndexFollowTheKeyOrder) {
    ds::Mixer m;
    ds::BwMix bw;
    for (std::size_t i = 0; i < ds::BAND_COUNT; ++i) {
        m.band(i).hue = static_cast<double>(i);
        bw.band(i) = static_cast<double>(i);
    }
    const nlohmann::json mv = zj::to_value(m);
    const nlohmann::json bv = zj::to_value(bw);
    for (std::size_t i = 0; i < ds::BAND_COUNT; ++i) {
        // The key must exist in both objects, because operator[] on a const json object does not
        // add a missing one.
        const std::string key(ds::BAND_KEYS[i]);
        EXPECT_EQ(mv[key]["hue"].get<double>(), static_cast<double>(i)) << key;
        EXPECT_EQ(bv[key].get<double>(), static_cast<double>(i)) << key;
    }
}

TEST(SectionRules, ColorGradingIsNeutral) {
    auto with = [](auto change) {
        ds::ColorGrading g;
        change(g);
        return g;
    };
    struct Case {
        ds::ColorGrading grading;
        bool neutral;
    };
    // Only saturation and luminance in the four wheels count. A hue without saturation colours
    // nothing, and blending and balance merely divide the tones between wheels that do nothing.
    const Case cases[] = {
        {ds::ColorGrading{}, true},
        {with([](ds::ColorGrading& g) { g.shadows.hue = 30; }), true},
        {with([](ds::ColorGrading& g) {
             g.blending = 0;
             g.balance = 100;
         }),
         true},
        {with([](ds::ColorGrading& g) { g.global.lum = -20; }), false},
        {with([](ds::ColorGrading& g) { g.midtones.sat = -0.0; }), true},
        {with([](ds::ColorGrading& g) { g.highlights.sat = NaN; }), false},
        {with([](ds::ColorGrading& g) { g.shadows.lum = 1; }), false},
        {with([](ds::ColorGrading& g) { g.highlights.sat = 1; }), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.grading.is_neutral(), c.neutral) << zj::to_text(c.grading);
}

TEST(SectionRules, ColorGradingWeights) {
    const ds::ColorGrading g;  // m = 0.5, w = 0.4
    EXPECT_DOUBLE_EQ(g.split(), 0.5);
    EXPECT_DOUBLE_EQ(g.overlap(), 0.4);
    const auto dark = g.weights(0.0);
    // At both ends one wheel takes all the weight and nothing is left for the midtones.
    EXPECT_EQ(dark.shadows, 1.0);
    EXPECT_EQ(dark.highlights, 0.0);
    EXPECT_EQ(dark.midtones, 0.0);
    const auto bright = g.weights(1.0);
    EXPECT_EQ(bright.shadows, 0.0);
    EXPECT_EQ(bright.highlights, 1.0);
    const auto mid = g.weights(0.5);
    // smoothstep(0.1, 0.6, 0.5) = 0.896: shadows 0.104; highlights smoothstep(0.4, 0.9, 0.5) = 0.104.
    EXPECT_NEAR(mid.shadows, 0.104, 1e-12);
    // For the highlights t = (0.5 - 0.4) / 0.5 = 0.2, and t * t * (3 - 2t) = 0.04 * 2.6 = 0.104.
    EXPECT_NEAR(mid.highlights, 0.104, 1e-12);
    // The midtones get what the other two leave: 1 - 0.104 - 0.104.
    EXPECT_NEAR(mid.midtones, 0.792, 1e-12);
    ds::ColorGrading toward_dark;
    toward_dark.balance = 100;
    EXPECT_DOUBLE_EQ(toward_dark.split(), 0.25);
    // With the split moved down from 0.5 to 0.25, a middle grey lies further into the highlights.
    EXPECT_GT(toward_dark.weights(0.5).highlights, mid.highlights);
}

TEST(SectionRules, DenoiseStrength) {
    struct Case {
        double denoise;
        std::optional<bool> on;
        bool detail_disabled;
        std::optional<float> strength;
    };
    // The amount is divided by 100 and held to 0..1, so 30 gives 0.3 and 130 gives 1. Without an
    // explicit switch an amount above zero turns denoising on. With the switch on, 0 and -5 still
    // give a strength of 0, which is not the same as no strength. Amounts that are not finite give
    // none, and a disabled detail section overrides everything.
    const Case cases[] = {
        {30, std::nullopt, false, 0.3f},
        {30, false, false, std::nullopt},
        {0, std::nullopt, false, std::nullopt},
        {-5, std::nullopt, false, std::nullopt},
        {0, true, false, 0.0f},
        {-5, true, false, 0.0f},
        {130, std::nullopt, false, 1.0f},
        {100, true, false, 1.0f},
        {NaN, true, false, std::nullopt},
        {INF, std::nullopt, false, std::nullopt},
        {30, true, true, std::nullopt},
        {30, std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        ds::Enhance e{c.denoise, c.on};
        EXPECT_EQ(e.denoise_strength(c.detail_disabled), c.strength) << zj::to_text(e) << " " << c.detail_disabled;
    }
}

TEST(SectionRules, OpticsStrengths) {
    struct Case {
        double percent;
        double strength;
    };
    // Percent over 100, held to 0..2: 350 gives 2 and -20 gives 0. Both strengths follow the same
    // rule.
    const Case cases[] = {{0, 0}, {100, 1}, {200, 2}, {350, 2}, {-20, 0}, {50, 0.5}};
    for (const auto& c : cases) {
        ds::Optics o;
        o.profile_distortion = c.percent;
        o.profile_vignetting = c.percent;
        EXPECT_EQ(o.profile_distortion_strength(), c.strength) << c.percent;
        EXPECT_EQ(o.profile_vignetting_strength(), c.strength) << c.percent;
    }
    ds::Optics o;
    EXPECT_EQ(o.vignetting_exponent(), 4.0);
    o.vignetting_midpoint = -20;
    // Midpoints outside the range are held to its ends: -20 gives the lowest exponent, 1, and 250
    // the highest, 7.
    EXPECT_EQ(o.vignetting_exponent(), 1.0);
    o.vignetting_midpoint = 250;
    EXPECT_EQ(o.vignetting_exponent(), 7.0);
    EXPECT_FALSE(o.defringes());
    // One amount above zero is enough, even with the purple one untouched.
    o.defringe_green_amount = 1;
    EXPECT_TRUE(o.defringes());
}

TEST(SectionRules, WhatEachSectionSkips) {
    ds::Calibration tint_only;
    // The shadow tint and the primaries are asked about separately, so one can be skipped while
    // the other runs.
    tint_only.shadows_tint = 10;
    EXPECT_TRUE(tint_only.tints_shadows());
    EXPECT_FALSE(tint_only.moves_primaries());
    ds::Calibration hue_only;
    // A small negative saturation shift on one primary is enough.
    hue_only.blue_sat = -0.5;
    EXPECT_FALSE(hue_only.tints_shadows());
    EXPECT_TRUE(hue_only.moves_primaries());

    ds::PointColor p;
    // The ranges change nothing by themselves, so the point stays neutral until a value such as
    // the variance below is set.
    p.range = 0;
    p.hue_range = 100;
    EXPECT_TRUE(p.is_neutral());
    p.variance = -1;
    EXPECT_FALSE(p.is_neutral());

    EXPECT_FALSE(ds::Grain{}.draws());
    EXPECT_TRUE((ds::Grain{0.5}).draws());

    ds::Geometry g;
    EXPECT_FALSE(g.crops_to_picture());
    g.upright = ds::Upright::Guided;
    EXPECT_TRUE(g.crops_to_picture());
    // Guided crops like the other corrections but is not automatic, so the two questions must stay
    // separate.
    EXPECT_FALSE(ds::is_automatic(ds::Upright::Guided));
    EXPECT_TRUE(ds::is_automatic(ds::Upright::Level));

    ds::Vignette v;
    EXPECT_DOUBLE_EQ(v.falloff_start(), 0.625);
    EXPECT_DOUBLE_EQ(v.falloff_width(), 0.6);

    ds::RedEye eye{};
    // The empty braces above zero the members without an initialiser, so just this field matters
    // here. A pupil size of 50 leaves the radius unscaled.
    eye.pupil_size = 50;
    EXPECT_EQ(eye.pupil_radius_factor(), 1.0);
}

TEST(SectionRules, EqualityFollowsFloatingPoint) {
    ds::Light a, b;
    b.contrast = -0.0;
    EXPECT_EQ(a, b);
    a.exposure = NaN;
    EXPECT_NE(a, a);
    // Two fields that differ only where nothing renders still make sections differ.
    EXPECT_NE(ds::WhiteBalance{}, (ds::WhiteBalance{ds::WbMode::AsShot, 6500, 0, ds::WbScale::Kelvin}));
    // The seeds differ although an amount of 0 draws no grain. The parentheses keep the commas in
    // the braces from splitting the macro's arguments.
    EXPECT_NE(ds::Grain{}, (ds::Grain{0, 25, 50, 1}));
    // Switched off and never set are different records, though both give no denoising at amount 0.
    EXPECT_NE(ds::Enhance{}, (ds::Enhance{0, false}));
    ds::ToneCurve c1, c2;
    // Both curves are the identity, but the lists are compared element by element, so their order
    // counts.
    c1.master = {{0, 0}, {1, 1}};
    c2.master = {{1, 1}, {0, 0}};
    EXPECT_NE(c1, c2);
    ds::Crop plain, lock11, lock24, lock12;
    lock11.aspect = ds::AspectRatio{1, 1};
    // The same ratio as 1:2. The two numbers are compared as stored and are not reduced.
    lock24.aspect = ds::AspectRatio{2, 4};
    lock12.aspect = ds::AspectRatio{1, 2};
    EXPECT_NE(plain, lock11);
    EXPECT_NE(lock24, lock12);
    ds::Geometry absent, identity;
    // An identity transform changes no picture, yet it is not equal to having none; the zero
    // offset below follows the same rule.
    identity.upright_transform = zorva::geom::homography::Homography{};
    EXPECT_NE(absent, identity);
    ds::Spot no_source, zero_source;
    zero_source.source_offset = Point{0, 0};
    EXPECT_NE(no_source, zero_source);
    // One default point against two: neutral entries still count towards equality.
    std::vector<ds::PointColor> one{{}}, two{{}, {}};
    EXPECT_NE(one, two);
}

}  // namespace
