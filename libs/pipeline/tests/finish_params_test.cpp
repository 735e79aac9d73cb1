/*
 * Turns edited develop settings into the flat parameter block the finishing step runs on and
 * checks the numbers in it. Most tests change one group of settings, pass it to make, which builds
 * a matching Plan with plan_for and calls FinishParams::make, and compare the resulting members.
 * The settings reach the parameters by two routes, directly and through the plan's frame, so both
 * must come from the same object. The last two tests check the term table of a local mask and the
 * shared sRGB table, which need no plan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "zorva/pipeline/finish/params.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

namespace ds = zorva::develop::settings;
namespace color = zorva::color;
using zorva::pipeline::Plan;
using zorva::pipeline::SourceInfo;
using zorva::pipeline::output::OutputSpace;
using namespace zorva::pipeline::finish;

namespace {

// Width and height differ so that swapped axes show up: a quarter turn has to report 200 × 300.
// The output is rendered at this size too, so one output pixel covers one source pixel until a
// crop is set.
constexpr std::uint32_t SW = 300, SH = 200;

// The plan holds its own copy of the settings, so editing d afterwards does not reach it. Crop,
// flips and orientation travel in the frame, which is built here from the same d.
Plan plan_for(const ds::DevelopSettings& d) {
    Plan p;
    p.settings = std::make_shared<const ds::DevelopSettings>(d);
    p.frame = zorva::pipeline::geometry::Frame::with_lens(SW, SH, d, true, std::nullopt);
    p.render_width = SW;
    p.render_height = SH;
    p.scale = SW;
    return p;
}

// Builds a fresh plan on each call, so p = make(d) after an edit sees that edit in both routes.
// The final 0.5f is the airlight, read back as air_pre. No LUT set is passed, which is why a
// profile that names a LUT renders as none through this helper.
FinishParams make(const ds::DevelopSettings& d, double scale = 1000, OutputSpace space = OutputSpace::Srgb,
                  const SourceInfo& source = {}) {
    return FinishParams::make(d, plan_for(d), source, SW, SH, space, scale, 0.5f);
}

TEST(FinishParams, Defaults) {
    const FinishParams p = make(ds::DevelopSettings{});
    EXPECT_FALSE(p.curves);
    EXPECT_FALSE(p.calib);
    EXPECT_EQ(p.vig_style, NO_VIGNETTE);
    EXPECT_EQ(p.grain, 0u);
    EXPECT_FALSE(p.lut);
    EXPECT_FALSE(p.proof);
    EXPECT_EQ(p.gain, 1.0f);
    EXPECT_EQ(p.ev, 0.0f);
    EXPECT_EQ(p.peak, 1.0f);
    EXPECT_EQ(p.out_trc, 0u);
    EXPECT_EQ(p.out_y, (std::array<float, 3>{0.2126f, 0.7152f, 0.0722f}));
    EXPECT_EQ(p.out_m, color::REC2020.to_space(color::SRGB).to_f32());
    // Exposure 0 gives a gain of 2^0 = 1, so the airlight is the same before and after exposure.
    EXPECT_EQ(p.air_pre, 0.5f);
    EXPECT_EQ(p.air, 0.5f);
    EXPECT_EQ(p.vig_view, (std::array<float, 4>{0, 0, SW, SH}));
    EXPECT_EQ(p.source_w, SW);
    EXPECT_EQ(p.source_h, SH);
}

// trc selects the output curve: 0 for sRGB and Display P3, 1 for a pure power with out_gamma, 2
// for Rec. 2020. The gamma column is compared only for code 1. 2.19921875 is 563/256, which a
// float holds exactly, so plain equality is enough.
TEST(FinishParams, OutputSpaces) {
    struct Case {
        OutputSpace space;
        std::uint32_t trc;
        float gamma;
    };
    const Case cases[] = {{OutputSpace::Srgb, 0, 1}, {OutputSpace::DisplayP3, 0, 1},
                          {OutputSpace::AdobeRgb, 1, 2.19921875f}, {OutputSpace::ProPhoto, 1, 1.8f},
                          {OutputSpace::Rec2020, 2, 1}};
    for (const Case& c : cases) {
        const FinishParams p = make(ds::DevelopSettings{}, 1000, c.space);
        const auto& space = zorva::pipeline::output::rgb_space(c.space);
        EXPECT_EQ(p.out_trc, c.trc) << space.name;
        if (c.trc == 1) {
            EXPECT_EQ(p.out_gamma, c.gamma) << space.name;
        }
        EXPECT_EQ(p.out_m, color::REC2020.to_space(space).to_f32()) << space.name;
        // For sRGB the expected weights are the four-digit constants checked in Defaults. Weights
        // computed from the primaries need not equal those bit for bit.
        if (c.space != OutputSpace::Srgb) {
            const auto y = space.luma();
            EXPECT_EQ(p.out_y, (std::array<float, 3>{static_cast<float>(y[0]), static_cast<float>(y[1]),
                                                     static_cast<float>(y[2])}))
                << space.name;
        }
    }
}

TEST(FinishParams, EffectsGrainAndVignette) {
    ds::DevelopSettings d;
    // The order is texture, clarity, dehaze, as the three checks below show; each slider is
    // divided by 100.
    d.effects = {20, -30, 40};
    d.grain().amount = 50;
    d.grain().seed = 77;
    FinishParams p = make(d, 200);
    EXPECT_FLOAT_EQ(p.tex, 0.2f);
    EXPECT_FLOAT_EQ(p.clar, -0.3f);
    EXPECT_FLOAT_EQ(p.dehaze, 0.4f);
    EXPECT_EQ(p.grain, 1u);
    EXPECT_FLOAT_EQ(p.grain_amt, 0.065f);
    // Compared exactly, since the result is the minimum itself and not a rounded product.
    EXPECT_EQ(p.grain_sc, 0.6f);  // 0.0012 · 200 = 0.24 is raised to 0.6
    EXPECT_FLOAT_EQ(p.grain_rough, 0.5f);
    EXPECT_EQ(p.grain_seed, 77u);
    // 0.0012 · 4000 = 4.8 lies above the 0.6 minimum, so the grain size now follows the scale.
    EXPECT_FLOAT_EQ(make(d, 4000).grain_sc, 4.8f);

    d.vignette().amount = -40;
    // Roundness is tested at both ends: −100 gives power 8 and aspect mix 0, +100 gives power 2
    // and aspect mix 1.
    d.vignette().roundness = -100;
    p = make(d);
    EXPECT_EQ(p.vig_power, 8.0f);
    EXPECT_EQ(p.vig_aspect_mix, 0.0f);
    EXPECT_FLOAT_EQ(p.vig_amount, -0.4f);
    // With only amount and roundness set, the start is 0.95 · 0.5 + 0.15 = 0.625 and the width 1.1
    // · 0.5 + 0.05 = 0.6.
    EXPECT_FLOAT_EQ(p.vig_start, 0.95f * 0.5f + 0.15f);
    EXPECT_FLOAT_EQ(p.vig_width, 1.1f * 0.5f + 0.05f);
    // Style 0 is a real style, so "no vignette" needs the separate value NO_VIGNETTE and cannot be
    // tested as zero.
    EXPECT_EQ(p.vig_style, 0u);
    d.vignette().roundness = 100;
    d.vignette().style = ds::VignetteStyle::PaintOverlay;
    p = make(d);
    EXPECT_EQ(p.vig_power, 2.0f);
    EXPECT_EQ(p.vig_aspect_mix, 1.0f);
    EXPECT_EQ(p.vig_style, 2u);

    // The effects section off takes grain and vignette with it.
    d.set_section_enabled("effects", false);
    // The sliders still hold their values in d (grain 50, vignette −40, dehaze 40), so the zeros
    // below come from the section switch alone.
    p = make(d);
    EXPECT_EQ(p.grain, 0u);
    EXPECT_EQ(p.vig_style, NO_VIGNETTE);
    EXPECT_EQ(p.tex, 0.0f);
    EXPECT_EQ(p.dehaze, 0.0f);
}

// Covers how the tone and detail sliders are scaled and held to their ranges, and that exposure is
// applied to the airlight as well as to the picture.
TEST(FinishParams, ExposureDetailAndCalibration) {
    ds::DevelopSettings d;
    d.light.exposure = 1.5;
    d.light.highlights = -40;
    d.light.shadows = 30;
    d.detail.sharpen_amount = 75;
    d.detail.sharpen_masking = 20;
    d.detail.sharpen_detail = 150;  // held to 100
    d.curve.refine_saturation = -5;
    d.calibration().shadows_tint = 12;
    d.calibration().red_hue = 30;
    FinishParams p = make(d);
    EXPECT_EQ(p.ev, 1.5f);
    EXPECT_EQ(p.gain, std::exp2(1.5f));
    // The picture is multiplied by 2^1.5 ≈ 2.83, so the airlight that belongs to it becomes about
    // 1.41. air_pre keeps the value from before exposure.
    EXPECT_EQ(p.air, 0.5f * std::exp2(1.5f));
    EXPECT_EQ(p.air_pre, 0.5f);
    EXPECT_FLOAT_EQ(p.hl, -0.4f);
    EXPECT_FLOAT_EQ(p.sh, 0.3f);
    // Sharpening is a share of its own maximum of 150, not of 100: 75 / 150 = 0.5.
    EXPECT_FLOAT_EQ(p.sharpen, 0.5f);
    EXPECT_FLOAT_EQ(p.sharpen_mask, 0.2f);
    EXPECT_FLOAT_EQ(p.sharpen_gain, 2.35f);
    EXPECT_FLOAT_EQ(p.sharpen_lim, 0.8f * 2.2f);
    // A negative refine saturation is held at 0.
    EXPECT_EQ(p.refine_sat, 0.0f);
    ASSERT_TRUE(p.calib);
    EXPECT_FLOAT_EQ(p.shadow_tint, 0.12f);
    // Both traces of calibration have to go with the section: the optional calib and the separate
    // shadow tint.
    d.set_section_enabled("calibration", false);
    p = make(d);
    EXPECT_FALSE(p.calib);
    EXPECT_EQ(p.shadow_tint, 0.0f);
}

TEST(FinishParams, LutFromTheRendersSetWithItsAmount) {
    zorva::pipeline::lut::Lut3d t;
    t.size = 2;
    // An identity table with red changing fastest: bit 0 of i is red, bit 1 green, bit 2 blue.
    // Entry 5 is therefore (1, 0, 1).
    for (int i = 0; i < 8; ++i) t.data.push_back({static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1),
                                                  static_cast<float>(i >> 2)});
    const auto luts = zorva::pipeline::lut::LutSet{}.with("lut:finish-params-test", t);
    ds::DevelopSettings d;
    d.profile.id = "lut:finish-params-test";
    // The amount is a percentage held to 0..200, so 250 becomes 2 and −20 becomes 0.
    for (const auto& [amount, expected] : std::vector<std::pair<double, float>>{{250, 2}, {-20, 0}, {60, 0.6f}}) {
        d.profile.amount = amount;
        const FinishParams p = FinishParams::make(d, plan_for(d), {}, SW, SH, OutputSpace::Srgb, 1000, 0.5f, &luts);
        // The table stays attached even at amount 0; the amount alone expresses that it has no
        // weight.
        ASSERT_TRUE(p.lut);
        EXPECT_FLOAT_EQ(p.lut_amount, expected) << amount;
    }
    // Without a set, or with one that lacks the name, the profile renders as none.
    EXPECT_FALSE(make(d).lut);
    const auto other = luts.without("lut:finish-params-test");
    EXPECT_FALSE(FinishParams::make(d, plan_for(d), {}, SW, SH, OutputSpace::Srgb, 1000, 0.5f, &other).lut);
}

// Reads a table at x in 0..1 by linear interpolation. For 1024 values and x = 0.5, f = 511.5 and
// the result is midway between entries 511 and 512. The index stops at size − 2, so x = 1 reads
// the last entry with weight 1 instead of running past the end. The table needs at least two
// values, because size − 2 is unsigned.
float read(const color::Lut1& t, double x) {
    const double f = x * static_cast<double>(t.values.size() - 1);
    const auto i = std::min(static_cast<std::size_t>(f), t.values.size() - 2);
    return static_cast<float>(t.values[i] + (f - static_cast<double>(i)) * (t.values[i + 1] - t.values[i]));
}

// The curves hold one table each for red, green and blue, in that order, with the master curve
// already folded into them.
TEST(FinishParams, CurveTables) {
    ds::DevelopSettings d;
    d.curve.shadows = -100;
    d.curve.darks = -100;
    d.curve.lights = -100;
    d.curve.highlights = -100;
    FinishParams p = make(d);
    ASSERT_TRUE(p.curves);
    for (const auto& t : *p.curves) {
        ASSERT_EQ(t.values.size(), 1024u);
        // All four regions pulled down fully is a strong case for overlapping dips; the table must
        // still not fall anywhere, or brighter input would come out darker.
        for (std::size_t i = 1; i < t.values.size(); ++i) ASSERT_GE(t.values[i], t.values[i - 1]) << i;
        EXPECT_EQ(t.values.front(), 0.0f);
    }
    // A mild lift matches the formula of its region.
    ds::DevelopSettings lift;
    lift.curve.lights = 40;
    p = make(lift);
    ASSERT_TRUE(p.curves);
    const double x = 600.0 / 1023.0;
    // Worked through: x ≈ 0.5865 gives t ≈ −0.162 and a cosine weight of about 0.937, so s ≈
    // 0.0824 and the entry is lifted by about 0.080 to 0.667. Clamping t to ±1 makes the weight 0
    // outside the region, and the factor x(1 − x) keeps 0 and 1 in place.
    const double t = std::clamp((x - 0.625) / (0.75 * 0.25 + 0.05), -1.0, 1.0);
    const double s = 0.22 * 0.4 * (0.5 + 0.5 * std::cos(std::numbers::pi * t));
    EXPECT_NEAR((*p.curves)[1].values[600], x + 4 * s * x * (1 - x), 1e-6);

    // Only red points: red over master, green and blue the master itself.
    ds::DevelopSettings red = lift;
    red.curve.red = {{0, 0}, {0.5, 0.7}, {1, 1}};
    p = make(red);
    ASSERT_TRUE(p.curves);
    // The table is copied out, because the FinishParams it comes from is a temporary that ends
    // with this statement.
    const auto master = make(lift).curves->at(1);
    EXPECT_EQ(p.curves->at(1), master);
    EXPECT_EQ(p.curves->at(2), master);
    const color::MonotoneCurve rc({{0, 0}, {0.5, 0.7}, {1, 1}});
    for (const std::size_t i : {0u, 200u, 511u, 800u, 1023u})
        EXPECT_NEAR(p.curves->at(0).values[i], rc.eval(master.values[i]), 2e-5) << i;

    // A master point curve alone.
    ds::DevelopSettings points;
    points.curve.master = {{0, 0.1}, {1, 0.9}};
    p = make(points);
    ASSERT_TRUE(p.curves);
    EXPECT_NEAR(read(p.curves->at(0), 0.5), 0.5, 1e-5);
    EXPECT_NEAR(p.curves->at(0).values[0], 0.1, 1e-6);
    // Identity point lists leave the curves off.
    ds::DevelopSettings identity;
    identity.curve.master = {{0, 0}, {1, 1}};
    EXPECT_FALSE(make(identity).curves);
}

TEST(FinishParams, GrainMapAndViewWindow) {
    ds::DevelopSettings d;
    d.crop.geometry.rect = {0.1, 0.2, 0.7, 0.8};
    FinishParams p = make(d);
    // Applies the six numbers as a 2 × 3 affine map stored column by column: x scale and shear
    // first, then y, then the offset. Here the crop is 0.6 wide over 300 pixels, so a[0] = 0.002
    // and x = 300 lands at 0.1 + 0.6 = 0.7.
    const auto at = [](const FinishParams& q, double x, double y) {
        const auto& a = q.grain_aff;
        return std::pair{a[0] * x + a[2] * y + a[4], a[1] * x + a[3] * y + a[5]};
    };
    // Output corners to the crop's corners in normalised source coordinates.
    EXPECT_NEAR(at(p, 0, 0).first, 0.1, 1e-12);
    EXPECT_NEAR(at(p, 0, 0).second, 0.2, 1e-12);
    EXPECT_NEAR(at(p, SW, SH).first, 0.7, 1e-12);
    EXPECT_NEAR(at(p, SW, SH).second, 0.8, 1e-12);
    // A turned photo: the grain is placed on the photo as shown, in its own pixels.
    ds::DevelopSettings turned = d;
    turned.orientation = zorva::geom::Orientation::Rotate90;
    const FinishParams r = make(turned);
    EXPECT_EQ(r.source_w, SH);
    EXPECT_EQ(r.source_h, SW);
    // Flips mirror the output first.
    ds::DevelopSettings flipped = d;
    flipped.crop.flip_h = true;
    flipped.crop.flip_v = true;
    const FinishParams q = make(flipped);
    // With both flips, output point (10.5, 20.5) must hit the photo where the unflipped output has
    // (289.5, 179.5).
    EXPECT_NEAR(at(q, 10.5, 20.5).first, at(p, SW - 10.5, SH - 20.5).first, 1e-12);
    EXPECT_NEAR(at(q, 10.5, 20.5).second, at(p, SW - 10.5, SH - 20.5).second, 1e-12);

    // A window of a larger frame carries its place in it.
    Plan windowed = plan_for(d);
    // The first two numbers are the window's offset, the last two the size of the whole frame.
    // Without a window the same member is 0, 0 and the output size.
    windowed.frame.view = zorva::pipeline::geometry::ViewWindow{40, 30, 900, 600};
    const FinishParams w = FinishParams::make(d, windowed, SourceInfo{}, SW, SH, OutputSpace::Srgb, 1000, 1.0f);
    EXPECT_EQ(w.vig_view, (std::array<float, 4>{40, 30, 900, 600}));
}

// for_display changes the block in place. Starting from Adobe RGB makes the reset visible, since
// its curve code 1 must become 0.
TEST(FinishParams, ForDisplay) {
    FinishParams p = make(ds::DevelopSettings{}, 1000, OutputSpace::AdobeRgb);
    const auto display = zorva::pipeline::output::DisplaySpace::make(color::DISPLAY_P3.to_space(color::REC2020), 5);
    ASSERT_TRUE(display);
    zorva::pipeline::output::Proof proof;
    proof.space = OutputSpace::Srgb;
    proof.dest_warning = true;
    p.proof = proof.params(OutputSpace::AdobeRgb);
    // A proof was set just above, so this call has to remove it; the next call, on the same
    // object, has to put one back.
    p.for_display(*display, std::nullopt);
    EXPECT_EQ(p.out_m, display->from_working);
    EXPECT_EQ(p.out_y, display->luma);
    EXPECT_EQ(p.out_trc, 0u);
    EXPECT_FALSE(p.proof);
    p.for_display(*display, proof);
    ASSERT_TRUE(p.proof);
    EXPECT_TRUE(p.proof->dest_warning);
}

// The 21 terms fall in two groups: 0 to 16 are slider values, 17 to 20 describe the tint. Exposure
// goes in unscaled, hue 50 becomes 0.3, and the other sliders are divided by 100.
TEST(MaskTerms, Table) {
    ds::LocalAdjustments a;
    a.exposure = 0.75;
    a.temp = 10;
    a.tint = -20;
    a.contrast = 30;
    a.highlights = -40;
    a.shadows = 50;
    a.whites = -60;
    a.blacks = 70;
    a.texture = -80;
    a.clarity = 90;
    a.dehaze = -15;
    a.saturation = 25;
    a.hue = 50;
    a.sharpness = 35;
    a.noise = -45;
    a.moire = 55;
    a.defringe = 65;
    a.color_hue = 120;
    a.color_sat = 40;
    a.amount = 30;  // not part of the terms
    const MaskTerms t = mask_terms(a);
    const std::array<float, 17> summed{0.75f, 0.1f,  -0.2f, 0.3f,  -0.4f,  0.5f,  -0.6f, 0.7f, -0.8f,
                                       0.9f,  -0.15f, 0.25f, 0.3f, 0.35f, -0.45f, 0.55f, 0.65f};
    for (std::size_t i = 0; i < summed.size(); ++i) EXPECT_FLOAT_EQ(t[i], summed[i]) << i;
    const float h = zorva::pipeline::colorops::oklch_hue_of_srgb_hue(120);
    // The tint is stored as a presence flag, the cosine and sine of its Oklch hue, and its
    // strength. An angle kept this way has no jump between 360 and 0 degrees.
    EXPECT_EQ(t[17], 1.0f);
    EXPECT_EQ(t[18], std::cos(h));
    EXPECT_EQ(t[19], std::sin(h));
    EXPECT_FLOAT_EQ(t[20], 0.4f);

    // No colour saturation: no tint, whatever the hue.
    for (const double sat : {0.0, -10.0}) {
        a.color_sat = sat;
        const MaskTerms u = mask_terms(a);
        for (std::size_t i = 17; i < 21; ++i) EXPECT_EQ(u[i], 0.0f) << sat << " " << i;
    }
    EXPECT_EQ(mask_terms(ds::LocalAdjustments{}), MaskTerms{});
}

// The table is built once and shared, so both calls must return the same object. Entry i stands
// for i / 4096.
TEST(SrgbLut, OneTableOfTheCurve) {
    const auto& t = srgb_lut();
    EXPECT_EQ(&t, &srgb_lut());
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_FLOAT_EQ(t[4096], 1.0f);
    // Entry 12 is 0.00293 and the last one on the straight part of the curve, which ends near
    // 0.0031308; entry 2048 checks the power part.
    EXPECT_FLOAT_EQ(t[12], static_cast<float>(12.92 * 12 / 4096.0));
    EXPECT_FLOAT_EQ(t[2048], static_cast<float>(1.055 * std::pow(0.5, 1 / 2.4) - 0.055));
}

}  // namespace
