// Lightroom settings tables and template presets flattened into Camera Raw properties, and
// Lightroom values as XMP value trees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorva/foreign/crs_masks.h"
#include "zorva/foreign/lua_flatten.h"

namespace {

namespace pi = zorva::foreign;
using zorva::base::ErrorCause;
using zorva::base::ErrorKind;
using zorva::meta::xmp::PropertyMap;
using zorva::meta::xmp::XmpValue;

// Parses a literal for the tests below. A parse failure is recorded with EXPECT_TRUE, as the fatal
// assertions need a function returning void, and an empty Lua value is handed back so that the
// caller can go on.
pi::Lua flat_lua(std::string_view text) {
    auto v = pi::parse_lua(text);
    EXPECT_TRUE(v) << text << ": " << v.error().message;
    return v ? std::move(*v) : pi::Lua{};
}

// A table that holds no develop settings is a kind of template this program does not read.
const ErrorCause NO_SETTINGS{ErrorKind::Unsupported, "no develop settings in this template"};

XmpValue flat_text(std::string s) { return XmpValue(std::move(s)); }

TEST(Delocalize, Keys) {
    // The text after the first equals sign is the default and may hold further ones: "$$$/A=b=c"
    // gives "b=c". Without an equals sign, what follows the prefix is returned. Two dollar signs
    // are not the prefix, so that text stays whole.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"$$$/AgPreset/Name=Warm", "Warm"},
        {"$$$/Preset/Title", "Preset/Title"},
        {"$$$/A=b=c", "b=c"},
        {"$$$/", ""},
        {"Plain = text", "Plain = text"},
        {"$$/x=y", "$$/x=y"},
    };
    for (const auto& c : cases) EXPECT_EQ(pi::delocalize(c.in), c.out) << c.in;
}

TEST(FromLua, Values) {
    // Scalars become text, with small numbers written out in full instead of with an exponent. A
    // table with named entries becomes a struct and loses its positional ones, so { a = 1, 2 }
    // keeps just crs:a. For a repeated name the last value wins, and an empty table is an array.
    const struct {
        const char* lua;
        XmpValue xmp;
    } cases[] = {
        {"nil", flat_text("")},
        {"true", flat_text("true")},
        {"false", flat_text("false")},
        {"1", flat_text("1")},
        {"0.25", flat_text("0.25")},
        {"-1e-7", flat_text("-0.0000001")},
        {"'Mask/Brush'", flat_text("Mask/Brush")},
        {"{ 1, 2 }", XmpValue(XmpValue::Array{flat_text("1"), flat_text("2")})},
        {"{ a = 1, 2 }", XmpValue(XmpValue::Struct{{"crs:a", flat_text("1")}})},
        {"{ b = 1, a = 2, b = 3 }", XmpValue(XmpValue::Struct{{"crs:a", flat_text("2")}, {"crs:b", flat_text("3")}})},
        {"{}", XmpValue(XmpValue::Array{})},
        {"{ { What = 'Mask/Circle', Top = 0.5 } }",
         XmpValue(XmpValue::Array{XmpValue(XmpValue::Struct{{"crs:Top", flat_text("0.5")},
                                                            {"crs:What", flat_text("Mask/Circle")}})})},
    };
    for (const auto& c : cases) EXPECT_EQ(zorva::foreign::crs_masks::from_lua(flat_lua(c.lua)), c.xmp) << c.lua;
}

TEST(LuaSettingsProps, FlattensEntriesByKind) {
    // One entry for each way of flattening. Number lists are cut into pairs, so six numbers give
    // three points and the third number of Odd is dropped. Tables of another shape are reduced to
    // "(table)".
    const auto flat = pi::lua_settings_props(flat_lua(R"({
        Exposure2012 = 0.5,
        ToneCurvePV2012 = { 0, 0, 64, 60, 255, 255 },
        ConvertToGrayscale = false,
        Look = { Name = "Adobe Color", Amount = 1, Parameters = { x = 1 }, Flag = true },
        Empty = {},
        Keyed = { a = 1 },
        Mixed = { 1, "two" },
        Odd = { 1, 2, 3 },
        Nothing = nil,
        Title = "$$$/Key=Shown",
        Twice = 1, Twice = 2,
        5,
    })"));
    ASSERT_TRUE(flat) << flat.error();
    // Empty, Nothing and the positional 5 leave no property, nor do the table and the boolean
    // inside Look. Booleans are capitalised here, unlike the "false" that from_lua gives.
    const PropertyMap expected = {
        {"crs:ConvertToGrayscale", {"False"}},
        {"crs:Exposure2012", {"0.5"}},
        {"crs:Keyed", {"(table)"}},
        {"crs:Look/crs:Amount", {"1"}},
        {"crs:Look/crs:Name", {"Adobe Color"}},
        {"crs:Mixed", {"(table)"}},
        {"crs:Odd", {"1, 2"}},
        {"crs:Title", {"Shown"}},
        {"crs:ToneCurvePV2012", {"0, 0", "64, 60", "255, 255"}},
        {"crs:Twice", {"2"}},
    };
    EXPECT_EQ(flat->props, expected);
    // Tables alone do not produce structured values; that takes one of the correction lists tested
    // below.
    EXPECT_TRUE(flat->values.empty());
    EXPECT_EQ(pi::lua_settings_props(flat_lua("3")).error(), NO_SETTINGS);
    // A Look that is not a table is an entry like any other.
    EXPECT_EQ(pi::lua_settings_props(flat_lua("{ Look = 'Vivid' }"))->props, (PropertyMap{{"crs:Look", {"Vivid"}}}));
}

TEST(LuaSettingsProps, CorrectionListsAlsoBecomeStructuredValues) {
    const auto flat = pi::lua_settings_props(flat_lua(R"({
        PaintBasedCorrections = { { CorrectionAmount = 1, LocalExposure2012 = 0.25,
                                    CorrectionMasks = { { What = "Mask/Paint", Radius = 0.1, Dabs = { "d 0.5 0.5" } } } } },
        GradientBasedCorrections = { { What = "Correction", LocalContrast2012 = -0.5 } },
        CircularGradientBasedCorrections = {},
        MaskGroupBasedCorrections = { { CorrectionName = "Sky", CorrectionMasks = { { What = "Mask/Image", MaskSubType = 2 } } } },
        RetouchAreas = { { Method = "heal" } },
    })"));
    ASSERT_TRUE(flat) << flat.error();
    // Four of the five lists: the empty circular one counts, RetouchAreas does not.
    ASSERT_EQ(flat->values.size(), 4u);
    const XmpValue& paint = flat->values.at("crs:PaintBasedCorrections");
    // This pointer and the one to the mask point into flat, which has to stay alive and unchanged
    // while they are used.
    const XmpValue* first = &paint.as_array()->at(0);
    EXPECT_EQ(first->field("crs:LocalExposure2012")->text(), "0.25");
    const XmpValue* mask = &first->field("crs:CorrectionMasks")->as_array()->at(0);
    EXPECT_EQ(mask->field("crs:What")->text(), "Mask/Paint");
    EXPECT_EQ(*mask->field("crs:Dabs"), XmpValue(XmpValue::Array{flat_text("d 0.5 0.5")}));
    EXPECT_EQ(flat->values.at("crs:GradientBasedCorrections").as_array()->at(0).field("crs:LocalContrast2012")->text(),
              "-0.5");
    // An empty list is kept as an empty array here, although the flat map leaves it out.
    EXPECT_EQ(flat->values.at("crs:CircularGradientBasedCorrections"), XmpValue(XmpValue::Array{}));
    EXPECT_EQ(flat->values.at("crs:MaskGroupBasedCorrections")
                  .as_array()
                  ->at(0)
                  .field("crs:CorrectionMasks")
                  ->as_array()
                  ->at(0)
                  .field("crs:MaskSubType")
                  ->text(),
              "2");
    // The lists are in the flat map too, as tables; the empty one is not written.
    EXPECT_EQ(flat->props.at("crs:PaintBasedCorrections"), std::vector<std::string>{"(table)"});
    EXPECT_FALSE(flat->props.contains("crs:CircularGradientBasedCorrections"));
    EXPECT_FALSE(flat->values.contains("crs:RetouchAreas"));
}

TEST(LrtemplateProps, TitlesAndSettings) {
    // Shared by the rows below, so that they differ in their title and must all yield the same
    // single property.
    const auto settings = std::string("value = { settings = { Exposure2012 = 1 } }");
    const struct {
        const char* what;
        std::string text;
        // Empty when no title is expected. internalName steps in when title is absent, but not
        // when title is there and is no text: title = 3 gives none. A default of spaces counts as
        // no title, while spaces around a real one are kept.
        std::optional<std::string> title;
    } cases[] = {
        {"plain", "s = { title = 'Warm', " + settings + " }", "Warm"},
        {"localised", "s = { title = ZSTR '$$$/AgPreset/T=Soft Light', " + settings + " }", "Soft Light"},
        {"key without default", "s = { title = ZSTR '$$$/Preset/Title', " + settings + " }", "Preset/Title"},
        {"default of spaces", "s = { title = ZSTR '$$$/K=   ', " + settings + " }", std::nullopt},
        {"kept untrimmed", "s = { title = ' Warm ', " + settings + " }", " Warm "},
        {"internal name", "s = { internalName = 'Inner', " + settings + " }", "Inner"},
        {"a title that is no text", "s = { title = 3, internalName = 'Inner', " + settings + " }", std::nullopt},
        {"none", "return { " + settings + " }", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = pi::lrtemplate_props(c.text);
        ASSERT_TRUE(read) << c.what << ": " << read.error().message;
        EXPECT_EQ(read->title, c.title) << c.what;
        EXPECT_EQ(read->settings.props, (PropertyMap{{"crs:Exposure2012", {"1"}}})) << c.what;
    }
    // These parse as Lua but have no settings table at value.settings: value is missing or a
    // number, settings is a number or missing, or the document is a plain string.
    for (const char* bad : {"s = { title = 'x' }", "s = { value = 3 }", "s = { value = { settings = 3 } }",
                            "s = { value = { other = {} } }", "'text'"})
        EXPECT_EQ(pi::lrtemplate_props(bad).error(), NO_SETTINGS) << bad;
    // The reader's own failures pass through as they are.
    const auto unterminated = pi::lrtemplate_props("s = { value = { settings = { a = 'x } } }");
    // The quote before x is not closed, so the string swallows the braces and the Lua reader fails
    // before settings are looked for.
    EXPECT_EQ(unterminated.error().kind, ErrorKind::Malformed);
    // Compares the first 19 characters, the length of "unterminated string", and leaves the rest
    // of the message open.
    EXPECT_EQ(unterminated.error().message.substr(0, 19), "unterminated string");
    // Only the first "value" counts.
    EXPECT_EQ(pi::lrtemplate_props("s = { value = 1, value = { settings = {} } }").error(), NO_SETTINGS);
}

}  // namespace
