// Camera Raw's corrections as masks: each component kind and its failure text, radial feather
// and invert under both kinds of source, merged brushes, ranges, the local amounts, and the
// radial refit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crs_samples.h"
#include "zorva/foreign/crs_masks.h"
#include "zorva/foreign/lua_settings.h"
#include "zorva/json/value_dump.h"

namespace crs_masks_test {
namespace {

namespace cm = zorva::foreign::crs_masks;
using crs_samples::fields;
using crs_samples::list;
using crs_samples::text;
using crs_samples::ValueMap;
using crs_samples::XmpValue;
using nlohmann::json;
using zorva::foreign::Lua;
using zorva::base::ErrorCause;
using zorva::base::ErrorKind;

// The correction source changes how a radial mask is read, so tests pass it explicitly. With the
// same bare radial item, this one gives feather 25 and no inversion, while the circular one below
// gives feather 50 and inverted.
constexpr const char* GROUP = "crs:MaskGroupBasedCorrections";
constexpr const char* CIRCULAR = "crs:CircularGradientBasedCorrections";

// Uses EXPECT rather than ASSERT because gtest's fatal checks can only return from void functions.
// A failed conversion is therefore reported with its message and the helper still returns a value.
json shape_of(const XmpValue& item, const char* source = GROUP, double aspect = 1.5) {
    const auto c = cm::component(item, source, aspect);
    EXPECT_TRUE(c) << (c ? "" : c.error().message);
    // On failure the null JSON stands in for the shape, which avoids dereferencing an error result
    // and makes a later comparison with an object fail at its first check.
    return c ? (*c)["shape"] : json();
}

// Walks two JSON values together, recursing through objects until it reaches numbers or other
// leaves. Arrays are not descended into: they fall to the exact comparison at the end, so the
// numbers inside a brush's strokes get no tolerance. A fatal check here leaves this call alone,
// and the calling test carries on with its next row.
void expect_near(const json& got, const json& want) {
    // Settles first whether both sides are objects, so the size and key checks below run on
    // objects on both sides. Dumping the actual value makes a mismatch readable in the log.
    ASSERT_EQ(got.type() == json::value_t::object, want.type() == json::value_t::object) << zorva::json::dump_text(got);
    if (want.is_object()) {
        // Equal sizes, together with the key check in the loop, mean both objects hold the same
        // keys. Without the size check an extra key in the result would go unnoticed, since the
        // loop walks the expected side.
        ASSERT_EQ(got.size(), want.size()) << zorva::json::dump_text(got) << " against " << zorva::json::dump_text(want);
        for (const auto& [k, v] : want.items()) {
            ASSERT_TRUE(got.contains(k)) << k << " in " << zorva::json::dump_text(got);
            expect_near(got[k], v);
        }
    } else if (want.is_number() && got.is_number()) {
        // The tolerance lets the tables write rounded values such as 0.0666667 for 0.1 / 1.5.
        EXPECT_NEAR(got.get<double>(), want.get<double>(), 1e-4) << zorva::json::dump_text(got);
    } else {
        // Covers strings, booleans, nulls and arrays, and also a number set against something that
        // is not a number, which then fails as unequal.
        EXPECT_EQ(got, want);
    }
}

// Pins the shape made for each supported mask kind, including the defaults used when fields are
// absent. A linear gradient without coordinates, for example, runs from the top centre to the
// bottom centre of the frame.
TEST(CrsMaskComponent, ShapesOfEveryKind) {
    struct Row {
        const char* name;
        // Range settings may sit in a nested crs:CorrectionRangeMask struct or directly on the
        // item; the rows use both layouts. Brush dabs likewise come as a list or as a single text.
        // In the first brush row "d 0.25" yields no point and is dropped, so three dabs leave two
        // points.
        XmpValue item;
        // Matters for the radial rows: radial_flat uses the circular source and so expects feather
        // 50 and invert true, where the group rows expect 25 and false.
        const char* source;
        // Width over height of the image. Radial radii are expressed against the longer side: the
        // box 0.2 to 0.6 by 0.3 to 0.5 has half sizes 0.2 and 0.1. At aspect 1.5 the vertical one
        // becomes 0.1 / 1.5 = 0.0667; at 0.75 the horizontal one becomes 0.2 * 0.75 = 0.15 and the
        // vertical stays 0.1.
        double aspect;
        // Expected shape as JSON text. A box of zero width still expects a radius of 0.001 instead
        // of zero. In the depth row 0.1 0.2 0.6 0.9 the middle numbers are the bounds and the
        // feather 0.1 is the lower gap, 0.2 - 0.1. Luminance bounds are not copied through in that
        // way: 0.25 and 0.75 come out as 0.3 and 0.5906.
        const char* want;
    };
    // For brushes, fractions become percentages, so a flow of 0.4 gives 40. The mask value carries
    // two things: its size gives the density, and a value of zero or below marks the stroke as
    // erasing. So 0.7 paints at density 70, -0.5 erases at density 50, and 0 erases at density 0.
    const std::vector<Row> rows{
        {"linear_defaults", fields({{"crs:What", text("Mask/Gradient")}}), GROUP, 1.5,
         R"({"kind": "linear", "start": {"x": 0.5, "y": 0}, "end": {"x": 0.5, "y": 1}})"},
        {"linear", fields({{"crs:What", text("Mask/Gradient")}, {"crs:FullX", text("0.1")}, {"crs:FullY", text("+0.2")},
                           {"crs:ZeroX", text("0.3")}, {"crs:ZeroY", text("0.4")}}),
         GROUP, 1.5, R"({"kind": "linear", "start": {"x": 0.1, "y": 0.2}, "end": {"x": 0.3, "y": 0.4}})"},
        {"radial_wide", fields({{"crs:What", text("Mask/CircularGradient")}, {"crs:Left", text("0.2")},
                                {"crs:Right", text("0.6")}, {"crs:Top", text("0.3")}, {"crs:Bottom", text("0.5")}}),
         GROUP, 1.5,
         R"({"kind": "radial", "center": {"x": 0.4, "y": 0.4}, "rx": 0.2, "ry": 0.0666667, "angle": 0,
             "feather": 25, "invert": false})"},
        {"radial_tall", fields({{"crs:What", text("Mask/CircularGradient")}, {"crs:Left", text("0.2")},
                                {"crs:Right", text("0.6")}, {"crs:Top", text("0.3")}, {"crs:Bottom", text("0.5")},
                                {"crs:Angle", text("12.5")}}),
         GROUP, 0.75,
         R"({"kind": "radial", "center": {"x": 0.4, "y": 0.4}, "rx": 0.15, "ry": 0.1, "angle": 12.5,
             "feather": 25, "invert": false})"},
        {"radial_flat", fields({{"crs:What", text("Mask/CircularGradient")}, {"crs:Left", text("0.5")},
                                {"crs:Right", text("0.5")}}),
         CIRCULAR, 1.5,
         R"({"kind": "radial", "center": {"x": 0.5, "y": 0.5}, "rx": 0.001, "ry": 0.1666667, "angle": 0,
             "feather": 50, "invert": true})"},
        {"brush", fields({{"crs:What", text("Mask/Paint")}, {"crs:Radius", text("2")}, {"crs:Flow", text("0.4")},
                          {"crs:CenterWeight", text("0.3")}, {"crs:MaskValue", text("0.7")},
                          {"crs:Dabs", list({text("d 0.25 x 0.75"), text("d 0.25"), text("0.1 0.2 0.3")})}}),
         GROUP, 1.5,
         R"({"kind": "brush", "strokes": [{"points": [{"x": 0.25, "y": 0.75}, {"x": 0.2, "y": 0.3}],
             "size": 1, "feather": 30, "flow": 40, "density": 70, "erase": false}]})"},
        {"brush_defaults", fields({{"crs:What", text("Mask/Paint")}, {"crs:Dabs", text("d 0.5 0.5")}}), GROUP, 1.5,
         R"({"kind": "brush", "strokes": [{"points": [{"x": 0.5, "y": 0.5}], "size": 0.03, "feather": 50,
             "flow": 100, "density": 100, "erase": false}]})"},
        {"brush_erase_zero", fields({{"crs:What", text("Mask/Paint")}, {"crs:Dabs", text("d 0.5 0.5")},
                                     {"crs:MaskValue", text("0")}}),
         GROUP, 1.5,
         R"({"kind": "brush", "strokes": [{"points": [{"x": 0.5, "y": 0.5}], "size": 0.03, "feather": 50,
             "flow": 100, "density": 0, "erase": true}]})"},
        {"brush_erase_half", fields({{"crs:What", text("Mask/Paint")}, {"crs:Dabs", text("d 0.5 0.5")},
                                     {"crs:MaskValue", text("-0.5")}}),
         GROUP, 1.5,
         R"({"kind": "brush", "strokes": [{"points": [{"x": 0.5, "y": 0.5}], "size": 0.03, "feather": 50,
             "flow": 100, "density": 50, "erase": true}]})"},
        {"subject", fields({{"crs:What", text("Mask/Image")}, {"crs:MaskSubType", text("1")}}), GROUP, 1.5,
         R"({"kind": "subject"})"},
        {"sky", fields({{"crs:What", text("Mask/Image")}, {"crs:MaskSubType", text("2")}}), GROUP, 1.5,
         R"({"kind": "sky"})"},
        {"luminance", fields({{"crs:What", text("Mask/RangeMask")},
                              {"crs:CorrectionRangeMask",
                               fields({{"crs:Type", text("2")}, {"crs:LumRange", text("0 0.25 0.75 1")}})}}),
         GROUP, 1.5,
         R"({"kind": "luminanceRange", "lo": 0.3, "hi": 0.5906, "lo_feather": 0.3, "hi_feather": 0.0761})"},
        {"luminance_open", fields({{"crs:What", text("Mask/RangeMask")}, {"crs:Type", text("2")},
                                   {"crs:LumRange", text("0 0 1 1")}}),
         GROUP, 1.5, R"({"kind": "luminanceRange", "lo": 0, "hi": 1, "lo_feather": 0, "hi_feather": 0})"},
        {"luminance_default", fields({{"crs:What", text("Mask/RangeMask")}, {"crs:Type", text("2")}}), GROUP, 1.5,
         R"({"kind": "luminanceRange", "lo": 0, "hi": 1, "lo_feather": 0, "hi_feather": 0})"},
        {"luminance_dark_end", fields({{"crs:What", text("Mask/RangeMask")}, {"crs:Type", text("2")},
                                       {"crs:LumRange", text("0.05 0.08 0.5 0.6")}}),
         GROUP, 1.5,
         R"({"kind": "luminanceRange", "lo": 0, "hi": 0.4833, "lo_feather": 0, "hi_feather": 0.0482})"},
        {"depth", fields({{"crs:What", text("Mask/RangeMask")},
                          {"crs:CorrectionRangeMask",
                           fields({{"crs:Type", text("3")}, {"crs:DepthRange", text("0.1 0.2 0.6 0.9")}})}}),
         GROUP, 1.5, R"({"kind": "depthRange", "lo": 0.2, "hi": 0.6, "feather": 0.1})"},
    };
    for (const Row& row : rows) {
        // Names the row in failure output, which would otherwise point at the shared lines of the
        // loop and the helpers.
        SCOPED_TRACE(row.name);
        expect_near(shape_of(row.item, row.source, row.aspect), zorva::json::parse_text(row.want));
    }
}

// Feather and inversion depend on the source and, for group corrections, on crs:Version. Below
// version 2, or with a version that is not a number, a group's feather is halved (60 to 30, the
// default 50 to 25) and crs:Flipped is ignored. From version 2 the feather is kept and an explicit
// false for crs:Flipped inverts. Circular corrections keep the feather and are inverted unless
// crs:Flipped is true.
TEST(CrsMaskComponent, RadialFeatherAndInvertBySource) {
    struct Row {
        const char* name;
        const char* source;
        // Fields added to a bare radial item. Leaving crs:Flipped out is a case of its own: at
        // version 2 an absent flag means not inverted, while "false" means inverted.
        std::vector<std::pair<std::string, std::string>> extra;
        double feather;
        bool invert;
    };
    const std::vector<Row> rows{
        {"group_before_version_2", GROUP, {{"crs:Feather", "60"}}, 30, false},
        {"group_version_2_flipped_false", GROUP, {{"crs:Feather", "60"}, {"crs:Version", "2"}, {"crs:Flipped", "false"}},
         60, true},
        {"group_version_2_flipped_true", GROUP, {{"crs:Version", "2"}, {"crs:Flipped", "True"}}, 50, false},
        {"group_version_2_unset", GROUP, {{"crs:Version", "2"}}, 50, false},
        {"group_version_1_flipped_false", GROUP, {{"crs:Version", "1"}, {"crs:Flipped", "0"}}, 25, false},
        {"group_unreadable_version", GROUP, {{"crs:Version", "two"}, {"crs:Flipped", "0"}}, 25, false},
        {"circular_unset", CIRCULAR, {{"crs:Feather", "60"}}, 60, true},
        {"circular_flipped_true", CIRCULAR, {{"crs:Flipped", "true"}}, 50, false},
        {"circular_flipped_false", CIRCULAR, {{"crs:Flipped", "no"}}, 50, true},
        {"feather_clamped", CIRCULAR, {{"crs:Feather", "250"}}, 100, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The item has no box, so the default position is used; these rows check feather and
        // inversion alone.
        XmpValue::Struct f{{"crs:What", text("Mask/CircularGradient")}};
        for (const auto& [k, v] : row.extra) f[k] = text(v);
        const json shape = shape_of(XmpValue(f), row.source);
        EXPECT_EQ(shape["feather"], row.feather);
        EXPECT_EQ(shape["invert"], row.invert);
    }
}

// The first half covers the operation and the component's own inversion, the second the error for
// each item that cannot be converted.
TEST(CrsMaskComponent, OperationsAndFailures) {
    struct Op {
        const char* mode;
        const char* want;
    };
    // The blend mode is read as a number and cut to an integer, so 1.9 counts as 1 and subtracts.
    // Values outside the known modes, such as -1 and 3, and unreadable text fall back to add
    // rather than failing the component.
    for (const Op& row : std::vector<Op>{{"1.9", "subtract"}, {"-1", "add"}, {"2", "intersect"}, {"x", "add"}, {"3", "add"}}) {
        SCOPED_TRACE(row.mode);
        const auto c = cm::component(fields({{"crs:What", text("Mask/Image")}, {"crs:MaskSubType", text("1")},
                                             {"crs:MaskBlendMode", text(row.mode)}, {"crs:MaskInverted", text("TRUE")}}),
                                     GROUP, 1.5);
        // Guards the dereferences that follow. Being fatal, it ends the whole test, so later rows
        // do not run after a failure.
        ASSERT_TRUE(c);
        EXPECT_EQ((*c)["op"], row.want);
        // The flag is matched without regard to case, and it lands on the component beside the
        // operation, separate from the invert inside a radial shape.
        EXPECT_EQ((*c)["invert"], true);
    }
    // Both the text and the kind of error are pinned. The text names the mask type where one is
    // known: leading "Mask/" prefixes are stripped repeatedly, so "Mask/Mask/Thing" reports
    // "Thing", while "Shape" has no prefix and is reported whole.
    struct Fail {
        const char* name;
        XmpValue item;
        const char* want;
        ErrorKind kind;  // unsupported: a kind of mask not made here; malformed: one lacking a part
    };
    // Absent and incomplete fields are treated differently. A luminance range with no numbers at
    // all becomes the full range in the shapes test, but one with three numbers is malformed here.
    // A range with no type is reported as a colour range, and a brush is empty when none of its
    // dabs yields a point.
    const std::vector<Fail> fails{
        {"no_what", fields({{"crs:Left", text("0")}}), "unknown mask", ErrorKind::Malformed},
        {"blank_what", fields({{"crs:What", text("  ")}}), "unknown mask", ErrorKind::Malformed},
        {"object", fields({{"crs:What", text("Mask/Object")}}), "Object", ErrorKind::Unsupported},
        {"prefixes_removed", fields({{"crs:What", text("Mask/Mask/Thing")}}), "Thing", ErrorKind::Unsupported},
        {"not_a_mask", fields({{"crs:What", text("Shape")}}), "Shape", ErrorKind::Unsupported},
        {"empty_brush", fields({{"crs:What", text("Mask/Paint")}, {"crs:Dabs", list({text("d"), text("d 0.5")})}}),
         "empty brush", ErrorKind::Malformed},
        {"ai_without_type", fields({{"crs:What", text("Mask/Image")}}), "AI mask (?)", ErrorKind::Unsupported},
        {"ai_other_type", fields({{"crs:What", text("Mask/Image")}, {"crs:MaskSubType", text("3")}}), "AI mask (3)", ErrorKind::Unsupported},
        {"colour_range", fields({{"crs:What", text("Mask/RangeMask")}, {"crs:Type", text("1")}}), "colour range", ErrorKind::Unsupported},
        {"range_without_type", fields({{"crs:What", text("Mask/RangeMask")}}), "colour range", ErrorKind::Unsupported},
        {"luminance_three", fields({{"crs:What", text("Mask/RangeMask")}, {"crs:Type", text("2")},
                                    {"crs:LumRange", text("0 0.5 1")}}),
         "luminance range", ErrorKind::Malformed},
        {"depth_two", fields({{"crs:What", text("Mask/RangeMask")}, {"crs:Type", text("3")},
                              {"crs:DepthRange", text("0.1 0.2")}}),
         "depth range", ErrorKind::Malformed},
    };
    for (const Fail& row : fails) {
        SCOPED_TRACE(row.name);
        const auto c = cm::component(row.item, GROUP, 1.5);
        // Must come before error() is read, because the result holds an error only when conversion
        // failed.
        ASSERT_FALSE(c);
        EXPECT_EQ(c.error(), (ErrorCause{row.kind, row.want}));
    }
}

TEST(CrsMaskFields, DabsAndPoints) {
    // Tokens that are not numbers, like the "d" and the "x", are passed over, so the two remaining
    // numbers become the point.
    EXPECT_EQ(cm::dab_point("d 0.25 x 0.75"), zorva::json::parse_text(R"({"x": 0.25, "y": 0.75})"));
    EXPECT_EQ(cm::dab_point("d 0.25"), std::nullopt);
    // With more than two numbers the last two are taken, so the leading 0.1 is not part of the
    // point.
    EXPECT_EQ(cm::dab_point("0.1 0.2 0.3"), zorva::json::parse_text(R"({"x": 0.2, "y": 0.3})"));
    EXPECT_EQ(cm::dab_point("d +0.1 0.2 0.3"), zorva::json::parse_text(R"({"x": 0.2, "y": 0.3})"));  // no "+" here
    // An infinite coordinate still counts as a number when the point is picked, then turns into
    // null in the JSON, which has no way to write infinity.
    EXPECT_EQ(cm::dab_point("d inf 0.5"), zorva::json::parse_text(R"({"x": null, "y": 0.5})"));
    EXPECT_EQ(cm::dab_point(""), std::nullopt);
    EXPECT_EQ(cm::pt(std::nan(""), 1), zorva::json::parse_text(R"({"x": null, "y": 1})"));
    const XmpValue v = fields({{"crs:A", text(" +2.5 ")}, {"crs:B", text("inf")}, {"crs:C", text("")},
                               {"crs:D", list({text("True"), text("0")})}});
    // Field numbers are more lenient than dab numbers: surrounding spaces and a leading plus are
    // accepted.
    EXPECT_EQ(cm::number(v, "crs:A"), 2.5);
    // Infinity is treated as no value here, the same result as for a missing field, so callers
    // fall back to their default.
    EXPECT_EQ(cm::number(v, "crs:B"), std::nullopt);
    EXPECT_EQ(cm::number(v, "crs:Missing"), std::nullopt);
    // An empty text counts as absent, not as a present but empty value.
    EXPECT_EQ(cm::text(v, "crs:C"), std::nullopt);
    // A list can stand where a single flag is expected; this one, starting with "True", reads as
    // set. A nonzero number such as 2.5 does not.
    EXPECT_TRUE(cm::flag(v, "crs:D"));
    EXPECT_FALSE(cm::flag(v, "crs:A"));
}

// A correction under `source` with these fields.
XmpValue correction(std::initializer_list<std::pair<const std::string, XmpValue>> f) { return fields(f); }
// Has no box, feather or version, so it converts using defaults and serves wherever a test needs
// some non-brush component.
XmpValue radial_item() { return fields({{"crs:What", text("Mask/CircularGradient")}}); }
// The default mode "0" gives the add operation; passing "1" gives subtract.
XmpValue paint(const char* dab, const char* mode = "0") {
    return fields({{"crs:What", text("Mask/Paint")}, {"crs:Dabs", text(dab)}, {"crs:MaskBlendMode", text(mode)}});
}

// Follows whole corrections through to finished masks. The first source holds a bare struct
// instead of a list, and one gradient correction does the same with its crs:CorrectionMasks; both
// are accepted as one-element lists. Of the gradient corrections, the first three become masks.
// The others drop out: "false", "0" and "yes" do not count as active, and the last two have no
// mask components.
TEST(CrsMasks, CorrectionsBecomeMasks) {
    const ValueMap values{
        {GROUP, correction({{"crs:CorrectionMasks", list({radial_item()})},
                            {"crs:CorrectionName", text("Sky")},
                            {"crs:LocalExposure2012", text("0.25")},
                            {"crs:LocalToningHue", text("400")},
                            {"crs:LocalTemperature", text("-0.3")},
                            {"crs:LocalExposure", text("0.9")},
                            {"crs:LocalContrast2012", text("abc")},
                            {"crs:LocalContrast", text("0.5")},
                            {"crs:CorrectionAmount", text("1.5")}})},
        {"crs:GradientBasedCorrections",
         list({correction({{"crs:CorrectionMasks", list({fields({{"crs:What", text("Mask/Gradient")}})})}}),
               correction({{"crs:CorrectionMasks", list({fields({{"crs:What", text("Mask/Gradient")}})})},
                           {"crs:CorrectionActive", text("TRUE")},
                           {"crs:CorrectionAmount", text("3")}}),
               correction({{"crs:CorrectionMasks", fields({{"crs:What", text("Mask/Gradient")}})},
                           {"crs:CorrectionAmount", text("-1")}}),
               correction({{"crs:CorrectionMasks", list({fields({{"crs:What", text("Mask/Gradient")}})})},
                           {"crs:CorrectionActive", text("false")}}),
               correction({{"crs:CorrectionMasks", list({fields({{"crs:What", text("Mask/Gradient")}})})},
                           {"crs:CorrectionActive", text("0")}}),
               correction({{"crs:CorrectionMasks", list({fields({{"crs:What", text("Mask/Gradient")}})})},
                           {"crs:CorrectionActive", text("yes")}}),
               correction({{"crs:CorrectionMasks", list({})}}), correction({{"crs:CorrectionName", text("none")}})})},
    };
    const cm::Converted got = cm::masks(values, 1.5);
    // Inactive and empty corrections vanish silently; they leave no text in the skipped list.
    EXPECT_TRUE(got.skipped.empty());
    // Fatal because the items are indexed below: one mask from the group source and three from the
    // gradients.
    ASSERT_EQ(got.items.size(), 4u);
    const json& first = got.items[0];
    EXPECT_EQ(first["id"], 1);
    EXPECT_EQ(first["name"], "Sky");
    EXPECT_EQ(first["visible"], true);
    EXPECT_EQ(first["invert"], false);
    // Newer fields win over older ones: exposure comes from 0.25 * 4 = 1, not from the older
    // field's 0.9. The newer contrast is unreadable text, so the older 0.5 is used and gives 50.
    // Hue 400 is held to 360, and the correction amount 1.5 becomes 150.
    expect_near(first["adjust"],
                zorva::json::parse_text(R"({"exposure": 1, "color_hue": 360, "temp": -30, "contrast": 50, "amount": 150})"));
    // Numbering runs on across sources, so the gradients continue at 2, and a correction without a
    // name is called after its number, as in "Mask 2".
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(got.items[i]["id"], i + 1);
        EXPECT_EQ(got.items[i]["name"], "Mask " + std::to_string(i + 1));
        EXPECT_EQ(got.items[i]["components"][0]["shape"]["kind"], "linear");
    }
    // The amount is written even when the correction has none, as 100. The next two show its
    // limits: 3 would be 300 and is held to 200, and -1 is raised to 0.
    EXPECT_EQ(got.items[1]["adjust"], zorva::json::parse_text(R"({"amount": 100})"));
    EXPECT_EQ(got.items[2]["adjust"], zorva::json::parse_text(R"({"amount": 200})"));
    EXPECT_EQ(got.items[3]["adjust"], zorva::json::parse_text(R"({"amount": 0})"));
}

// Checks scaling and limits one field at a time. Exposure is multiplied by 4 and held to 4, hue is
// used as it stands within 0 to 360, and the other fields here are multiplied by 100, with dehaze
// 2 stopping at 100 instead of 200.
TEST(CrsMasks, LocalAmounts) {
    struct Row {
        const char* field;
        const char* value;
        const char* key;
        double want;
    };
    const std::vector<Row> rows{
        {"crs:LocalExposure2012", "0.25", "exposure", 1},  {"crs:LocalExposure2012", "2", "exposure", 4},
        {"crs:LocalExposure2012", "+0.5", "exposure", 2},  {"crs:LocalToningHue", "400", "color_hue", 360},
        {"crs:LocalToningHue", "-5", "color_hue", 0},      {"crs:LocalTemperature", "-0.3", "temp", -30},
        {"crs:LocalDehaze", "2", "dehaze", 100},           {"crs:LocalLuminanceNoise", "0.1", "noise", 10},
        {"crs:LocalToningSaturation", "-0.5", "color_sat", -50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.field) + "=" + row.value);
        const json got = cm::local_values(fields({{row.field, text(row.value)}}));
        EXPECT_NEAR(got.at(row.key).get<double>(), row.want, 1e-12);
        // No other key may appear. In particular the default amount of 100 is added when a mask is
        // built, not by this function.
        EXPECT_EQ(got.size(), 1u);
    }
}

// Brush components with the same operation are joined into one, even when another component stands
// between them. Here the fourth item, an adding brush, joins the first as a second stroke, while
// the subtracting brush stays separate and the radial becomes the last of three components.
TEST(CrsMasks, BrushesMergeByOperation) {
    const ValueMap values{{"crs:PaintBasedCorrections",
                           list({correction({{"crs:CorrectionMasks",
                                              list({paint("d 0.1 0.1"), paint("d 0.5 0.5", "1"),
                                                    radial_item(), paint("d 0.2 0.2")})}})})}};
    const cm::Converted got = cm::masks(values, 1.5);
    ASSERT_EQ(got.items.size(), 1u);
    const json& components = got.items[0]["components"];
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0]["op"], "add");
    ASSERT_EQ(components[0]["shape"]["strokes"].size(), 2u);
    // The merged stroke is appended, so strokes keep the order in which their brushes appeared.
    EXPECT_EQ(components[0]["shape"]["strokes"][1]["points"][0]["x"], 0.2);
    EXPECT_EQ(components[1]["op"], "subtract");
    EXPECT_EQ(components[1]["shape"]["strokes"].size(), 1u);
    EXPECT_EQ(components[2]["shape"]["kind"], "radial");
}

// Pins what is reported as not carried over: texts of failed components and the names of local
// fields that have a value but no counterpart.
TEST(CrsMasks, SkippedTexts) {
    // Its one component cannot be converted, so the correction yields no mask and contributes its
    // failure text instead.
    const XmpValue colour_only = correction(
        {{"crs:CorrectionMasks", list({fields({{"crs:What", text("Mask/RangeMask")}, {"crs:Type", text("1")}})})},
         {"crs:LocalGrain", text("0.4")}});
    const ValueMap values{
        {GROUP, list({colour_only, colour_only, colour_only})},
        {CIRCULAR, list({correction({{"crs:CorrectionMasks", list({radial_item()})},
                                     {"crs:LocalCurveRefineSaturation", text("100")},
                                     {"crs:LocalWhites", text("0")},
                                     {"crs:LocalGrain", text("0.5")},
                                     {"crs:LocalFrob", text("x")},
                                     {"crs:OtherThing", text("5")}}),
                         correction({{"crs:CorrectionMasks", list({radial_item()})},
                                     {"crs:LocalCurveRefineSaturation", text("80")}})})},
    };
    const cm::Converted got = cm::masks(values, 1.5);
    // Both masks come from the circular source; the three colour range corrections produce none.
    EXPECT_EQ(got.items.size(), 2u);
    // Each text appears once, though the colour range fails three times. The texts are sorted by
    // character code, not by source order, which puts capitals ahead of "colour range". A zero
    // amount, a value that is not a number and a field without the Local prefix add nothing.
    EXPECT_EQ(got.skipped, (std::vector<std::string>{"LocalCurveRefineSaturation", "LocalGrain", "colour range"}));
    // A plain text has no fields to look through, so the result is empty.
    EXPECT_EQ(cm::unmapped_local(text("x")), std::vector<std::string>{});
}

TEST(CrsMasks, LocalFieldsAndTemplateValues) {
    EXPECT_TRUE(cm::is_local_field("LocalExposure2012"));
    EXPECT_TRUE(cm::is_local_field("LocalClarity"));
    // Names are expected with the crs: prefix already removed, and the match is case-sensitive, as
    // the next check shows. LocalGrain is refused because it has no counterpart among the
    // adjustments.
    EXPECT_FALSE(cm::is_local_field("crs:LocalExposure2012"));
    EXPECT_FALSE(cm::is_local_field("localExposure2012"));
    EXPECT_FALSE(cm::is_local_field("LocalGrain"));

    using Entries = std::vector<std::pair<std::string, Lua>>;
    // Template entries use names without the Local prefix, with either case for the first letter,
    // and values must be real numbers: the string "0.5" is rejected although the same text would
    // be read from XMP. Rejection lets an older field step in, so exposure 0.25 gives 1.
    struct Row {
        const char* name;
        Entries entries;
        const char* want;
    };
    // The newer name wins wherever it stands in the list. When a name occurs twice its first entry
    // decides, so an unusable first contrast is not rescued by the second. An infinite value is
    // left out, and an amount entry is not treated as a local adjustment.
    const std::vector<Row> rows{
        {"exposure2012", {{"exposure2012", Lua{0.5}}}, R"({"exposure": 2})"},
        {"toning_hue", {{"toningHue", Lua{30.0}}}, R"({"color_hue": 30})"},
        {"string_falls_to_older", {{"exposure2012", Lua{std::string("0.5")}}, {"exposure", Lua{0.25}}},
         R"({"exposure": 1})"},
        {"first_entry_decides", {{"contrast", Lua{std::string("x")}}, {"contrast", Lua{0.5}}}, "{}"},
        {"newer_wins", {{"exposure", Lua{0.1}}, {"Exposure2012", Lua{0.5}}}, R"({"exposure": 2})"},
        {"empty_key", {{"", Lua{0.5}}}, "{}"},
        {"infinite", {{"saturation", Lua{std::numeric_limits<double>::infinity()}}}, "{}"},
        {"clamped", {{"saturation", Lua{3.0}}, {"amount", Lua{0.5}}}, R"({"saturation": 100})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cm::local_values(row.entries), zorva::json::parse_text(row.want));
    }
}

// Radial radii are stored against the longer side, so they must be rescaled when the aspect
// changes if the ellipse is to cover the same part of the frame. Other shapes, spots and a mask
// whose components are not a list must come through untouched.
TEST(CrsMasks, RefitRadials) {
    const json before = zorva::json::parse_text(R"({"masks": [
        {"components": [{"shape": {"kind": "radial", "center": {"x": 0.4, "y": 0.4}, "rx": 0.2, "ry": 0.1}},
                        {"shape": {"kind": "linear", "start": {"x": 0, "y": 0}, "end": {"x": 1, "y": 1}}}]},
        {"components": "nope"}], "spots": [{"size": 0.1}]})");
    // The refit edits the document in place, so each case starts from a fresh copy and keeps the
    // original for comparison.
    json doc = before;
    cm::refit_radials(doc, 1.5, 0.75);
    json want = before;
    // From 1.5 to 0.75 the longer side changes from width to height. The horizontal radius 0.2 was
    // relative to the width and becomes 0.2 * 0.75 = 0.15; the vertical 0.1 becomes 0.1 * 1.5 =
    // 0.15, now relative to the height.
    want["masks"][0]["components"][0]["shape"]["rx"] = 0.75 * 0.2;
    want["masks"][0]["components"][0]["shape"]["ry"] = 0.1 * 1.5;
    expect_near(doc, want);
    doc = before;
    cm::refit_radials(doc, 1.5, 1.5);
    // Compared exactly: with an unchanged aspect not even rounding may alter the document.
    EXPECT_EQ(doc, before);
    // A target aspect that is zero, negative or not a number gives no usable scale, so the
    // document is left as it was instead of gaining zero, negative or NaN radii.
    for (const double bad : {0.0, -1.0, std::nan("")}) {
        doc = before;
        cm::refit_radials(doc, 1.5, bad);
        EXPECT_EQ(doc, before) << bad;
    }
    json none = zorva::json::parse_text(R"({"masks": []})");
    cm::refit_radials(none, 1.5, 0.5);
    EXPECT_EQ(none, zorva::json::parse_text(R"({"masks": []})"));
}

}  // namespace
}  // namespace crs_masks_test
