/*
 * Pins how watermark settings are read from JSON, written back and checked. Three readers are
 * exercised: the record reader works on JSON text, watermark_from_json on a parsed value and also
 * spreads the `inset` shorthand, and check_watermark gives the message shown for a bad setting.
 * The inset and check tests pass their JSON through one parsing helper, while the record reader
 * gets its text raw. The checks run as a table, one named test per row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/watermark/json_codecs.h"
#include "zorva/watermark/watermark.h"

namespace {

using namespace zorva::watermark;
using zorva::pipeline::output::OutputSpace;
namespace zj = zorva::json;

// A text that doesn't parse is recorded as a failure without stopping the test, and null stands in
// for the value so there is still something to hand on.
nlohmann::json params(std::string_view text) {
    auto v = zj::parse_value(text);
    EXPECT_TRUE(v) << text;
    return v ? std::move(*v) : nlohmann::json();
}

TEST(Watermark, InsetSetsBothUnlessOneIsGiven) {
    auto both = watermark_from_json(params(R"({"inset": 0.1})"));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->inset_x, 0.1f);
    EXPECT_EQ(both->inset_y, 0.1f);
    auto one = watermark_from_json(params(R"({"inset": 0.1, "insetY": 0.2})"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->inset_x, 0.1f);
    EXPECT_EQ(one->inset_y, 0.2f);
    // With both sides given, the shorthand's 0.1 reaches neither of them.
    auto neither = watermark_from_json(params(R"({"inset": 0.1, "insetX": 0.3, "insetY": 0.2})"));
    ASSERT_TRUE(neither);
    EXPECT_EQ(neither->inset_x, 0.3f);
    EXPECT_EQ(neither->inset_y, 0.2f);
    // The shorthand's value is read where it was put.
    auto bad = watermark_from_json(params(R"({"inset": "wide", "insetX": 0.3})"));
    // insetX is already given, so "wide" can only go to insetY and fails there as a number.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), R"(invalid type: string "wide", expected f32)");
    // A bare string is refused here, though check_watermark accepts the same form.
    EXPECT_FALSE(watermark_from_json(params("\"text\"")));
}

// Each text has one fault that must fail the whole read. Whole numbers are strict: 90.0 is no u16,
// 70000 is past 65535 and 256 is past 255.
TEST(Watermark, RecordReaderFailsWhole) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"text": "a", "text": "b"})", "duplicate field `text`"},
        {R"({"text": "a", "vertical": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"anchor": "middle"})", "unknown variant `middle`"},
        {R"({"rotation": 90.0})", "invalid type: floating point `90.0`, expected u16"},
        {R"({"rotation": 70000})", "invalid value: integer `70000`, expected u16"},
        {R"({"color": [255, 0]})", "invalid length 2"},
        {R"({"color": [255, 0, 0, 0]})", "trailing characters"},
        {R"({"color": [256, 0, 0]})", "invalid value: integer `256`, expected u8"},
        {R"({"size": "big"})", R"(invalid type: string "big", expected f32)"},
        {R"("Sample")", "invalid type: string \"Sample\""},
    };
    for (const auto& c : cases) {
        // The raw text is needed for the duplicate `text` row, because a parsed JSON object holds
        // each key once and the repeat would be gone.
        auto r = zj::from_text<Watermark>(c.text);
        ASSERT_FALSE(r) << c.text;
        // Only a part of the message is looked for, so words around it may change without breaking
        // the row.
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << c.text << ": " << r.error().message();
    }
    // Unknown keys and the shorthand are passed over by the record reader itself.
    auto skipped = zj::from_text<Watermark>(R"({"inset": 0.3, "font": "Menlo", "text": "a"})");
    ASSERT_TRUE(skipped);
    // Equality with a watermark that has only its text set shows that the 0.3 reached neither
    // inset: spreading it is the work of watermark_from_json.
    EXPECT_EQ(*skipped, Watermark{.text = "a"});
}

TEST(Watermark, WrittenInDeclarationOrderAsTextAndSortedAsValue) {
    Watermark w{.text = "© Ana", .vertical = true, .size = 0.05f, .opacity = 0.5f, .anchor = Anchor::TopLeft,
                .inset_x = 0.01f, .inset_y = 0.3f, .rotation = 270, .color = {1, 2, 3}, .shadow = false,
                .image = "logo.png", .image_width = 0.25f, .output_space = OutputSpace::Rec2020};
    // The floats are written in their short form: 0.05f widened to a double would print as
    // 0.05000000074505806. The output space is set above but has no key here.
    EXPECT_EQ(zj::to_text(w),
              R"({"text":"© Ana","vertical":true,"size":0.05,"opacity":0.5,"anchor":"topLeft","insetX":0.01,)"
              R"("insetY":0.3,"rotation":270,"color":[1,2,3],"shadow":false,"image":"logo.png","imageWidth":0.25})");
    // The JSON library's object keeps its keys sorted, so the declaration order seen in the text
    // is lost in the value.
    const nlohmann::json value = zj::to_value(w);
    std::vector<std::string> keys;
    for (const auto& [key, _] : value.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"anchor", "color", "image", "imageWidth", "insetX", "insetY", "opacity",
                                              "rotation", "shadow", "size", "text", "vertical"}));
    auto back = watermark_from_json(value);
    ASSERT_TRUE(back);
    // The output space isn't written, so it can't come back; it is cleared in a copy before the
    // two are compared.
    Watermark expected = w;
    expected.output_space.reset();
    EXPECT_EQ(*back, expected);
    EXPECT_NE(*back, w);  // equality counts the output space
}

struct WatermarkCheckCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores only.
    std::string name;
    std::string value;
    std::string message;  // empty: accepted
};

std::vector<WatermarkCheckCase> watermark_check_cases() {
    const std::string not_object =
        "`watermark` must be text or an object {text, vertical, size, opacity, anchor, insetX, insetY, inset, "
        "rotation, color, shadow, image, imageWidth}";
    const std::string size = "`watermark.size` must be a number 0.005..0.5 (fraction of the short edge)";
    const std::string color = "`watermark.color` must be [r, g, b] with 0..255 each (sRGB)";
    const std::string rotation = "`watermark.rotation` must be 0, 90, 180 or 270 (degrees clockwise)";
    // Range ends are inside the range: size 0.005 and 0.5 pass, 0.0049 and 0.6 don't. In
    // `anchor_before_opacity` both keys are bad and opacity is written first, yet anchor is
    // answered, so the order in the text doesn't decide. A key wrong only in its capitals gets a
    // suggestion, any other unknown key the full list.
    return {
        {"text_form", R"("anything at all")", ""},
        {"empty_object", "{}", ""},
        {"every_key", R"({"text": "a", "vertical": true, "size": 0.5, "opacity": 0, "anchor": "center",
            "insetX": 0.4, "insetY": 0, "inset": 0.2, "rotation": 180, "color": [0, 128, 255], "shadow": false,
            "image": "", "imageWidth": 0.01})", ""},
        {"null", "null", not_object},
        {"bool", "true", not_object},
        {"number", "3", not_object},
        {"empty_array", "[]", not_object},
        {"size_too_large", R"({"size": 0.6})", size},
        {"size_text", R"({"size": "big"})", size},
        {"size_top", R"({"size": 0.5})", ""},
        {"size_bottom", R"({"size": 0.005})", ""},
        {"size_below", R"({"size": 0.0049})", size},
        {"anchor_before_opacity", R"({"opacity": 1.5, "anchor": "middle"})",
         "`watermark.anchor` must be one of topLeft|top|topRight|left|center|right|bottomLeft|bottom|bottomRight"},
        {"opacity_high", R"({"opacity": 1.5})", "`watermark.opacity` must be a number 0..1 (0 = invisible, 1 = solid)"},
        {"inset_high", R"({"inset": 0.5})", "`watermark.inset` must be a number 0..0.4 (fraction of the short edge)"},
        {"inset_x_negative", R"({"insetX": -0.1})",
         "`watermark.insetX` must be a number 0..0.4 (fraction of the short edge)"},
        {"image_width_small", R"({"imageWidth": 0})",
         "`watermark.imageWidth` must be a number 0.01..1 (fraction of the photo's width)"},
        {"rotation_45", R"({"rotation": 45})", rotation},
        {"rotation_fraction", R"({"rotation": 90.0})", rotation},
        {"rotation_270", R"({"rotation": 270})", ""},
        {"color_red", R"({"color": [255, 0, 0]})", ""},
        {"color_short", R"({"color": [255, 0]})", color},
        {"color_fraction", R"({"color": [255, 0, 0.5]})", color},
        {"color_above", R"({"color": [256, 0, 0]})", color},
        {"text_number", R"({"text": 5})", "`watermark.text` must be a string"},
        {"image_null", R"({"image": null})", "`watermark.image` must be a string"},
        {"shadow_text", R"({"shadow": "yes"})", "`watermark.shadow` must be true or false"},
        {"capital_size", R"({"Size": 0.1})", "unknown watermark key `Size` (did you mean `size`?)"},
        {"font", R"({"font": "Menlo"})",
         "unknown watermark key `font` (one of text, vertical, size, opacity, anchor, insetX, insetY, inset, "
         "rotation, color, shadow, image, imageWidth)"},
    };
}

class WatermarkCheck : public testing::TestWithParam<WatermarkCheckCase> {};

TEST_P(WatermarkCheck, AnswersTheFirstBadKey) {
    const auto r = check_watermark(params(GetParam().value));
    // An accepted value has no error to read, so this branch must return before the message is
    // compared.
    if (GetParam().message.empty()) {
        EXPECT_TRUE(r) << r.error();
        return;
    }
    ASSERT_FALSE(r);
    // The whole message is compared, so any change of wording in check_watermark has to be made in
    // the table too.
    EXPECT_EQ(r.error(), GetParam().message);
}

// The lambda replaces the default numbering, so a failing row shows up as, say,
// AnswersTheFirstBadKey/size_below.
INSTANTIATE_TEST_SUITE_P(Export, WatermarkCheck, testing::ValuesIn(watermark_check_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
