/*
 * Fixes the in-memory behaviour of DevelopSettings: its default values, the raw-file variant,
 * equality, copying and the mapping from process number to generation. The default document is
 * checked field by field and then as a whole against a literal text. Since that text is compared
 * byte for byte, adding a member, changing a default or altering number formatting makes the first
 * test fail. Each test builds its own documents, so they can run in any order.
 */
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_samples.h"
#include "special_values.h"
#include "zorva/develop/document.h"
#include "zorva/json/write.h"

namespace zj = zorva::json;
using namespace zorva::develop::settings;
using document_test::busy_document;

namespace {

// The default document's compact text, byte for byte: every cache key starts from it.
const std::string DEFAULT_TEXT =
R"({"version":1,"process":2,"profile":{"id":"bn.color","amount":100.0},"treatment":"color","wb":{"mode")"
    R"(:"asShot","temp":6500.0,"tint":0.0},"light":{"exposure":0.0,"contrast":0.0,"highlights":0.0,"shadows)"
    R"(":0.0,"whites":0.0,"blacks":0.0},"curve":{"highlights":0.0,"lights":0.0,"darks":0.0,"shadows":0.0,"s)"
    R"(plit_shadows":25.0,"split_mid":50.0,"split_highlights":75.0,"master":[],"red":[],"green":[],"blue":[)"
    R"(],"refine_saturation":100.0},"color":{"vibrance":0.0,"saturation":0.0},"mixer":{"red":{"hue":0.0,"sa)"
    R"(t":0.0,"lum":0.0},"orange":{"hue":0.0,"sat":0.0,"lum":0.0},"yellow":{"hue":0.0,"sat":0.0,"lum":0.0},)"
    R"("green":{"hue":0.0,"sat":0.0,"lum":0.0},"aqua":{"hue":0.0,"sat":0.0,"lum":0.0},"blue":{"hue":0.0,"sa)"
    R"(t":0.0,"lum":0.0},"purple":{"hue":0.0,"sat":0.0,"lum":0.0},"magenta":{"hue":0.0,"sat":0.0,"lum":0.0})"
    R"(},"point_colors":[],"bw_mix":{"red":0.0,"orange":0.0,"yellow":0.0,"green":0.0,"aqua":0.0,"blue":0.0,)"
    R"("purple":0.0,"magenta":0.0},"grading":{"shadows":{"hue":0.0,"sat":0.0,"lum":0.0},"midtones":{"hue":0)"
    R"(.0,"sat":0.0,"lum":0.0},"highlights":{"hue":0.0,"sat":0.0,"lum":0.0},"global":{"hue":0.0,"sat":0.0,")"
    R"(lum":0.0},"blending":50.0,"balance":0.0},"effects":{"texture":0.0,"clarity":0.0,"dehaze":0.0},"vigne)"
    R"(tte":{"amount":0.0,"midpoint":50.0,"roundness":0.0,"feather":50.0,"highlights":0.0,"style":"highligh)"
    R"(tPriority"},"grain":{"amount":0.0,"size":25.0,"roughness":50.0,"seed":0},"detail":{"sharpen_amount":)"
    R"(0.0,"sharpen_radius":1.0,"sharpen_detail":25.0,"sharpen_masking":0.0,"nr_luminance":0.0,"nr_detail":)"
    R"(50.0,"nr_contrast":0.0,"nr_color":0.0,"nr_color_detail":50.0,"nr_color_smoothness":50.0},"optics":{")"
    R"(remove_ca":false,"lens_profile":false,"profile_distortion":100.0,"profile_vignetting":100.0,"defring)"
    R"(e_purple_amount":0.0,"defringe_purple_hue_lo":30.0,"defringe_purple_hue_hi":70.0,"defringe_green_amo)"
    R"(unt":0.0,"defringe_green_hue_lo":40.0,"defringe_green_hue_hi":60.0,"distortion":0.0,"vignetting":0.0)"
    R"(,"vignetting_midpoint":50.0,"ca_red":0.0,"ca_blue":0.0},"geometry":{"upright":"off","guides":[],"upr)"
    R"(ight_transform":null,"vertical":0.0,"horizontal":0.0,"rotate":0.0,"aspect":0.0,"scale":100.0,"offset)"
    R"(_x":0.0,"offset_y":0.0,"constrain_crop":false},"crop":{"geometry":{"rect":{"x0":0.0,"y0":0.0,"x1":1.)"
    R"(0,"y1":1.0},"angle":0.0},"aspect":null,"flip_h":false,"flip_v":false},"orientation":"Normal","masks")"
    R"(:[],"spots":[],"red_eye":[],"lens_blur":{"enabled":false,"amount":0.0,"focal_distance":0.0,"focal_ra)"
    R"(nge":0.0},"enhance":{"denoise":0.0,"raw_details":false,"super_resolution":false},"calibration":{"sha)"
    R"(dows_tint":0.0,"red_hue":0.0,"red_sat":0.0,"green_hue":0.0,"green_sat":0.0,"blue_hue":0.0,"blue_sat")"
    R"(:0.0},"disabled_sections":[]})";

}  // namespace

// Most of these values also appear in the literal text. The checks on the white balance scale, hdr
// and denoise_on matter separately, because none of the three shows up in that text at its
// default.
TEST(DevelopDocument, DefaultDocumentValues) {
    const DevelopSettings d = DevelopSettings::defaults();
    EXPECT_EQ(d.version, 1u);
    EXPECT_EQ(d.process.number, 2u);
    EXPECT_EQ(d.profile.id, "bn.color");
    EXPECT_EQ(d.profile.amount, 100.0);
    EXPECT_EQ(d.wb.mode, WbMode::AsShot);
    EXPECT_EQ(d.wb.temp, 6500.0);
    EXPECT_EQ(d.wb.scale, WbScale::Legacy);
    EXPECT_TRUE(d.hdr().is_default());
    EXPECT_EQ(d.curve.split_highlights, 75.0);
    EXPECT_EQ(d.grading().blending, 50.0);
    EXPECT_EQ(d.detail.sharpen_radius, 1.0);
    EXPECT_EQ(d.optics().defringe_green_hue_hi, 60.0);
    EXPECT_EQ(d.geometry().scale, 100.0);
    EXPECT_EQ(d.crop.geometry.rect.x1, 1.0);
    EXPECT_FALSE(d.crop.aspect);
    // This checks that the field is unset, not that it holds false: the equality test below sets
    // it to false and expects a document that differs from the default.
    EXPECT_FALSE(d.enhance().denoise_on);
    EXPECT_EQ(d.orientation, zorva::geom::Orientation::Normal);
    // Catches any default not listed above, as well as a change in key order or in the way numbers
    // are written.
    EXPECT_EQ(zj::to_text(d), DEFAULT_TEXT);
}

// Besides the two arguments, which replace temp 6500 and tint 0, just the sharpening amount and
// colour noise reduction move, from 0 to 40 and 25. Comparing against a complete expected document
// proves that nothing else changed; the mode stays AsShot although a temperature was supplied.
TEST(DevelopDocument, ForRawChangesFourValues) {
    DevelopSettings expected;
    expected.wb.temp = 5000.0;
    expected.wb.tint = 10.0;
    expected.detail.sharpen_amount = 40.0;
    expected.detail.nr_color = 25.0;
    const DevelopSettings raw = DevelopSettings::for_raw(5000.0, 10.0);
    EXPECT_EQ(raw, expected);
    EXPECT_EQ(raw.wb.mode, WbMode::AsShot);
    EXPECT_EQ(raw.treatment, Treatment::Color);
    // Stored without checks.
    EXPECT_EQ(DevelopSettings::for_raw(-3.0, 1e9).wb.temp, -3.0);
}

TEST(DevelopDocument, EqualityComparesEveryMember) {
    using Change = std::function<void(DevelopSettings&)>;
    // One small edit for each top-level member, in member order. A new member needs an entry here
    // and a higher count below; otherwise an equality operator that ignores it would go unnoticed.
    // Each entry touches a single field, so it shows that the member takes part in the comparison,
    // not that all its nested fields do.
    const std::vector<Change> changes = {
        [](auto& d) { d.version = 2; },
        [](auto& d) { d.process.number = 1; },
        [](auto& d) { d.profile.id = "bn.mono"; },
        [](auto& d) { d.treatment = Treatment::Bw; },
        [](auto& d) { d.wb.scale = WbScale::Kelvin; },
        [](auto& d) { d.light.blacks = 1; },
        [](auto& d) { d.hdr().sdr_clarity = 1; },
        [](auto& d) { d.curve.red.push_back({0, 0}); },
        [](auto& d) { d.color.vibrance = 1; },
        [](auto& d) { d.mixer().magenta.lum = 1; },
        [](auto& d) { d.point_colors().emplace_back(); },
        [](auto& d) { d.bw_mix().aqua = 1; },
        [](auto& d) { d.grading().balance = 1; },
        [](auto& d) { d.effects.dehaze = 1; },
        [](auto& d) { d.vignette().style = VignetteStyle::PaintOverlay; },
        [](auto& d) { d.grain().seed = 1; },
        [](auto& d) { d.detail.nr_color_smoothness = 1; },
        [](auto& d) { d.optics().lens_profile = true; },
        [](auto& d) { d.geometry().constrain_crop = true; },
        [](auto& d) { d.crop.flip_v = true; },
        [](auto& d) { d.orientation = zorva::geom::Orientation::FlipH; },
        [](auto& d) { d.masks.emplace_back(); },
        [](auto& d) { d.spots.emplace_back(); },
        [](auto& d) { d.red_eye().emplace_back(); },
        [](auto& d) { d.lens_blur().focal_range = 1; },
        [](auto& d) { d.enhance().denoise_on = false; },
        [](auto& d) { d.calibration().blue_sat = 1; },
        [](auto& d) { d.disabled_sections().push_back("light"); },
    };
    ASSERT_EQ(changes.size(), 28u);
    // Without this check, an equality operator that always answered false would pass the whole
    // loop.
    EXPECT_EQ(DevelopSettings::defaults(), DevelopSettings::defaults());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A fresh document for each change, so that an earlier edit cannot hide a member the
        // comparison skips.
        DevelopSettings d;
        changes[i](d);
        // The number in the message is the one-based position in the list above: member 7, for
        // example, is hdr.
        EXPECT_NE(d, DevelopSettings{}) << "member " << i + 1;
    }
}

// Doubles follow the usual floating-point rules rather than a comparison of bits. A document with
// a NaN is therefore unequal to its exact copy, and equality alone cannot tell that such a
// document is unchanged. Negative zero, in turn, equals the default 0.0 although its bits differ.
TEST(DevelopDocument, NumbersCompareByValue) {
    DevelopSettings nan;
    nan.light.exposure = NaN;
    const DevelopSettings copy = nan;
    EXPECT_NE(nan, copy);
    DevelopSettings negative_zero;
    negative_zero.light.exposure = -0.0;
    EXPECT_EQ(negative_zero, DevelopSettings{});
}

TEST(DevelopDocument, CopiesShareNothing) {
    // The sample must have a non-empty mask list and master curve: two empty vectors may both
    // return a null data pointer, and the pointer checks would then fail for no good reason.
    const DevelopSettings source = busy_document();
    DevelopSettings copy = source;
    EXPECT_EQ(copy, source);
    EXPECT_NE(copy.masks.data(), source.masks.data());
    EXPECT_NE(copy.curve.master.data(), source.curve.master.data());
    // Edits reach two lists deep, a component inside a mask and a point inside a spot, so a copy
    // that duplicated just the outer lists would show up as a change in the source.
    copy.masks[0].components[0].name = "other";
    copy.spots[0].points[0].x = 0.9;
    EXPECT_EQ(source.masks[0].components[0].name, "ring");
    EXPECT_EQ(source.spots[0].points[0].x, 0.3);
}

TEST(DevelopDocument, ProcessGeneration) {
    struct Case {
        std::uint32_t number;
        Process expected;
    };
    // The boundary lies between 1 and 2: numbers 0 and 1 select First, 2 and 3 select Current. A
    // number above the default 2 is thus treated as the current generation, not as an error.
    for (auto c : {Case{0, Process::First}, Case{1, Process::First}, Case{2, Process::Current},
                   Case{3, Process::Current}}) {
        EXPECT_EQ(ProcessVersion{c.number}.process(), c.expected) << c.number;
    }
}
