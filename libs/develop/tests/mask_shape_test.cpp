/*
 * Pins the JSON form of MaskShape and the small calculations some of its kinds offer. One table
 * pairs exact texts with the records they stand for; it drives the round trip and the missing-key
 * test, while the remaining tests carry tables of their own. JSON texts mostly go through
 * read_three, so the text, value and buffered readers must agree before a result is compared, and
 * written adds the same check for the hashing sink. Expected texts are compared byte for byte,
 * which makes key order and number format part of the contract. The closing tests call the shapes'
 * functions directly, without JSON.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mask_json_support.h"
#include "zorva/develop/mask_shape.h"

namespace zj = zorva::json;
using namespace zorva::develop::settings;
using mask_test::read_three;
using mask_test::written;
using zorva::develop::segmask::SegMask;
using zorva::geom::Point;

namespace {

// Has to stay equal to what the grid `seg` in every_kind writes: side 1, the same data, and no
// rect key because that grid has no rect.
const char* const SEG = R"({"side":1,"data":"AwA="})";

// Fills in the grid wherever the pattern says $SEG. The search starts again from the front after a
// replacement, which comes to an end because SEG does not itself contain $SEG.
std::string with_seg(const std::string& pattern) {
    std::string s = pattern;
    for (auto at = s.find("$SEG"); at != std::string::npos; at = s.find("$SEG")) s.replace(at, 4, SEG);
    return s;
}

// One shape of every kind, as written, and the record it stands for.
struct Written {
    // Compared byte for byte with the writer's output, so it must be compact, with keys in written
    // order and whole f64 values spelled with `.0`.
    std::string text;
    MaskShape shape;
};

// Feeds two tests. The first eight rows are the drawn kinds, whose body keys are counted one by
// one further down, so a row added or removed there changes that count too.
std::vector<Written> every_kind() {
    // Just the point is set here. The size 0.03, feather 50 and the other values in the row's text
    // are therefore the defaults of BrushStroke, which this row pins as well.
    BrushStroke stroke;
    stroke.points = {{0.5, 0.25}};
    SegMask seg{1, "AwA=", std::nullopt};
    // Unlike `seg` this grid has a rect, so its text carries the extra `rect` key.
    SegMask part{1, "x", std::array{0.0, 0.0, 0.5, 0.5}};
    BackgroundShape background;
    // With hint, seg and detail left alone, the row shows that an edge is written by itself,
    // without empty neighbours.
    background.edge = -100;
    return {
        {R"({"kind":"brush","strokes":[]})", {BrushShape{}}},
        {R"({"kind":"brush","strokes":[{"points":[{"x":0.5,"y":0.25}],"size":0.03,"feather":50.0,"flow":100.0,)"
         R"("density":100.0,"erase":false,"auto_mask":false}]})",
         {BrushShape{{stroke}}}},
        {R"({"kind":"linear","start":{"x":0.5,"y":0.25},"end":{"x":0.5,"y":0.6}})",
         {LinearShape{{0.5, 0.25}, {0.5, 0.6}}}},
        {R"({"kind":"radial","center":{"x":0.5,"y":0.5},"rx":0.22,"ry":0.16,"angle":-30.0,"feather":50.0,)"
         R"("invert":true})",
         {RadialShape{{0.5, 0.5}, 0.22, 0.16, -30, 50, true}}},
        {R"({"kind":"colorRange","samples":[[0.5,0.01,-0.02],[1.0,0.0,0.0]],"refine":50.0})",
         {ColorRangeShape{{{0.5, 0.01, -0.02}, {1.0, 0.0, 0.0}}, 50}}},
        {R"({"kind":"colorRange","samples":[],"refine":0.0})", {ColorRangeShape{}}},
        {R"({"kind":"luminanceRange","lo":0.6,"hi":1.0,"lo_feather":0.1,"hi_feather":0.25})",
         {LuminanceRangeShape{0.6, 1.0, 0.1, 0.25}}},
        {R"({"kind":"depthRange","lo":-3.5,"hi":2.0,"feather":0.0})", {DepthRangeShape{-3.5, 2.0, 0.0}}},
        {R"({"kind":"subject"})", {SubjectShape{}}},
        {with_seg(R"({"kind":"subject","hint":[{"x":0.5,"y":0.5}],"seg":$SEG,)"
                  R"("detail":[{"side":1,"data":"x","rect":[0.0,0.0,0.5,0.5]}],"edge":35.0})"),
         {SubjectShape{{{0.5, 0.5}}, seg, {part}, 35}}},
        {R"({"kind":"sky"})", {SkyShape{}}},
        {R"({"kind":"background","edge":-100.0})", {background}},
        {R"({"kind":"object","hint":[]})", {ObjectShape{}}},
        {with_seg(R"({"kind":"object","hint":[{"x":0.4,"y":0.6}],"exclude":[{"x":0.1,"y":0.2}],"seg":$SEG})"),
         {ObjectShape{{{0.4, 0.6}}, {{0.1, 0.2}}, seg, {}, 0}}},
        {R"({"kind":"prompt","text":""})", {PromptShape{}}},
        {with_seg(R"({"kind":"prompt","text":"the red car","seg":$SEG,"edge":35.0})"),
         {PromptShape{"the red car", seg, {}, 35}}},
        {R"({"kind":"people","person":3,"parts":["skin","hair"]})", {PeopleShape{3, {"skin", "hair"}}}},
        {R"({"kind":"people","person":0,"parts":[]})", {PeopleShape{}}},
        {R"({"kind":"landscape","class":"mountain"})", {LandscapeShape{"mountain"}}},
    };
}

}  // namespace

TEST(MaskShapeJson, EveryKindReadsAndWritesBack) {
    // One flag for each alternative of the variant, set by index, so two rows of the same kind
    // count once.
    std::vector<bool> seen(MaskShape::KINDS.size());
    for (const auto& w : every_kind()) {
        auto read = read_three<MaskShape>(w.text);
        ASSERT_TRUE(read) << w.text << ": " << read.error().message();
        EXPECT_EQ(*read, w.shape) << w.text;
        // The opposite direction starts from the record built by hand, not from the one just read,
        // so a reader and writer that share a mistake cannot hide it.
        EXPECT_EQ(written(w.shape), w.text);
        // The JSON value holds the same keys, sorted, and reads back to the same shape.
        nlohmann::json v = zj::to_value(w.shape);
        // Compared as JSON values, where key order plays no part. The order itself was settled by
        // the text comparison above.
        EXPECT_EQ(v, nlohmann::json::parse(w.text)) << w.text;
        EXPECT_EQ(zj::from_value<MaskShape>(v).value(), w.shape);
        seen[w.shape.value.index()] = true;
    }
    // The number is written out, so a new kind that gets a row in the table needs this count
    // raised with it.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 13);
}

// When `kind` comes last or in the middle, body keys arrive before it is known which record they
// belong to. The result must be the same as with `kind` in front.
TEST(MaskShapeJson, KindMayStandAnywhere) {
    // The last text also gives its points as [x, y] pairs, so the shorter point form has to
    // survive the late kind as well.
    const std::string cases[] = {
        R"({"start":{"x":0.5,"y":0.25},"end":{"x":0.5,"y":0.6},"kind":"linear"})",
        R"({"start":{"x":0.5,"y":0.25},"kind":"linear","end":{"x":0.5,"y":0.6}})",
        R"({"start":[0.5,0.25],"end":[0.5,0.6],"kind":"linear"})",
    };
    for (const auto& text : cases) {
        auto read = read_three<MaskShape>(text);
        ASSERT_TRUE(read) << text << ": " << read.error().message();
        EXPECT_EQ(*read, (MaskShape{LinearShape{{0.5, 0.25}, {0.5, 0.6}}})) << text;
    }
    // A JSON value sorts its keys, so `end` comes before `kind` here, whereas the direct writer
    // puts `kind` first.
    EXPECT_EQ(zj::value_text(zj::to_value(MaskShape{LinearShape{}})),
              R"({"end":{"x":0.0,"y":0.0},"kind":"linear","start":{"x":0.0,"y":0.0}})");
    // The empty hint has to be present because an object shape requires that key, and the integer
    // 5 is accepted for the f64 edge.
    auto object = read_three<MaskShape>(R"({"edge":5,"hint":[],"kind":"object"})");
    EXPECT_EQ(object.value(), (MaskShape{ObjectShape{{}, {}, std::nullopt, {}, 5}}));
}

TEST(MaskShapeJson, DrawnKindsRefuseEveryMissingBodyKey) {
    int checked = 0;
    for (const auto& w : every_kind()) {
        // Indices 0 to 5 are the drawn kinds, from brush to depthRange. The kinds after them may
        // leave out most of their keys, so the rule tested here does not hold for them.
        if (w.shape.value.index() > 5) continue;
        const auto full = nlohmann::json::parse(w.text);
        for (const auto& [key, value] : full.items()) {
            // Without `kind` the error would be about the kind itself, a case RefusesBadShapes
            // covers.
            if (key == "kind") continue;
            // A fresh copy for each key keeps exactly one key missing, so the message can be
            // matched to that key.
            auto cut = full;
            cut.erase(key);
            auto read = read_three<MaskShape>(zj::value_text(cut));
            ASSERT_FALSE(read) << cut.dump();
            EXPECT_EQ(read.error().message(), "missing field `" + key + "`");
            ++checked;
        }
    }
    // Row by row: 1 + 1 for the brushes, 2 for linear, 6 for radial, 2 + 2 for the colour ranges,
    // 4 for luminance and 3 for depth make 21. Keys inside strokes and points are not cut.
    EXPECT_EQ(checked, 21);  // every body key of the eight drawn shapes above
}

TEST(MaskShapeJson, LearnedKindsLeaveOutAndFillIn) {
    struct Case {
        const char* text;
        const char* written;  // null: as read
    };
    // Zero edges (-0.0 included), empty lists and a null seg vanish on writing. The object's hint
    // and the prompt's text stay even when empty, because reading requires them. Keys foreign to
    // the kind are skipped without a look at their type: sky accepts a string for `strokes`.
    const Case cases[] = {
        {R"({"kind":"subject","edge":0})", R"({"kind":"subject"})"},
        {R"({"kind":"subject","edge":-0.0})", R"({"kind":"subject"})"},
        {R"({"kind":"subject","hint":[],"detail":[],"seg":null})", R"({"kind":"subject"})"},
        {R"({"kind":"background","hint":[[0.25,1]],"edge":35})",
         R"({"kind":"background","hint":[{"x":0.25,"y":1.0}],"edge":35.0})"},
        {R"({"kind":"object","hint":[],"exclude":[],"edge":0.0})", R"({"kind":"object","hint":[]})"},
        {R"({"kind":"prompt","text":"","detail":[]})", R"({"kind":"prompt","text":""})"},
        {R"({"kind":"sky","strokes":"ignored","kind2":1})", R"({"kind":"sky"})"},
        {R"({"kind":"linear","start":{"x":0,"y":0},"end":{"x":1,"y":1},"feather":3})",
         R"({"kind":"linear","start":{"x":0.0,"y":0.0},"end":{"x":1.0,"y":1.0}})"},
    };
    for (const auto& c : cases) {
        auto read = read_three<MaskShape>(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(written(*read), c.written) << c.text;
    }

    const std::string grid = R"({"side":1,"data":"a"})";
    // A detail list of six grids is no error: reading keeps four, and four are written back.
    std::string six = "[" + grid;
    for (int i = 0; i < 5; ++i) six += "," + grid;
    six += "]";
    auto detailed = read_three<MaskShape>(R"({"kind":"subject","detail":)" + six + "}");
    ASSERT_TRUE(detailed);
    EXPECT_EQ(std::get<SubjectShape>(detailed->value).detail.size(), 4u);
    EXPECT_EQ(written(*detailed), R"({"kind":"subject","detail":[)" + grid + "," + grid + "," + grid + "," + grid + "]}");
}

TEST(MaskShapeJson, RefusesBadShapes) {
    // The kinds in the order the message names them. Matching is exact in case and spelling, so
    // `Linear`, `SKY` and `color_range` are all unknown.
    const std::string kinds =
        "expected one of `brush`, `linear`, `radial`, `colorRange`, `luminanceRange`, `depthRange`, `subject`, "
        "`sky`, `background`, `object`, `prompt`, `people`, `landscape`";
    struct Case {
        std::string text;
        std::string message;
    };
    // In the array form the reported length counts the kind too: linear with three points has
    // length 4 against at most 2 values. A null `detail` is refused, although a null `seg` counts
    // as absent.
    const Case cases[] = {
        {R"({"start":{"x":0,"y":0}})", "missing field `kind`"},
        {R"({"kind":"Linear"})", "unknown variant `Linear`, " + kinds},
        {R"({"kind":"color_range","samples":[],"refine":0})", "unknown variant `color_range`, " + kinds},
        {R"({"kind":"SKY"})", "unknown variant `SKY`, " + kinds},
        {R"({"kind":3,"samples":[],"refine":0})", "invalid type: integer `3`, expected a string"},
        {R"({"kind":null})", "invalid type: null, expected a string"},
        {"5", "invalid type: integer `5`, expected internally tagged enum MaskShape"},
        {"null", "invalid type: null, expected internally tagged enum MaskShape"},
        {R"({"kind":"linear","start":{"x":0,"y":0}})", "missing field `end`"},
        {R"({"kind":"radial","center":[0,0],"rx":1,"ry":1,"angle":0,"feather":0})", "missing field `invert`"},
        {R"({"kind":"radial","center":[0,0],"rx":1,"ry":1,"angle":0,"feather":0,"invert":1})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"kind":"radial","center":[0,0],"rx":"1","ry":1,"angle":0,"feather":0,"invert":true})",
         R"(invalid type: string "1", expected f64)"},
        {R"({"kind":"luminanceRange","lo":null,"hi":1,"lo_feather":0,"hi_feather":0})",
         "invalid type: null, expected f64"},
        {R"({"kind":"colorRange","samples":[[1,2]],"refine":0})", "invalid length 2, expected an array of length 3"},
        {R"({"kind":"linear","start":{"x":0},"end":{"x":1,"y":1}})", "missing field `y`"},
        {R"({"kind":"object"})", "missing field `hint`"},
        {R"({"kind":"prompt"})", "missing field `text`"},
        {R"({"kind":"people","person":1})", "missing field `parts`"},
        {R"({"kind":"people","parts":[]})", "missing field `person`"},
        {R"({"kind":"people","person":-1,"parts":[]})", "invalid value: integer `-1`, expected u32"},
        {R"({"kind":"people","person":1.5,"parts":[]})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"kind":"landscape"})", "missing field `class`"},
        {R"({"kind":"subject","detail":null})", "invalid type: null, expected a list of segmentations"},
        {R"({"kind":"subject","seg":{"side":1}})", "missing field `data`"},
        {R"({"kind":"prompt","text":"a","detail":[{"side":1,"data":"a"},{"side":2}]})", "missing field `data`"},
        {"[]", "invalid length 0, expected the kind followed by its values"},
        {R"(["sky",1])", "invalid length 2, expected the kind and at most 0 values of sky"},
        {R"(["linear",[0,0]])", "missing field `end`"},
        {R"(["linear",[0,0],[1,1],[2,2]])", "invalid length 4, expected the kind and at most 2 values of linear"},
        {R"(["object"])", "missing field `hint`"},
    };
    for (const auto& c : cases) {
        auto read = read_three<MaskShape>(c.text);
        ASSERT_FALSE(read) << c.text;
        // The whole message can be compared because read_three hands back the buffered reader's
        // error, which carries no line or column.
        EXPECT_EQ(read.error().message(), c.message) << c.text;
    }
    // A repeated key only exists in text and buffered content.
    for (const char* text : {R"({"kind":"sky","kind":"sky"})",
                             R"({"kind":"linear","start":[0,0],"end":[1,1],"start":[0,0]})"}) {
        // Passing false leaves the JSON value out of the comparison, since it has already merged
        // the repeated keys and may read without error.
        auto read = read_three<MaskShape>(text, false);
        ASSERT_FALSE(read) << text;
        // A prefix test, so one check serves both texts whichever key was repeated.
        EXPECT_EQ(read.error().message().rfind("duplicate field `", 0), 0u) << read.error().message();
    }
}

TEST(MaskShapeJson, ArrayForm) {
    struct Case {
        const char* text;
        MaskShape expected;
    };
    // The values after the kind follow the field order and may stop early where the rest has
    // defaults. In the prompt row null stands for no seg, [] for no detail and -20 for the edge.
    const Case cases[] = {
        {R"(["linear",[0.5,0.25],{"x":0.5,"y":0.6}])", {LinearShape{{0.5, 0.25}, {0.5, 0.6}}}},
        {R"(["sky"])", {SkyShape{}}},
        {R"(["subject"])", {SubjectShape{}}},
        {R"(["background",[[0.5,0.5]]])", {BackgroundShape{{{{0.5, 0.5}}, std::nullopt, {}, 0}}}},
        {R"(["object",[]])", {ObjectShape{}}},
        {R"(["prompt","sky line",null,[],-20])", {PromptShape{"sky line", std::nullopt, {}, -20}}},
        {R"(["people",7,["hair"]])", {PeopleShape{7, {"hair"}}}},
        {R"(["depthRange",1,2,3])", {DepthRangeShape{1, 2, 3}}},
    };
    for (const auto& c : cases) {
        auto read = read_three<MaskShape>(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
}

TEST(MaskShapeJson, NonFiniteNumbersAreWrittenAsNullAndDoNotReadBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two fields are not finite and the rest are ordinary, so the text shows that null replaces
    // just the affected numbers.
    const MaskShape radial{RadialShape{{0.5, nan}, std::numeric_limits<double>::infinity(), 0.1, 0, 50, false}};
    const std::string text = written(radial);
    EXPECT_EQ(text,
              R"({"kind":"radial","center":{"x":0.5,"y":null},"rx":null,"ry":0.1,"angle":0.0,"feather":50.0,)"
              R"("invert":false})");
    EXPECT_TRUE(zj::to_value(radial)["rx"].is_null());
    // Null is not accepted as an f64, so such a shape can be written but not loaded again.
    EXPECT_FALSE(zj::from_text<MaskShape>(text));
}

TEST(MaskShapeEquality, ComparesKindAndEveryField) {
    RadialShape r{{0.5, 0.5}, 0.2, 0.1, 0, 50, false};
    RadialShape flipped = r;
    flipped.invert = true;
    EXPECT_NE(MaskShape{r}, MaskShape{flipped});
    // NaN differs from itself, so a shape holding one is unequal even to itself. Code that detects
    // changes by comparing shapes would see a change every time.
    r.rx = std::numeric_limits<double>::quiet_NaN();
    const MaskShape nan_shape{r};
    EXPECT_NE(nan_shape, nan_shape);
    EXPECT_EQ(MaskShape{SkyShape{}}, MaskShape{SkyShape{}});
    // Both are at their defaults, so the kind alone makes them differ.
    EXPECT_NE(MaskShape{SubjectShape{}}, MaskShape{BackgroundShape{}});
    // Zero and -0.0 compare equal as doubles, and so do the shapes holding them.
    EXPECT_EQ((MaskShape{LinearShape{{0.0, 1}, {1, 1}}}), (MaskShape{LinearShape{{-0.0, 1}, {1, 1}}}));
    EXPECT_EQ(MaskShape{BackgroundShape{}}.kind(), "background");
}

TEST(MaskShapeCoverage, SmallFunctionsOfTheFields) {
    // The values fit 0.015 + 0.06 × refine / 100 with refine held to 0..100: 50 gives 0.045, 250
    // counts as 100 and gives 0.075, and -5 counts as 0.
    EXPECT_DOUBLE_EQ((ColorRangeShape{{}, 0}.tolerance()), 0.015);
    EXPECT_DOUBLE_EQ((ColorRangeShape{{}, 50}.tolerance()), 0.045);
    EXPECT_DOUBLE_EQ((ColorRangeShape{{}, 250}.tolerance()), 0.075);
    EXPECT_DOUBLE_EQ((ColorRangeShape{{}, -5}.tolerance()), 0.015);
    // A hundredth of the feather, held to 0.01..1, so a feather of 0 still gives a fraction above
    // zero.
    EXPECT_DOUBLE_EQ((RadialShape{{}, 1, 1, 0, 0, false}.feather_fraction()), 0.01);
    EXPECT_DOUBLE_EQ((RadialShape{{}, 1, 1, 0, 40, false}.feather_fraction()), 0.4);
    EXPECT_DOUBLE_EQ((RadialShape{{}, 1, 1, 0, 400, false}.feather_fraction()), 1.0);
    // Positive edges leave the steepness at 1. Negative ones fit 1 + 7 × -edge / 100, so -50 gives
    // 4.5, and below -100 it stays at 8.
    EXPECT_DOUBLE_EQ(edge_steepness(0), 1.0);
    EXPECT_DOUBLE_EQ(edge_steepness(100), 1.0);
    EXPECT_DOUBLE_EQ(edge_steepness(-50), 4.5);
    EXPECT_DOUBLE_EQ(edge_steepness(-100), 8.0);
    EXPECT_DOUBLE_EQ(edge_steepness(-300), 8.0);
}

TEST(MaskShapeCoverage, PeoplePartsChooseTheirMattes) {
    using M = PeopleShape::Mattes;
    struct Case {
        std::vector<std::string> parts;
        M expected;
    };
    // Case does not matter, and `skin`, `teeth` and `glasses` are found within longer names. The
    // whole person needs its full name, hence nothing for `persons`, and once chosen it replaces
    // the single parts: `hair` beside it sets no hair matte.
    const Case cases[] = {
        {{"Skin tone", "HAIR"}, M{.skin = true, .hair = true}},
        {{"Entire Person"}, M{.whole_person = true}},
        {{"hair", "entireperson"}, M{.whole_person = true}},
        {{"PERSON"}, M{.whole_person = true}},
        {{"persons"}, M{}},
        {{"S\u212AIN"}, M{.skin = true}},  // the Kelvin sign lowers to k
        {{"face"}, M{}},
        {{}, M{}},
        {{"upper teeth", "sunglasses"}, M{.teeth = true, .glasses = true}},
    };
    for (const auto& c : cases) EXPECT_EQ((PeopleShape{0, c.parts}.mattes()), c.expected) << c.parts.size();
}

TEST(MaskShapeLimits, PromptTextIsCutOnACharacterBoundary) {
    const std::string two_byte = "\xC3\xA9";  // é
    struct Case {
        std::string text;
        // Counted in bytes, not characters.
        std::size_t kept;
    };
    // The limit is 1000 bytes. With 997 letters the four-byte character would end at byte 1001, so
    // it is dropped whole and 997 remain; with 996 it ends exactly at 1000 and stays, and just the
    // `b` is lost.
    const Case cases[] = {
        {"", 0},
        {std::string(1000, 'a'), 1000},
        {std::string(1001, 'a'), 1000},
        {std::string(999, 'a') + two_byte, 999},  // bytes 1000 and 1001 are one character
        {std::string(998, 'a') + two_byte + "b", 1000},
        {std::string(997, 'a') + "\xF0\x9F\x99\x82" + "b", 997},
        {std::string(996, 'a') + "\xF0\x9F\x99\x82" + "b", 1000},
    };
    for (const auto& c : cases) {
        const auto kept = PromptShape::text_within_limit(c.text);
        EXPECT_EQ(kept.size(), c.kept) << c.text.size();
        // The result is a plain prefix of the input, with nothing such as an ellipsis added.
        EXPECT_EQ(kept, std::string_view(c.text).substr(0, c.kept));
    }
}
