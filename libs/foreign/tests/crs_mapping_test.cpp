// Camera Raw's global settings onto develop keys: the reading rules, older process versions,
// curves, style and upright numbers, crop, and white balance against every target.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crs_samples.h"
#include "zorva/foreign/crs.h"
#include "zorva/json/value_dump.h"

namespace crs_mapping {
namespace {

namespace crs = zorva::foreign::crs;
using crs::Target;
using crs_samples::props;
using crs_samples::PropertyMap;
using nlohmann::json;

// White balance is tested against each of these four targets; the other mapping tests use UNBOUND.
constexpr Target UNBOUND{Target::Kind::Unbound};
constexpr Target RENDERED{Target::Kind::Rendered};
constexpr Target KELVIN{Target::Kind::RawKelvin};
constexpr Target RELATIVE{Target::Kind::RawRelative};

double kelvin_of_shift(double s) { return 1000000.0 / (157.53846153846152 - 0.8 * s); }

TEST(CrsDecimal, WholeTextOnlyAndRangeEnds) {
    struct Row {
        const char* text;
        std::optional<double> want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The text must be a number from its first character to its last, so blanks, a leading plus,
    // hex and a decimal comma give nothing. Out of range is still a value: too large becomes
    // infinity and too small becomes zero. The range depends on digits and exponent together: the
    // thirty digits before e300 make about 1.2e329, past the largest double, and 1e-310 would
    // still be a subnormal without the zeros in front of its digit.
    const std::vector<Row> rows{
        {"0.5", 0.5},   {"5.", 5.0},      {".5", 0.5},    {"-2e3", -2000.0}, {"1E-2", 0.01},
        {"+1", {}},     {" 1", {}},       {"1 ", {}},     {"", {}},          {"-", {}},
        {".", {}},      {"1e", {}},       {"0x10", {}},   {"1,5", {}},       {"1e400", inf},
        {"-1e400", -inf}, {"1e-400", 0.0}, {"inf", inf},  {"-Infinity", -inf},
        {"123456789012345678901234567890e300", inf},      {"0.0000000000000000000001e-310", 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(crs::decimal(row.text), row.want);
    }
    // Underflow keeps the sign. Negative zero equals zero under ==, so the table above could not
    // tell them apart and signbit has to.
    const auto tiny_negative = crs::decimal("-1e-400");
    ASSERT_TRUE(tiny_negative);
    EXPECT_TRUE(*tiny_negative == 0 && std::signbit(*tiny_negative));
    // NaN is unequal even to itself, so it cannot be a row of the table.
    const auto nan = crs::decimal("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(CrsRead, NumbersFlagsAndWrites) {
    struct Row {
        const char* text;
        std::optional<double> want;
    };
    // num is wider than decimal in its form and narrower in its result. It takes one leading plus,
    // outer blanks and a single fraction with blanks round the slash, so " -1 / 4 " gives -0.25.
    // It gives nothing for infinity, NaN, overflow or a zero divisor, and "inf/2" shows that a
    // part of a fraction must be finite too.
    const std::vector<Row> numbers{
        {"+0.50", 0.5}, {"1/3", 1.0 / 3}, {" -1 / 4 ", -0.25}, {"2/0", {}}, {"abc", {}},   {"inf", {}},
        {"NaN", {}},    {"", {}},         {"   ", {}},         {"+ 1", {}}, {"1/3/3", {}}, {"1e400", {}},
        {"inf/2", {}},  {"++1", {}},      {"-0.75", -0.75},
    };
    for (const Row& row : numbers) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(crs::num(props({{"crs:X", row.text}}), "crs:X"), row.want);
    }
    // A property that is missing and one with an empty list of values both read as nothing.
    EXPECT_EQ(crs::num(PropertyMap{}, "crs:X"), std::nullopt);
    EXPECT_EQ(crs::num(PropertyMap{{"crs:X", {}}}, "crs:X"), std::nullopt);
    // Only the first value counts.
    EXPECT_EQ(crs::num(PropertyMap{{"crs:X", {"2", "3"}}}, "crs:X"), 2.0);

    struct Flag {
        const char* text;
        std::optional<bool> want;
    };
    // After trimming, "1" and "true" in any letter case are true, and other text is false, even
    // "yes" and "t". Empty text is neither, which matters to callers that write a key for false
    // but none for an absent value.
    const std::vector<Flag> flags{{"1", true}, {"TRUE", true}, {"tRuE", true}, {"True", true}, {"False", false},
                                  {"yes", false}, {"0", false}, {"t", false}, {"", {}}, {" 1 ", true}, {"truee", false}};
    for (const Flag& row : flags) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(crs::boolean(props({{"crs:X", row.text}}), "crs:X"), row.want);
    }

    json doc = {{"a", 1}, {"b", {{"c", 2}}}};
    crs::put(doc, "a.x", 5);  // "a" holds a number: dropped
    // The dotted path creates the objects it lacks, here d inside b, while the next call replaces
    // the 2 already at b.c with 4. An array is stored as a value like any other.
    crs::put(doc, "b.d.e", 3);
    crs::put(doc, "b.c", 4);
    crs::put(doc, "f", json::array());
    EXPECT_EQ(doc, zorva::json::parse_text(R"({"a": 1, "b": {"c": 4, "d": {"e": 3}}, "f": []})"));
}

// One source and the whole document it should map to. want is borrowed, so its text must live
// until expect_maps returns.
struct MapRow {
    const char* name;
    PropertyMap props;
    const char* want;
};

// Compares whole documents, so a key too many fails as surely as a missing one. Both sides are
// parsed JSON: spacing and key order do not matter, and nlohmann compares an integer with a float
// by value, so -12 matches -12.0.
void expect_maps(const std::vector<MapRow>& rows, Target target) {
    for (const MapRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(crs::to_partial(row.props, target), zorva::json::parse_text(row.want));
    }
}

TEST(CrsMapping, SettingsBySection) {
    // Numbers pass through unscaled and unclamped, as the 9 and -250 show. A setting that cannot
    // be read leaves no key and no empty section behind. Switches differ in what off means:
    // HDREditMode, ConvertToGrayscale and AutoLateralCA write their off state, but
    // LensProfileEnable writes something just when it is on. Split toning and colour grading names
    // both end up under grading, so {"shadows": {"hue": 200}} and {"midtones": {"lum": -4}} sit
    // side by side.
    expect_maps(
        {
            {"empty", {}, "{}"},
            {"tone_2012",
             props({{"crs:Exposure2012", "+0.50"}, {"crs:Contrast2012", "-12"}, {"crs:Highlights2012", "-40"},
                    {"crs:Shadows2012", "30"}, {"crs:Whites2012", "5"}, {"crs:Blacks2012", "-3"}}),
             R"({"light": {"exposure": 0.5, "contrast": -12, "highlights": -40, "shadows": 30, "whites": 5,
                           "blacks": -3}})"},
            {"no_scaling_or_clamping", props({{"crs:Exposure2012", "9"}, {"crs:Saturation", "-250"}}),
             R"({"light": {"exposure": 9}, "color": {"saturation": -250}})"},
            {"unreadable_is_nothing", props({{"crs:Exposure2012", "abc"}, {"crs:Contrast2012", "2/0"}}), "{}"},
            {"hdr_false", props({{"crs:HDREditMode", "False"}}), R"({"hdr": {"enabled": false}})"},
            {"hdr_yes", props({{"crs:HDREditMode", "yes"}}), R"({"hdr": {"enabled": false}})"},
            {"hdr_one", props({{"crs:HDREditMode", "1"}}), R"({"hdr": {"enabled": true}})"},
            {"hdr_caps", props({{"crs:HDREditMode", "TRUE"}}), R"({"hdr": {"enabled": true}})"},
            {"presence",
             props({{"crs:Texture", "10"}, {"crs:Clarity2012", "20"}, {"crs:Dehaze", "5"}, {"crs:Vibrance", "15"},
                    {"crs:Saturation", "-5"}}),
             R"({"effects": {"texture": 10, "clarity": 20, "dehaze": 5},
                 "color": {"vibrance": 15, "saturation": -5}})"},
            {"grayscale", props({{"crs:ConvertToGrayscale", "True"}}), R"({"treatment": "bw"})"},
            {"colour", props({{"crs:ConvertToGrayscale", "False"}}), R"({"treatment": "color"})"},
            {"mixer",
             props({{"crs:HueAdjustmentRed", "5"}, {"crs:SaturationAdjustmentAqua", "-10"},
                    {"crs:LuminanceAdjustmentMagenta", "7"}, {"crs:GrayMixerBlue", "-20"}}),
             R"({"mixer": {"red": {"hue": 5}, "aqua": {"sat": -10}, "magenta": {"lum": 7}},
                 "bw_mix": {"blue": -20}})"},
            {"parametric",
             props({{"crs:ParametricShadows", "-5"}, {"crs:ParametricHighlightSplit", "75"},
                    {"crs:CurveRefineSaturation", "100"}}),
             R"({"curve": {"shadows": -5, "split_highlights": 75, "refine_saturation": 100}})"},
            {"grading",
             props({{"crs:SplitToningShadowHue", "200"}, {"crs:ColorGradeMidtoneLum", "-4"},
                    {"crs:ColorGradeBlending", "50"}, {"crs:SplitToningBalance", "10"}}),
             R"({"grading": {"shadows": {"hue": 200}, "midtones": {"lum": -4}, "blending": 50, "balance": 10}})"},
            {"detail", props({{"crs:Sharpness", "40"}, {"crs:ColorNoiseReductionSmoothness", "50"}}),
             R"({"detail": {"sharpen_amount": 40, "nr_color_smoothness": 50}})"},
            {"grain", props({{"crs:GrainAmount", "25"}, {"crs:GrainFrequency", "50"}}),
             R"({"grain": {"amount": 25, "roughness": 50}})"},
            {"lens_profile_on", props({{"crs:LensProfileEnable", "1"}, {"crs:AutoLateralCA", "0"}}),
             R"({"optics": {"lens_profile": true, "remove_ca": false}})"},
            {"lens_profile_off_writes_nothing", props({{"crs:LensProfileEnable", "0"}}), "{}"},
            {"optics", props({{"crs:LensManualDistortionAmount", "-3"}, {"crs:DefringeGreenHueHi", "60"}}),
             R"({"optics": {"distortion": -3, "defringe_green_hue_hi": 60}})"},
            {"calibration", props({{"crs:ShadowTint", "4"}, {"crs:BlueSaturation", "-8"}}),
             R"({"calibration": {"shadows_tint": 4, "blue_sat": -8}})"},
            {"transform", props({{"crs:PerspectiveVertical", "-10"}, {"crs:PerspectiveY", "3"}}),
             R"({"geometry": {"vertical": -10, "offset_y": 3}})"},
        },
        UNBOUND);
}

TEST(CrsMapping, OlderProcessVersions) {
    // In a source that counts as new the older tone names are ignored, not used as a fallback:
    // Exposure 1.5 beside any 2012 name gives {}. In an older one, Contrast 25, Shadows 5 and
    // Brightness 50 are the neutral points and map to 0. The names shift meaning as well: Shadows
    // sets blacks, Brightness sets whites, FillLight sets shadows, and HighlightRecovery sets
    // highlights with its sign turned. Results are held to 100 either way, so a recovery of 150
    // becomes -100.
    expect_maps(
        {
            {"older_exposure", props({{"crs:Exposure", "1.5"}}), R"({"light": {"exposure": 1.5}})"},
            {"newer_wins", props({{"crs:Exposure", "1.5"}, {"crs:Exposure2012", "0.7"}}),
             R"({"light": {"exposure": 0.7}})"},
            // Any name ending in 2012 makes the whole source new, even one that maps nowhere.
            {"new_style_by_any_name", props({{"crs:Exposure", "1.5"}, {"crs:ToneCurveName2012", "Linear"}}), "{}"},
            {"new_style_by_structure_path",
             props({{"crs:Contrast", "50"}, {"crs:MaskGroupBasedCorrections/crs:LocalExposure2012", "1"}}), "{}"},
            {"new_style_by_other_prefix", props({{"crs:Contrast", "50"}, {"xmp:Thing2012", "1"}}), "{}"},
            {"contrast", props({{"crs:Contrast", "25"}}), R"({"light": {"contrast": 0}})"},
            {"shadows", props({{"crs:Shadows", "5"}}), R"({"light": {"blacks": 0}})"},
            {"brightness", props({{"crs:Brightness", "50"}}), R"({"light": {"whites": 0}})"},
            {"recovery_clamped", props({{"crs:HighlightRecovery", "150"}}), R"({"light": {"highlights": -100}})"},
            {"fill_light", props({{"crs:FillLight", "30"}}), R"({"light": {"shadows": 30}})"},
            {"shadows_clamped", props({{"crs:Shadows", "100"}}), R"({"light": {"blacks": -100}})"},
            {"older_clarity", props({{"crs:Clarity", "150"}}), R"({"effects": {"clarity": 100}})"},
            {"newer_clarity", props({{"crs:Clarity", "10"}, {"crs:Clarity2012", "20"}}),
             R"({"effects": {"clarity": 20}})"},
        },
        UNBOUND);
}

TEST(CrsMapping, Curves) {
    // The same straight line means two things. Under the newer name it is written as an empty
    // list, which states that there is no bend; under the older name it writes nothing.
    const PropertyMap straight{{"crs:ToneCurvePV2012", {"0, 0", "255, 255"}}};
    const PropertyMap older_straight{{"crs:ToneCurve", {"0, 0", "255, 255"}}};
    const PropertyMap bent{{"crs:ToneCurvePV2012", {"0, 0", "64, 50", "255, 255"}}};
    // Coordinates are divided by 255 and held to 0 and 1, so the 300 here ends up as x = 1.
    const PropertyMap older_bent{{"crs:ToneCurve", {"0, 10", "300, 255"}}};
    // The older curve is bent and the newer one straight, so the expected empty list proves that
    // the newer replaces the older even when it has no bend.
    PropertyMap both = older_bent;
    both["crs:ToneCurvePV2012"] = {"0,0", "255,255"};
    // One point that cannot be read drops the whole curve; keeping the other two would turn it
    // into a straight line.
    const PropertyMap comma_missing{{"crs:ToneCurvePV2012", {"0, 0", "128 128", "255, 255"}}};
    const PropertyMap one_point{{"crs:ToneCurvePV2012", {"0, 0"}}};
    // Two points are not enough to count as straight: the end at 250 is off the diagonal, so both
    // points are kept.
    const PropertyMap straight_two_off{{"crs:ToneCurvePV2012", {"0, 0", "255, 250"}}};
    const PropertyMap channels{{"crs:ToneCurvePV2012Red", {"0, 0", "255, 255"}},
                               {"crs:ToneCurvePV2012Green", {"0, 0", "128, 140", "255, 255"}},
                               {"crs:ToneCurvePV2012Blue", {"0, 0", "255, 255"}}};
    PropertyMap two_channels = channels;
    // With blue gone, the bent green curve is lost too: the three channels are written together or
    // not at all. When they are complete, the straight ones are empty lists.
    two_channels.erase("crs:ToneCurvePV2012Blue");
    // The expected fractions are printed from the same divisions rather than typed, because the
    // comparison is exact. It relies on dump_text and parse_text giving the same double back.
    const std::string p64 = zorva::json::dump_text(json(64.0 / 255)), p50 = zorva::json::dump_text(json(50.0 / 255)), p10 = zorva::json::dump_text(json(10.0 / 255)),
                      p250 = zorva::json::dump_text(json(250.0 / 255)), p128 = zorva::json::dump_text(json(128.0 / 255)),
                      p140 = zorva::json::dump_text(json(140.0 / 255));
    const std::string bent_want = R"({"curve": {"master": [{"x": 0, "y": 0}, {"x": )" + p64 + R"(, "y": )" + p50 +
                                  R"(}, {"x": 1, "y": 1}]}})";
    // The strings joined inside this call are temporaries. They last until the full expression
    // ends, which is after expect_maps has returned, so their c_str() pointers stay valid while
    // the rows are read.
    expect_maps(
        {
            {"straight_newer_is_empty", straight, R"({"curve": {"master": []}})"},
            {"straight_older_is_nothing", older_straight, "{}"},
            {"bent", bent, bent_want.c_str()},
            {"older_bent_clamped", older_bent,
             (R"({"curve": {"master": [{"x": 0, "y": )" + p10 + R"(}, {"x": 1, "y": 1}]}})").c_str()},
            {"newer_replaces_older", both, R"({"curve": {"master": []}})"},
            {"point_without_comma", comma_missing, "{}"},
            {"one_point", one_point, "{}"},
            {"two_points_off_the_diagonal", straight_two_off,
             (R"({"curve": {"master": [{"x": 0, "y": 0}, {"x": 1, "y": )" + p250 + "}]}}").c_str()},
            {"channels", channels,
             (R"({"curve": {"red": [], "green": [{"x": 0, "y": 0}, {"x": )" + p128 + R"(, "y": )" + p140 +
              R"(}, {"x": 1, "y": 1}], "blue": []}})")
                 .c_str()},
            {"channels_need_all_three", two_channels, "{}"},
        },
        UNBOUND);
}

TEST(CrsMapping, StyleUprightAndCrop) {
    // Style and upright numbers lose their fraction first, 2.9 to 2 and 3.5 to 3, and one outside
    // the known range falls back to highlightPriority or off. For the crop, HasCrop decides: False
    // writes the full frame at angle 0 and ignores the edges, while a missing flag writes nothing.
    // Absent edges default to the full frame; -0.5 and 1.5 are held to 0 and 1, and an angle of 60
    // to 45. Left at 0.8 with right at 0.2 drops the crop altogether.
    expect_maps(
        {
            {"style_1", props({{"crs:PostCropVignetteStyle", "1"}}), R"({"vignette": {"style": "highlightPriority"}})"},
            {"style_2_9", props({{"crs:PostCropVignetteStyle", "2.9"}}), R"({"vignette": {"style": "colorPriority"}})"},
            {"style_3", props({{"crs:PostCropVignetteStyle", "3"}}), R"({"vignette": {"style": "paintOverlay"}})"},
            {"style_7", props({{"crs:PostCropVignetteStyle", "7"}}), R"({"vignette": {"style": "highlightPriority"}})"},
            {"style_negative", props({{"crs:PostCropVignetteStyle", "-2"}}),
             R"({"vignette": {"style": "highlightPriority"}})"},
            {"vignette", props({{"crs:PostCropVignetteAmount", "-20"}, {"crs:PostCropVignetteHighlightContrast", "5"}}),
             R"({"vignette": {"amount": -20, "highlights": 5}})"},
            {"upright_0", props({{"crs:PerspectiveUpright", "0"}}), R"({"geometry": {"upright": "off"}})"},
            {"upright_6", props({{"crs:PerspectiveUpright", "6"}}), R"({"geometry": {"upright": "off"}})"},
            {"upright_5", props({{"crs:PerspectiveUpright", "5"}}), R"({"geometry": {"upright": "guided"}})"},
            {"upright_3_5", props({{"crs:PerspectiveUpright", "3.5"}}), R"({"geometry": {"upright": "vertical"}})"},
            {"upright_1", props({{"crs:PerspectiveUpright", "1"}}), R"({"geometry": {"upright": "auto"}})"},
            {"no_crop", props({{"crs:HasCrop", "False"}, {"crs:CropLeft", "0.2"}}),
             R"({"crop": {"geometry": {"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "angle": 0}}})"},
            {"crop",
             props({{"crs:HasCrop", "True"}, {"crs:CropLeft", "0.1"}, {"crs:CropTop", "0.2"}, {"crs:CropRight", "0.9"},
                    {"crs:CropBottom", "0.8"}, {"crs:CropAngle", "-3.5"}}),
             R"({"crop": {"geometry": {"rect": {"x0": 0.1, "y0": 0.2, "x1": 0.9, "y1": 0.8}, "angle": -3.5}}})"},
            {"crop_defaults_and_clamps",
             props({{"crs:HasCrop", "1"}, {"crs:CropLeft", "-0.5"}, {"crs:CropBottom", "1.5"}, {"crs:CropAngle", "60"}}),
             R"({"crop": {"geometry": {"rect": {"x0": 0, "y0": 0, "x1": 1, "y1": 1}, "angle": 45}}})"},
            {"crop_inverted", props({{"crs:HasCrop", "True"}, {"crs:CropLeft", "0.8"}, {"crs:CropRight", "0.2"}}), "{}"},
            {"crop_edges_without_has_crop", props({{"crs:CropLeft", "0.2"}}), "{}"},
        },
        UNBOUND);
}

TEST(CrsMapping, WhiteBalanceForEveryTarget) {
    const double as_shot = kelvin_of_shift(0);
    // Checks the helper against a fixed number before the rows below take their expected values
    // from it.
    ASSERT_NEAR(as_shot, 6347.66, 0.01);
    // Builds the expected text for a custom balance. Without a tint the key is left out rather
    // than set to 0, and the kelvin scale is added just for temperatures that are absolute.
    const auto custom = [](double temp, std::optional<double> tint, bool kelvin) {
        json wb = {{"mode", "custom"}, {"temp", temp}};
        if (tint) wb["tint"] = *tint;
        if (kelvin) wb["scale"] = "kelvin";
        return zorva::json::dump_text(json{{"wb", wb}});
    };
    // want is a std::string here, unlike in MapRow, because the texts from custom() are
    // temporaries that would be gone before the loop reads them.
    struct Row {
        const char* name;
        Target target;
        PropertyMap props;
        std::string want;
    };
    // A named mode drops the numbers, and an unknown name counts as custom. The relative rows work
    // in mireds: 5500 K against 5000 K as shot is 200 - 181.82 = 18.18, a shift of 22.7, and so
    // about 7176 K. 50000 K against 2000 K is 500 - 20 = 480, a shift of 600 held to 100. Tints
    // are subtracted directly, 10 - 4 = 6. Without an as-shot temperature a RELATIVE target falls
    // back to asShot, as it does for 0 K, which has no mired value; a RENDERED one takes the
    // numbers as they are.
    const std::vector<Row> rows{
        // Unbound: absolute values win and carry the kelvin scale; incremental ones alone none.
        {"unbound_custom", UNBOUND,
         props({{"crs:WhiteBalance", "Custom"}, {"crs:Temperature", "5500"}, {"crs:Tint", "+10"}}),
         custom(5500, 10, true)},
        {"unbound_incremental", UNBOUND, props({{"crs:IncrementalTemperature", "10"}, {"crs:IncrementalTint", "-3"}}),
         custom(kelvin_of_shift(10), -3, false)},
        {"unbound_absolute_over_incremental", UNBOUND,
         props({{"crs:Temperature", "4800"}, {"crs:IncrementalTemperature", "10"}}), custom(4800, {}, true)},
        {"unbound_named_mode", UNBOUND, props({{"crs:WhiteBalance", "Daylight"}, {"crs:Temperature", "5500"}}),
         R"({"wb": {"mode": "daylight"}})"},
        {"unbound_as_shot", UNBOUND, props({{"crs:WhiteBalance", "As Shot"}}), R"({"wb": {"mode": "asShot"}})"},
        {"unbound_mode_spaces_and_case", UNBOUND, props({{"crs:WhiteBalance", " FLUO rescent "}}),
         R"({"wb": {"mode": "fluorescent"}})"},
        {"unbound_other_name_is_custom", UNBOUND, props({{"crs:WhiteBalance", "Underwater"}}),
         R"({"wb": {"mode": "custom"}})"},
        {"unbound_tint_alone", UNBOUND, props({{"crs:Tint", "10"}}), "{}"},
        {"unbound_incremental_clamped", UNBOUND, props({{"crs:IncrementalTemperature", "300"}}),
         custom(kelvin_of_shift(100), {}, false)},
        // Rendered: incremental values first, else the absolute ones relative to as shot.
        {"rendered_incremental", RENDERED, props({{"crs:IncrementalTemperature", "0"}, {"crs:IncrementalTint", "5"}}),
         custom(as_shot, 5, false)},
        {"rendered_incremental_tint_alone", RENDERED, props({{"crs:IncrementalTint", "5"}}), custom(as_shot, 5, false)},
        {"rendered_absolute_relative", RENDERED,
         props({{"crs:Temperature", "5000"}, {"crs:Tint", "10"}, {"crs:AsShotTemperature", "5000"},
                {"crs:AsShotTint", "4"}}),
         custom(as_shot, 6, false)},
        {"rendered_absolute_as_is", RENDERED, props({{"crs:Temperature", "5000"}, {"crs:Tint", "10"}}),
         custom(5000, 10, false)},
        {"rendered_incremental_over_absolute", RENDERED,
         props({{"crs:Temperature", "5000"}, {"crs:IncrementalTemperature", "-20"}}),
         custom(kelvin_of_shift(-20), {}, false)},
        // Raw with absolute white balance data: the absolute values only.
        {"kelvin_custom", KELVIN,
         props({{"crs:WhiteBalance", "Custom"}, {"crs:Temperature", "5500"}, {"crs:Tint", "10"}}),
         custom(5500, 10, true)},
        {"kelvin_daylight", KELVIN, props({{"crs:WhiteBalance", "Daylight"}, {"crs:Temperature", "5500"}}),
         R"({"wb": {"mode": "daylight"}})"},
        {"kelvin_ignores_incremental", KELVIN, props({{"crs:IncrementalTemperature", "10"}}), "{}"},
        {"kelvin_custom_without_values", KELVIN,
         props({{"crs:WhiteBalance", "Custom"}, {"crs:IncrementalTemperature", "10"}}),
         R"({"wb": {"mode": "custom"}})"},
        // Raw whose white balance is relative to as shot.
        {"relative_same_as_shot", RELATIVE, props({{"crs:Temperature", "5000"}, {"crs:AsShotTemperature", "5000"}}),
         custom(as_shot, {}, false)},
        {"relative_warmer", RELATIVE, props({{"crs:Temperature", "5500"}, {"crs:AsShotTemperature", "5000"}}),
         custom(kelvin_of_shift((200.0 - 1000000.0 / 5500) / 0.8), {}, false)},
        {"relative_without_as_shot", RELATIVE,
         props({{"crs:WhiteBalance", "Custom"}, {"crs:Temperature", "5000"}}), R"({"wb": {"mode": "asShot"}})"},
        {"relative_zero_temperature", RELATIVE,
         props({{"crs:Temperature", "0"}, {"crs:AsShotTemperature", "5000"}}), R"({"wb": {"mode": "asShot"}})"},
        {"relative_incremental", RELATIVE, props({{"crs:IncrementalTemperature", "20"}}),
         custom(kelvin_of_shift(20), {}, false)},
        {"relative_named_mode", RELATIVE, props({{"crs:WhiteBalance", "Tungsten"}, {"crs:Temperature", "5000"}}),
         R"({"wb": {"mode": "tungsten"}})"},
        {"relative_shift_clamped", RELATIVE, props({{"crs:Temperature", "50000"}, {"crs:AsShotTemperature", "2000"}}),
         custom(kelvin_of_shift(100), {}, false)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Temperatures are compared exactly, so a change in the order of the mapping's arithmetic
        // can fail rows by a last digit.
        EXPECT_EQ(crs::to_partial(row.props, row.target), zorva::json::parse_text(row.want));
    }
}

}  // namespace
}  // namespace crs_mapping
