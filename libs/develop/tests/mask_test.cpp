/*
 * Checks how masks, their components and their local adjustments are read from JSON and written
 * back, and which messages bad input gives. The first tests hand short texts to read_three and
 * compare the records. The later ones go the other way: they build records from extreme values and
 * send them through compact text, pretty text, JSON value and buffered content. Their builders
 * stack up, with strokes and grids going into shapes and the shapes into one large mask, so a
 * failure in the mask is best traced through the smaller records, which are checked before it.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mask_json_support.h"
#include "zorva/develop/mask.h"

namespace zj = zorva::json;
using namespace zorva::develop::settings;
using mask_test::read_three;
using mask_test::written;

namespace {

// Also spliced into the expected text of whole masks, so a changed adjustment key or default shows
// up in several tests. The amount is the one default that is not zero.
const std::string DEFAULT_ADJUST =
    R"({"temp":0.0,"tint":0.0,"exposure":0.0,"contrast":0.0,"highlights":0.0,"shadows":0.0,"whites":0.0,)"
    R"("blacks":0.0,"texture":0.0,"clarity":0.0,"dehaze":0.0,"hue":0.0,"saturation":0.0,"sharpness":0.0,)"
    R"("noise":0.0,"moire":0.0,"defringe":0.0,"color_hue":0.0,"color_sat":0.0,"amount":100.0})";

// The shortest valid shape, used to fill the `shape` key that a component cannot do without.
const std::string SKY = R"({"kind":"sky"})";

}  // namespace

TEST(LocalAdjustmentsJson, WritesAllTwentyKeysInFieldOrder) {
    EXPECT_EQ(written(LocalAdjustments{}), DEFAULT_ADJUST);
    LocalAdjustments a;
    a.exposure = 0.5;
    const std::string text = written(a);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind(R"({"temp":0.0,"tint":0.0,"exposure":0.5,)", 0), 0u);
    // The JSON value sorts its keys, which moves `amount` from last place to first.
    EXPECT_EQ(zj::value_text(zj::to_value(a)).rfind(R"({"amount":100.0,"blacks":0.0,"clarity":0.0,"color_hue")", 0),
              0u);
    a.amount = std::numeric_limits<double>::quiet_NaN();
    // The closing brace in the pattern also shows that `amount` is the last key written.
    EXPECT_NE(written(a).find(R"("amount":null})"), std::string::npos);
}

TEST(LocalAdjustmentsJson, Reading) {
    LocalAdjustments half;
    half.amount = 50;
    LocalAdjustments lit;
    lit.exposure = 1;
    LocalAdjustments two;
    two.exposure = 2;
    struct Case {
        const char* text;
        LocalAdjustments expected;
    };
    // In the array form the third value is the exposure, so [0,0,1] equals {"exposure":1}. Values
    // that are not given keep their defaults, the amount of 100 among them, and the unknown
    // `vibrance` is skipped.
    const Case cases[] = {
        {"{}", LocalAdjustments{}},      {R"({"amount":50})", half},   {R"({"exposure":1})", lit},
        {R"({"exposure":2})", two},      {R"({"vibrance":10,"exposure":2})", two},
        {"[0,0,1]", lit},                {"[]", LocalAdjustments{}},
    };
    for (const auto& c : cases) {
        auto read = read_three<LocalAdjustments>(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
    // One value more than there are fields.
    const std::string twenty_one = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
    // Null does not mean the default here: a key may be left out, but if present it must hold a
    // number.
    for (const std::string& bad : {std::string(R"({"exposure":"2"})"), std::string(R"({"exposure":null})"),
                                   std::string(R"({"amount":true})"), twenty_one, std::string("7")}) {
        EXPECT_FALSE(read_three<LocalAdjustments>(bad)) << bad;
    }
}

TEST(MaskJson, EmptyObjectIsTheDefaultMask) {
    auto m = read_three<Mask>("{}");
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(*m, Mask{});
    EXPECT_EQ(m->name, "Mask 1");
    EXPECT_TRUE(m->visible);
    // The default amount applies even though the whole `adjust` object is missing.
    EXPECT_EQ(m->adjust.amount, 100.0);
    // No `refine` key appears at the end, because it is zero.
    EXPECT_EQ(written(*m),
              R"({"id":0,"name":"Mask 1","visible":true,"invert":false,"components":[],"adjust":)" + DEFAULT_ADJUST + "}");
}

TEST(MaskJson, RefineOnlyWhenNotZero) {
    Mask m;
    // Negative zero equals zero, so it must not bring the key back.
    m.refine = -0.0;
    EXPECT_EQ(written(m).find("refine"), std::string::npos);
    m.refine = 12.5;
    const std::string text = written(m);
    // The last 16 characters take in the brace that closes `adjust`, which proves that `refine`
    // comes directly after it and ends the object.
    EXPECT_EQ(text.substr(text.size() - 16), R"(},"refine":12.5})");
    EXPECT_EQ(zj::from_text<Mask>(text).value(), m);
}

TEST(MaskJson, ComponentDefaultsAndNames) {
    auto bare = read_three<MaskComponent>(R"({"shape":)" + SKY + "}");
    ASSERT_TRUE(bare) << bare.error().message();
    EXPECT_FALSE(bare->name);
    EXPECT_EQ(bare->op, MaskOp::Add);
    EXPECT_FALSE(bare->invert);
    // An absent name leaves no key, while `op` and `invert` are written even at their defaults.
    EXPECT_EQ(written(*bare), R"({"op":"add","invert":false,"shape":)" + SKY + "}");

    // Null reads as no name, but an empty string is a name of its own and is written back as one.
    // Merging the two would change stored masks.
    auto null_name = read_three<MaskComponent>(R"({"name":null,"shape":)" + SKY + "}");
    EXPECT_FALSE(null_name.value().name);
    auto empty_name = read_three<MaskComponent>(R"({"name":"","shape":)" + SKY + "}");
    EXPECT_EQ(empty_name.value().name, std::optional<std::string>(""));
    EXPECT_EQ(written(*empty_name), R"({"name":"","op":"add","invert":false,"shape":)" + SKY + "}");

    // An operation may also be an object with the variant as its key and null as its content.
    auto subtract = read_three<MaskComponent>(R"({"op":{"subtract":null},"shape":)" + SKY + "}");
    EXPECT_EQ(subtract.value().op, MaskOp::Subtract);
    // Without keys the order is name, op, invert, shape.
    auto positional = read_three<MaskComponent>(R"(["n","intersect",true,)" + SKY + "]");
    EXPECT_EQ(positional.value(), (MaskComponent{"n", MaskOp::Intersect, true, MaskShape{SkyShape{}}}));
}

TEST(MaskJson, RefusesBadMasks) {
    struct Case {
        std::string text;
        std::string message;
    };
    // 4294967296 is one more than a u32 can hold and is refused rather than wrapped to 0. A bad
    // second component fails the mask although the first is fine. In the last row the outer array
    // is taken as a mask in array form, so the inner array lands where the id belongs.
    const Case cases[] = {
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"({"name":3})", "invalid type: integer `3`, expected a string"},
        {R"({"visible":"true"})", R"(invalid type: string "true", expected a boolean)"},
        {R"({"refine":"1"})", R"(invalid type: string "1", expected f64)"},
        {R"({"components":{}})", "invalid type: map, expected a sequence"},
        {R"({"id":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"id":1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"id":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"components":[{"op":"add"}]})", "missing field `shape`"},
        {R"({"components":[{"op":"Add","shape":{"kind":"sky"}}]})",
         "unknown variant `Add`, expected one of `add`, `subtract`, `intersect`"},
        {R"({"components":[{"op":"union","shape":{"kind":"sky"}}]})",
         "unknown variant `union`, expected one of `add`, `subtract`, `intersect`"},
        {R"({"components":[{"shape":{"kind":"sky"}},{"shape":{"kind":"linear"}}]})", "missing field `start`"},
        {R"({"adjust":{"exposure":null}})", "invalid type: null, expected f64"},
        {R"([["n","add",false,{"kind":"sky"}]])", "invalid type: sequence, expected u32"},
    };
    for (const auto& c : cases) {
        auto read = read_three<Mask>(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error().message(), c.message) << c.text;
    }
    // A mask has seven values in array form, from id to refine, so the eighth is refused.
    EXPECT_FALSE(read_three<Mask>(R"([1,"n",true,false,[],{},0,"extra"])"));
    // The array ends before the shape, which has no default to fall back on.
    EXPECT_FALSE(read_three<MaskComponent>(R"([null,"add"])"));
    // An operation is known by its name; its number is not accepted, neither from text nor from a
    // JSON value.
    EXPECT_FALSE(zj::from_text<MaskOp>("0"));
    EXPECT_FALSE(zj::from_value<MaskOp>(0));
}

TEST(MaskJson, UnknownKeysAreIgnoredAndNotWrittenBack) {
    auto m = read_three<Mask>(R"({"id":4,"colour":"red","components":[{"shape":{"kind":"sky"},"weight":2}]})");
    ASSERT_TRUE(m) << m.error().message();
    const std::string text = written(*m);
    EXPECT_EQ(text.find("colour"), std::string::npos);
    EXPECT_EQ(text.find("weight"), std::string::npos);
    // Array forms may be nested: the component is an array that holds an object shape, and [1] for
    // the adjustments sets `temp` alone.
    auto positional = read_three<Mask>(R"([7,"Sky",false,true,[[null,"add",false,{"kind":"sky"}]],[1],12.5])");
    ASSERT_TRUE(positional) << positional.error().message();
    EXPECT_EQ(positional->id, 7u);
    EXPECT_EQ(positional->adjust.temp, 1.0);
    EXPECT_EQ(positional->components.size(), 1u);
}

TEST(MaskJson, ListsReadWholeAndInOrder) {
    std::string list = "[";
    // The ids run from 0 to 149, so the size and the last id together show that a long list is
    // neither cut short nor shifted at its end.
    for (int i = 0; i < 150; ++i) list += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
    list += "]";
    auto masks = read_three<std::vector<Mask>>(list);
    ASSERT_TRUE(masks) << masks.error().message();
    EXPECT_EQ(masks->size(), 150u);
    EXPECT_EQ(masks->back().id, 149u);
    // One bad entry fails the whole list.
    EXPECT_FALSE(read_three<std::vector<Mask>>(R"([{"id":1},{"name":null}])"));

    Mask a;
    a.components = {{std::nullopt, MaskOp::Add, false, {SkyShape{}}},
                    {std::nullopt, MaskOp::Subtract, false, {SubjectShape{}}}};
    Mask b = a;
    // Same components, other order: masks count as different, so code that reorders components
    // changes the mask.
    std::swap(b.components[0], b.components[1]);
    EXPECT_NE(a, b);
}

// ---- every record through every writer and reader ---------------------------------------

namespace {

// Takes a record through each writer and reader. It relies on ==, so the record must not hold NaN,
// which differs from itself and is written as null. A failed ASSERT leaves just this helper, and
// the caller goes on with its next record.
template <class T>
void expect_round_trip(const T& v, const std::string& what) {
    const std::string text = written(v);
    auto from_text = zj::from_text<T>(text);
    ASSERT_TRUE(from_text) << what << ": " << from_text.error().message() << "\n" << text;
    EXPECT_EQ(*from_text, v) << what;
    // Writing the read record again catches what == lets pass, such as -0.0 coming back as 0.0.
    EXPECT_EQ(zj::to_text(*from_text), text) << what;
    auto pretty = zj::from_text<T>(zj::to_pretty_text(v));
    ASSERT_TRUE(pretty) << what << ": " << pretty.error().message();
    EXPECT_EQ(*pretty, v) << what;
    auto from_value = zj::from_value<T>(zj::to_value(v));
    ASSERT_TRUE(from_value) << what << ": " << from_value.error().message();
    EXPECT_EQ(*from_value, v) << what;
    auto from_content = zj::from_content<T>(zj::parse_content(text).value());
    ASSERT_TRUE(from_content) << what << ": " << from_content.error().message();
    EXPECT_EQ(*from_content, v) << what;
}

// The largest, the smallest positive and the lowest double. All are finite, since an infinity
// would be written as null and refused on reading.
constexpr double BIG = std::numeric_limits<double>::max();
constexpr double TINY = std::numeric_limits<double>::denorm_min();
constexpr double LOW = std::numeric_limits<double>::lowest();

LocalAdjustments extreme_adjustments() {
    LocalAdjustments a;
    double v = BIG;
    // The fields are listed by hand, so one added later keeps its default here until it is named.
    for (double* f : {&a.temp, &a.tint, &a.exposure, &a.contrast, &a.highlights, &a.shadows, &a.whites, &a.blacks,
                      &a.texture, &a.clarity, &a.dehaze, &a.hue, &a.saturation, &a.sharpness, &a.noise, &a.moire,
                      &a.defringe, &a.color_hue, &a.color_sat, &a.amount}) {
        *f = v;
        // Cycles through BIG, LOW, TINY and -0.1. Neighbouring fields thus differ, and two that
        // were swapped in a reader or writer would show up.
        v = v == BIG ? LOW : v == LOW ? TINY : v == TINY ? -0.1 : BIG;
    }
    return a;
}

BrushStroke extreme_stroke() {
    BrushStroke s;
    s.points = {{BIG, LOW}, {TINY, -TINY}, {-1000, 1000}};
    s.size = TINY;
    s.feather = LOW;
    s.flow = 1e-300;
    s.density = 123456789.125;
    s.erase = true;
    s.auto_mask = true;
    // These are floats, not doubles: 0.1f has to come back as the same float after passing through
    // decimal text.
    s.pressure = {std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), -0.0f, 0.1f, 2.5f};
    return s;
}

std::vector<zorva::develop::segmask::SegMask> four_grids() {
    using zorva::develop::segmask::SegMask;
    std::vector<float> logits(288 * 288);
    // A repeating ramp from -16 to about 17.2, giving logits of both signs.
    for (std::size_t i = 0; i < logits.size(); ++i) logits[i] = static_cast<float>(i % 300) / 9.0f - 16.0f;
    // The last two are built directly. One is empty with side 0, the other has the largest u32
    // side and data that is not base64 and needs escaping, so reading a record must not depend on
    // its data being decodable.
    return {SegMask::from_logits(288, logits), SegMask::from_logits_in(2, logits, LOW, -0.0, BIG, TINY),
            SegMask{0, "", std::array{0.0, 0.0, 0.0, 0.0}}, SegMask{4294967295u, "@@ not base64 \n\"\\", std::nullopt}};
}

std::vector<MaskShape> extreme_shapes() {
    const std::vector<zorva::geom::Point> points{{BIG, LOW}, {TINY, 0.5}};
    // Four grids are also the most that reading keeps in a detail list. A fifth would be dropped
    // and the round trip would fail.
    const auto grids = four_grids();
    // Mixes quotes, a backslash, control characters and multi-byte characters. At over 2000 bytes
    // it is longer than text_within_limit allows, so the prompt below shows that reading does not
    // shorten the text.
    const std::string text = "a \"quoted\" \\ \n\t\x01 ünïcödé 🙂 " + std::string(2000, 'x');
    BackgroundShape background;
    background.hint = points;
    background.seg = grids[1];
    background.detail = grids;
    background.edge = -100;
    return {
        {BrushShape{{extreme_stroke(), BrushStroke{}, extreme_stroke()}}},
        {LinearShape{{BIG, LOW}, {TINY, -TINY}}},
        {RadialShape{{LOW, BIG}, TINY, BIG, -3600, 1e-310, true}},
        {ColorRangeShape{std::vector<std::array<double, 3>>(20, {BIG, LOW, TINY}), LOW}},
        {LuminanceRangeShape{BIG, LOW, TINY, -TINY}},
        {DepthRangeShape{LOW, BIG, TINY}},
        {SubjectShape{points, grids[0], grids, BIG}},
        {SkyShape{}},
        {background},
        {ObjectShape{points, points, grids[3], grids, LOW}},
        {PromptShape{text, grids[2], grids, TINY}},
        {PeopleShape{4294967295u, std::vector<std::string>(100, text)}},
        {LandscapeShape{text}},
    };
}

}  // namespace

TEST(MaskRoundTrip, EveryRecordWithDefaultAndExtremeValues) {
    expect_round_trip(LocalAdjustments{}, "default adjustments");
    expect_round_trip(extreme_adjustments(), "extreme adjustments");
    expect_round_trip(BrushStroke{}, "default stroke");
    expect_round_trip(extreme_stroke(), "extreme stroke");
    for (const auto& grid : four_grids()) expect_round_trip(grid, "grid side " + std::to_string(grid.side));
    expect_round_trip(zorva::develop::segmask::SegMask{}, "default grid");

    const auto shapes = extreme_shapes();
    // Stops here if a kind was added without an extreme shape, as the loops below would otherwise
    // pass over it.
    ASSERT_EQ(shapes.size(), MaskShape::KINDS.size());
    for (const auto& shape : shapes) expect_round_trip(shape, std::string("extreme ") + std::string(shape.kind()));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Each kind's default, where every key that may be left out is.
        MaskShape empty = shapes[i];
        // Resets the alternative in place, so the variant keeps its kind. Assigning a default
        // MaskShape would give the same kind in each round.
        std::visit([](auto& alt) { alt = std::remove_cvref_t<decltype(alt)>{}; }, empty.value);
        expect_round_trip(empty, std::string("default ") + std::string(empty.kind()));
    }

    expect_round_trip(MaskComponent{}, "default component");
    expect_round_trip(Mask{}, "default mask");
    Mask m;
    m.id = 4294967295u;
    // Differs from the default `Mask 1`, so an empty name has to be written and must not be
    // replaced by the default on reading.
    m.name = "";
    m.visible = false;
    m.invert = true;
    m.adjust = extreme_adjustments();
    m.refine = LOW;
    const MaskOp ops[] = {MaskOp::Add, MaskOp::Subtract, MaskOp::Intersect};
    // Names, operations and inversion vary with the index: component 4 has no name, subtracts and
    // is inverted, while component 5 is `c5`, intersects and is not.
    for (std::size_t i = 0; i < shapes.size(); ++i)
        m.components.push_back({i % 2 ? std::optional<std::string>("c" + std::to_string(i)) : std::nullopt, ops[i % 3],
                                i % 2 == 0, shapes[i]});
    // One more with an empty name, which must stay distinct from no name, and a default shape.
    m.components.push_back({std::string(""), MaskOp::Intersect, true, MaskShape{}});
    expect_round_trip(m, "extreme mask");
    // The large mask stands between two default ones, so values left over from reading it would
    // show in the third.
    expect_round_trip(std::vector<Mask>{Mask{}, m, Mask{}}, "mask list");
}
