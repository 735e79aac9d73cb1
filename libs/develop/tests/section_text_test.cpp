// The exact text each section writes: the defaults byte for byte and the keys left out.

#include <functional>
#include <string>
#include <nlohmann/json.hpp>

#include "section_test_support.h"

namespace {

using namespace section_test;
using zorva::geom::Point;

// Text of one band with its three values at zero, spliced into the Mixer and ColorGrading
// expectations below. Being a std::string rather than a literal, it also lets + join the raw
// literals on either side of it.
const std::string ZERO_BAND = R"({"hue":0.0,"sat":0.0,"lum":0.0})";

// Each record is built with no arguments and compared as raw text, so a changed default, a renamed
// key or two swapped fields all fail here, even where the JSON would mean the same.
TEST(SectionText, DefaultsWriteExactly) {
    // The record name serves only the failure message. Both texts are std::string because some
    // expectations are joined at run time.
    struct Case {
        const char* record;
        std::string written;
        std::string expected;
    };
    // Floats keep a fraction even when whole, as in 100.0, while the integer seed of Grain is a
    // bare 0. An unset optional such as warp or aspect still writes its key with null, whereas
    // Profile, WhiteBalance and Enhance each have a field that writes no key at its default.
    const Case cases[] = {
        {"Profile", zj::to_text(ds::Profile{}), R"({"id":"bn.color","amount":100.0})"},
        {"WhiteBalance", zj::to_text(ds::WhiteBalance{}), R"({"mode":"asShot","temp":6500.0,"tint":0.0})"},
        {"Light", zj::to_text(ds::Light{}),
         R"({"exposure":0.0,"contrast":0.0,"highlights":0.0,"shadows":0.0,"whites":0.0,"blacks":0.0})"},
        {"Hdr", zj::to_text(ds::Hdr{}),
         R"({"enabled":false,"max_ev":3.0,"sdr_brightness":0.0,"sdr_contrast":0.0,"sdr_highlights":0.0,)"
         R"("sdr_shadows":0.0,"sdr_whites":0.0,"sdr_clarity":0.0})"},
        {"ToneCurve", zj::to_text(ds::ToneCurve{}),
         R"({"highlights":0.0,"lights":0.0,"darks":0.0,"shadows":0.0,"split_shadows":25.0,"split_mid":50.0,)"
         R"("split_highlights":75.0,"master":[],"red":[],"green":[],"blue":[],"refine_saturation":100.0})"},
        {"ColorAdj", zj::to_text(ds::ColorAdj{}), R"({"vibrance":0.0,"saturation":0.0})"},
        {"Mixer", zj::to_text(ds::Mixer{}),
         R"({"red":)" + ZERO_BAND + R"(,"orange":)" + ZERO_BAND + R"(,"yellow":)" + ZERO_BAND + R"(,"green":)" +
             ZERO_BAND + R"(,"aqua":)" + ZERO_BAND + R"(,"blue":)" + ZERO_BAND + R"(,"purple":)" + ZERO_BAND +
             R"(,"magenta":)" + ZERO_BAND + "}"},
        {"BwMix", zj::to_text(ds::BwMix{}),
         R"({"red":0.0,"orange":0.0,"yellow":0.0,"green":0.0,"aqua":0.0,"blue":0.0,"purple":0.0,"magenta":0.0})"},
        {"PointColor", zj::to_text(ds::PointColor{}),
         R"({"lum":0.5,"chroma":0.1,"hue":0.0,"hue_shift":0.0,"sat_shift":0.0,"lum_shift":0.0,"variance":0.0,)"
         R"("range":50.0,"hue_range":50.0,"sat_range":50.0,"lum_range":50.0})"},
        {"ColorGrading", zj::to_text(ds::ColorGrading{}),
         R"({"shadows":)" + ZERO_BAND + R"(,"midtones":)" + ZERO_BAND + R"(,"highlights":)" + ZERO_BAND +
             R"(,"global":)" + ZERO_BAND + R"(,"blending":50.0,"balance":0.0})"},
        {"Calibration", zj::to_text(ds::Calibration{}),
         R"({"shadows_tint":0.0,"red_hue":0.0,"red_sat":0.0,"green_hue":0.0,"green_sat":0.0,"blue_hue":0.0,)"
         R"("blue_sat":0.0})"},
        {"Effects", zj::to_text(ds::Effects{}), R"({"texture":0.0,"clarity":0.0,"dehaze":0.0})"},
        {"Grain", zj::to_text(ds::Grain{}), R"({"amount":0.0,"size":25.0,"roughness":50.0,"seed":0})"},
        {"Vignette", zj::to_text(ds::Vignette{}),
         R"({"amount":0.0,"midpoint":50.0,"roundness":0.0,"feather":50.0,"highlights":0.0,)"
         R"("style":"highlightPriority"})"},
        {"Detail", zj::to_text(ds::Detail{}),
         R"({"sharpen_amount":0.0,"sharpen_radius":1.0,"sharpen_detail":25.0,"sharpen_masking":0.0,)"
         R"("nr_luminance":0.0,"nr_detail":50.0,"nr_contrast":0.0,"nr_color":0.0,"nr_color_detail":50.0,)"
         R"("nr_color_smoothness":50.0})"},
        {"Optics", zj::to_text(ds::Optics{}),
         R"({"remove_ca":false,"lens_profile":false,"profile_distortion":100.0,"profile_vignetting":100.0,)"
         R"("defringe_purple_amount":0.0,"defringe_purple_hue_lo":30.0,"defringe_purple_hue_hi":70.0,)"
         R"("defringe_green_amount":0.0,"defringe_green_hue_lo":40.0,"defringe_green_hue_hi":60.0,)"
         R"("distortion":0.0,"vignetting":0.0,"vignetting_midpoint":50.0,"ca_red":0.0,"ca_blue":0.0})"},
        {"EmbeddedLens", zj::to_text(ds::EmbeddedLens{}), R"({"warp":null,"vignette":null,"stages":[null,null,null]})"},
        {"Geometry", zj::to_text(ds::Geometry{}),
         R"({"upright":"off","guides":[],"upright_transform":null,"vertical":0.0,"horizontal":0.0,"rotate":0.0,)"
         R"("aspect":0.0,"scale":100.0,"offset_x":0.0,"offset_y":0.0,"constrain_crop":false})"},
        {"Crop", zj::to_text(ds::Crop{}),
         R"({"geometry":{"rect":{"x0":0.0,"y0":0.0,"x1":1.0,"y1":1.0},"angle":0.0},"aspect":null,)"
         R"("flip_h":false,"flip_v":false})"},
        {"Spot", zj::to_text(ds::Spot{}),
         R"({"mode":"remove","points":[],"size":0.02,"feather":50.0,"opacity":100.0,"source_offset":null})"},
        {"LensBlur", zj::to_text(ds::LensBlur{}),
         R"({"enabled":false,"amount":0.0,"focal_distance":0.0,"focal_range":0.0})"},
        {"Enhance", zj::to_text(ds::Enhance{}), R"({"denoise":0.0,"raw_details":false,"super_resolution":false})"},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run reports every record whose text
    // changed.
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.record;
}

// Records with some fields set, to show how nested records, lists, present optionals and large
// integers are written.
TEST(SectionText, TypicalValuesWriteExactly) {
    // Only two of the eight bands are touched. The expected text still lists all eight, since a
    // band at zero is written in full and not dropped.
    ds::Mixer mixer;
    mixer.red.sat = -20;
    mixer.orange.hue = 5;
    ds::ToneCurve curve;
    // Each curve point becomes an object with x and y, in list order, and 0.6 comes out as 0.6
    // without extra digits. The three colour curves stay empty and write [].
    curve.master = {{0, 0}, {0.5, 0.6}, {1, 1}};
    // Positional initialisation, so the values follow declaration order: center, rx, ry,
    // pupil_size, darken, pet, catchlight. Reordering the struct's fields would shift them
    // silently or stop this compiling.
    ds::RedEye eye{{0.4, 0.3}, 0.02, 0.015, 50, 50, false, std::nullopt};
    ds::Crop crop;
    // A present ratio is written as a bare pair of integers, [16,9], not as an object and not with
    // fractions.
    crop.aspect = ds::AspectRatio{16, 9};
    ds::Geometry geometry;
    // The outer braces are the list, the next the single guide, the innermost its two points. The
    // guide is written as an array of two points, which gives a doubly nested array.
    geometry.guides = {{{0.5, 0.1}, {0.5, 0.9}}};
    // A default homography is the identity. Setting it makes the optional present, so nine numbers
    // in one flat array replace the null seen in the defaults test.
    geometry.upright_transform = zorva::geom::homography::Homography{};
    // 4294967295 is the largest 32-bit unsigned value. It has to appear digit for digit: a signed
    // 32-bit path would print -1 and a float path would add a fraction.
    ds::Grain grain{20, 40, 60, 4294967295u};
    struct Case {
        std::string written;
        std::string expected;
    };
    // The first row is the counterpart of the default Profile: camera_local_tone has its key here
    // because it is true.
    const Case cases[] = {
        {zj::to_text(ds::Profile{"bn.mono", 50, true}), R"({"id":"bn.mono","amount":50.0,"camera_local_tone":true})"},
        {zj::to_text(mixer),
         R"({"red":{"hue":0.0,"sat":-20.0,"lum":0.0},"orange":{"hue":5.0,"sat":0.0,"lum":0.0},"yellow":)" + ZERO_BAND +
             R"(,"green":)" + ZERO_BAND + R"(,"aqua":)" + ZERO_BAND + R"(,"blue":)" + ZERO_BAND + R"(,"purple":)" +
             ZERO_BAND + R"(,"magenta":)" + ZERO_BAND + "}"},
        {zj::to_text(curve),
         R"({"highlights":0.0,"lights":0.0,"darks":0.0,"shadows":0.0,"split_shadows":25.0,"split_mid":50.0,)"
         R"("split_highlights":75.0,"master":[{"x":0.0,"y":0.0},{"x":0.5,"y":0.6},{"x":1.0,"y":1.0}],"red":[],)"
         R"("green":[],"blue":[],"refine_saturation":100.0})"},
        {zj::to_text(eye),
         R"({"center":{"x":0.4,"y":0.3},"rx":0.02,"ry":0.015,"pupil_size":50.0,"darken":50.0,"pet":false,)"
         R"("catchlight":null})"},
        {zj::to_text(crop),
         R"({"geometry":{"rect":{"x0":0.0,"y0":0.0,"x1":1.0,"y1":1.0},"angle":0.0},"aspect":[16,9],)"
         R"("flip_h":false,"flip_v":false})"},
        {zj::to_text(geometry),
         R"({"upright":"off","guides":[[{"x":0.5,"y":0.1},{"x":0.5,"y":0.9}]],)"
         R"("upright_transform":[1.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0],"vertical":0.0,"horizontal":0.0,)"
         R"("rotate":0.0,"aspect":0.0,"scale":100.0,"offset_x":0.0,"offset_y":0.0,"constrain_crop":false})"},
        {zj::to_text(grain), R"({"amount":20.0,"size":40.0,"roughness":60.0,"seed":4294967295})"},
        {zj::to_text(ds::LensBlur{true, 40, 0, 0}), R"({"enabled":true,"amount":40.0,"focal_distance":0.0,"focal_range":0.0})"},
    };
    // There is no label per row; on a failure the two printed texts identify the record.
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

// Keys left out, and how each writer agrees on it.
TEST(SectionText, LeaveOutRules) {
    // Each row pairs the two output forms of a record with the text expected from each. The forms
    // need separate expectations because their key order differs.
    struct Case {
        const char* what;
        // std::function gives one type to the differing lambdas of the rows, so they fit in one
        // array.
        std::function<std::string()> compact;
        // The value form is an nlohmann::json, whose objects keep their keys sorted by name
        // instead of in declaration order.
        std::function<nlohmann::json()> value;
        std::string expected_compact;
        std::string expected_value_text;
    };
    // With scale set to kelvin the compact text ends in "scale", while the value form puts it
    // between "mode" and "temp". Leaving a key out and writing null are distinct rules: denoise_on
    // disappears when unset but is written when it is false, and source_offset is written as null
    // when unset.
    const Case cases[] = {
        {"wb scale legacy is left out", [] { return zj::to_text(ds::WhiteBalance{ds::WbMode::Daylight, 5500, 10}); },
         [] { return zj::to_value(ds::WhiteBalance{ds::WbMode::Daylight, 5500, 10}); },
         R"({"mode":"daylight","temp":5500.0,"tint":10.0})", R"({"mode":"daylight","temp":5500.0,"tint":10.0})"},
        {"wb scale kelvin is written last; the value form sorts it",
         [] { return zj::to_text(ds::WhiteBalance{ds::WbMode::Custom, 4000, 5, ds::WbScale::Kelvin}); },
         [] { return zj::to_value(ds::WhiteBalance{ds::WbMode::Custom, 4000, 5, ds::WbScale::Kelvin}); },
         R"({"mode":"custom","temp":4000.0,"tint":5.0,"scale":"kelvin"})",
         R"({"mode":"custom","scale":"kelvin","temp":4000.0,"tint":5.0})"},
        {"camera_local_tone false is left out", [] { return zj::to_text(ds::Profile{"bn.mono", 50, false}); },
         [] { return zj::to_value(ds::Profile{"bn.mono", 50, false}); }, R"({"id":"bn.mono","amount":50.0})",
         R"({"amount":50.0,"id":"bn.mono"})"},
        {"denoise_on unset is left out", [] { return zj::to_text(ds::Enhance{30, std::nullopt, true, false}); },
         [] { return zj::to_value(ds::Enhance{30, std::nullopt, true, false}); },
         R"({"denoise":30.0,"raw_details":true,"super_resolution":false})",
         R"({"denoise":30.0,"raw_details":true,"super_resolution":false})"},
        {"denoise_on false is written", [] { return zj::to_text(ds::Enhance{0, false, false, false}); },
         [] { return zj::to_value(ds::Enhance{0, false, false, false}); },
         R"({"denoise":0.0,"denoise_on":false,"raw_details":false,"super_resolution":false})",
         R"({"denoise":0.0,"denoise_on":false,"raw_details":false,"super_resolution":false})"},
        {"absent source_offset is null", [] { return zj::to_text(ds::Spot{}); }, [] { return zj::to_value(ds::Spot{}); },
         R"({"mode":"remove","points":[],"size":0.02,"feather":50.0,"opacity":100.0,"source_offset":null})",
         R"({"feather":50.0,"mode":"remove","opacity":100.0,"points":[],"size":0.02,"source_offset":null})"},
        {"absent catchlight is null",
         [] { return zj::to_text(ds::RedEye{{0.4, 0.3}, 0.02, 0.015, 50, 50, true, Point{-0.35, -0.35}}); },
         [] { return zj::to_value(ds::RedEye{{0.4, 0.3}, 0.02, 0.015, 50, 50, true, std::nullopt}); },
         R"({"center":{"x":0.4,"y":0.3},"rx":0.02,"ry":0.015,"pupil_size":50.0,"darken":50.0,"pet":true,)"
         R"("catchlight":{"x":-0.35,"y":-0.35}})",
         R"({"catchlight":null,"center":{"x":0.4,"y":0.3},"darken":50.0,"pet":true,"pupil_size":50.0,"rx":0.02,)"
         R"("ry":0.015})"},
        {"lens with only a vignette",
         [] {
             // Starts from the default lens and sets one member, so warp and the three stages stay
             // unset and must still show up as null.
             ds::EmbeddedLens lens;
             // The integer arguments are converted to floats, hence 0.0 and 1.0 in the expected
             // text.
             lens.vignette = ds::EmbeddedVignette{{0.1, 0, 0, 0, 0}, {0.5, 0.5}, 1};
             return zj::to_text(lens);
         },
         [] {
             // Built again because the lambdas capture nothing; this lens must stay equal to the
             // one above for the two expected texts to describe the same record.
             ds::EmbeddedLens lens;
             lens.vignette = ds::EmbeddedVignette{{0.1, 0, 0, 0, 0}, {0.5, 0.5}, 1};
             return zj::to_value(lens);
         },
         R"({"warp":null,"vignette":{"k":[0.1,0.0,0.0,0.0,0.0],"center":{"x":0.5,"y":0.5},"radius":1.0},)"
         R"("stages":[null,null,null]})",
         R"({"stages":[null,null,null],"vignette":{"center":{"x":0.5,"y":0.5},"k":[0.1,0.0,0.0,0.0,0.0],)"
         R"("radius":1.0},"warp":null})"},
    };
    for (const auto& c : cases) {
        const std::string compact = c.compact();
        EXPECT_EQ(compact, c.expected_compact) << c.what;
        // The value is turned back into text before comparing. Comparing two JSON values would
        // ignore key order and would not show whether 30 was written as 30.0.
        EXPECT_EQ(zj::value_text(c.value()), c.expected_value_text) << c.what;
    }
}

// JSON has no literal for NaN or infinity, so the writer puts null in their place and keeps the
// key.
TEST(SectionText, NonFiniteFloatsWriteNull) {
    ds::Light light;
    // The first and last fields are made non-finite and the four between stay at zero, which shows
    // that the replacement is made per field.
    light.exposure = std::numeric_limits<double>::quiet_NaN();
    light.blacks = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(zj::to_text(light),
              R"({"exposure":null,"contrast":0.0,"highlights":0.0,"shadows":0.0,"whites":0.0,"blacks":null})");
    // Null never reads back into a float: a stored NaN fails the read instead of changing value.
    EXPECT_FALSE(zj::from_text<ds::Light>(zj::to_text(light)));
}

}  // namespace
