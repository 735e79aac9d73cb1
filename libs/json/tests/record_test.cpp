/*
 * Tests how records are written to and read from JSON, using the sample structs. Writing is
 * checked as compact text, pretty text and a JSON value. Most read tests send one text through
 * read_three_ways, which reads it directly, through a parsed JSON value and through buffered
 * content, and then require the same record or the same error wording. Where the inputs differ by
 * nature, as with repeated keys or array lengths, separate tests pin down each outcome.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sample_records.h"

namespace zj = zorva::json;
using sample::Balance;
using sample::Doc;
using sample::Eye;
using sample::Mode;
using sample::Spot;
using sample::Strict;

namespace {

// Reads `text` as T through all three inputs: directly, via a JSON value, via buffered content.
template <class T>
struct ThreeWays {
    // Each input keeps its own result, so a test can tell which of the three went wrong.
    zj::Result<T> text, value, content;
};

// The text must be well-formed JSON, because the parsed value and content are dereferenced to
// build the results. Errors under test therefore have to come from fitting the JSON to T, not from
// its syntax.
template <class T>
ThreeWays<T> read_three_ways(const std::string& text) {
    auto value = zj::parse_value(text);
    auto content = zj::parse_content(text);
    EXPECT_TRUE(value) << text;
    EXPECT_TRUE(content) << text;
    return {zj::from_text<T>(text), zj::from_value<T>(*value), zj::from_content<T>(*content)};
}

std::string strip_position(std::string message) {
    auto at = message.find(" at line ");
    return at == std::string::npos ? message : message.substr(0, at);
}

}  // namespace

TEST(RecordWrite, CompactTextInDeclaredOrder) {
    // Only three fields are set; the others show their defaults in the expected text.
    Balance b;
    b.mode = Mode::Daylight;
    b.temp = 6500;
    b.scale = 1.5;
    EXPECT_EQ(zj::to_text(b),
              R"({"mode":"daylight","temp":6500.0,"tint":0.0,"steps":3,"on":true,"scale":1.5,"label":"x"})");
}

TEST(RecordWrite, ValueFormSortsKeysAndNullsNonFinite) {
    Balance b;
    // The two nulls have different causes: tint is NaN, which JSON cannot hold, while scale is
    // simply left at its default.
    b.tint = std::numeric_limits<double>::quiet_NaN();
    // nlohmann::json keeps object keys sorted, so the declared order is lost in this form: label
    // comes first and mode second.
    nlohmann::json v = zj::to_value(b);
    EXPECT_TRUE(v["tint"].is_null());
    EXPECT_TRUE(v["scale"].is_null());
    EXPECT_EQ(zj::value_text(v),
              R"({"label":"x","mode":"asShot","on":true,"scale":null,"steps":3,"temp":5500.0,"tint":null})");
}

TEST(RecordWrite, KeyLeftOutWhenNone) {
    // Both optional fields are empty, yet they are treated differently: done is written as null,
    // while note loses its key altogether.
    Eye e{0.5, 0.25, std::nullopt, std::nullopt};
    EXPECT_EQ(zj::to_text(e), R"({"x":0.5,"y":0.25,"done":null})");
    e.note = "n";
    EXPECT_EQ(zj::to_text(e), R"({"x":0.5,"y":0.25,"done":null,"note":"n"})");
    // The same rule has to hold for the value form, which does not go through text.
    EXPECT_FALSE(zj::to_value(Eye{}).contains("note"));
}

TEST(RecordWrite, PrettyText) {
    Doc d;
    d.spots = {Spot{}};
    // An empty list stays on one line as [] instead of being opened and closed on separate lines.
    d.disabled = {};
    EXPECT_EQ(zj::to_pretty_text(Spot{}),
              "{\n  \"x\": 0.0,\n  \"y\": 0.0,\n  \"weight\": 1.0,\n  \"offset\": [\n    0.0,\n    0.0\n  ],\n"
              "  \"rgb\": [\n    0,\n    0,\n    0\n  ]\n}");
    std::string pretty = zj::to_pretty_text(d);
    EXPECT_NE(pretty.find("\"disabled\": []"), std::string::npos);
    // Indentation must not change the meaning: the pretty text reads back as an equal record.
    EXPECT_EQ(zj::from_text<Doc>(pretty).value(), d);
}

TEST(RecordWrite, TextEscapes) {
    Balance b;
    // The length is counted in bytes: 15 single-byte characters and two for é make 17. The space
    // after \x7f also keeps the compiler's hex escape from running on.
    b.label = std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é", 17);
    const std::string text = zj::to_text(b);
    EXPECT_NE(text.find(R"("label":"q\"b\\s/\b\f\n\r\t\u0001\u001f)"), std::string::npos) << text;
    EXPECT_EQ(zj::from_text<Balance>(text).value(), b);
}

TEST(RecordRead, RoundTripThroughEveryInput) {
    Doc d;
    d.version = 7;
    d.treatment = sample::Treatment::Bw;
    d.wb.mode = Mode::Custom;
    d.wb.temp = 4321.5;
    // This is 2^32 - 1, the largest value the field can hold.
    d.wb.steps = 4294967295u;
    d.wb.scale = -0.0;
    // The second spot is left at its defaults, so the list mixes set and default records.
    d.spots = {{0.1, 0.2, 0.3f, {4, 5}, {6, 7, 8}}, {}};
    d.eyes = {{1, 2, false, "r"}};
    d.disabled = {"wb", "ünïcode"};
    const std::string text = zj::to_text(d);
    auto three = read_three_ways<Doc>(text);
    EXPECT_EQ(three.text.value(), d);
    EXPECT_EQ(three.value.value(), d);
    EXPECT_EQ(three.content.value(), d);
    // This goes from record to value and back with no text in between.
    EXPECT_EQ(zj::from_value<Doc>(zj::to_value(d)).value(), d);
}

TEST(RecordRead, AcceptedForms) {
    const Balance def;
    Balance daylight = def;
    daylight.mode = Mode::Daylight;
    Balance temp6500 = def;
    temp6500.temp = 6500;
    // In the array form elements fill fields in declared order. ["auto",3000] sets mode and temp,
    // and the missing rest keeps its defaults, which is why [] equals {}.
    Balance positional = def;
    positional.mode = Mode::Auto;
    positional.temp = 3000;

    struct Case {
        const char* text;
        Balance expected;
    };
    const Case cases[] = {
        {"{}", def},
        {"[]", def},
        {R"({"mode":"daylight"})", daylight},
        {R"({"mode":{"daylight":null}})", daylight},
        {R"({"temp":6500})", temp6500},
        {R"({"temp":6500.0})", temp6500},
        {R"({"temp":6.5e3})", temp6500},
        {R"({"label":"x","temp":6500,"Temp":1})", temp6500},
        {R"({"unknown":{"a":[1,{"b":null}]},"temp":6500,"more":[[]]})", temp6500},
        {R"(["auto",3000])", positional},
        {R"({"scale":null})", def},
        {R"({"te\u006dp":6500})", temp6500},
    };
    for (const auto& c : cases) {
        auto three = read_three_ways<Balance>(c.text);
        // The results are asserted one by one so that a failure names its input and no error is
        // dereferenced below.
        ASSERT_TRUE(three.text) << c.text << ": " << three.text.error().message();
        ASSERT_TRUE(three.value) << c.text << ": " << three.value.error().message();
        ASSERT_TRUE(three.content) << c.text << ": " << three.content.error().message();
        EXPECT_EQ(*three.text, c.expected) << c.text;
        EXPECT_EQ(*three.value, c.expected) << c.text;
        EXPECT_EQ(*three.content, c.expected) << c.text;
    }
}

TEST(RecordRead, ErrorsThatReadTheSameFromEveryInput) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Conversion goes one way: an integer is accepted for an f64, but 7.0 is refused for a u32.
    // 4294967296 is 2^32, one more than a u32 holds. For 7e0 the message says 7.0, so it is made
    // from the parsed number and not from the source characters.
    const Case cases[] = {
        {"5", "invalid type: integer `5`, expected struct Balance"},
        {"null", "invalid type: null, expected struct Balance"},
        {R"("x")", R"(invalid type: string "x", expected struct Balance)"},
        {R"({"temp":"6500"})", R"(invalid type: string "6500", expected f64)"},
        {R"({"temp":null})", "invalid type: null, expected f64"},
        {R"({"temp":true})", "invalid type: boolean `true`, expected f64"},
        {R"({"temp":[1]})", "invalid type: sequence, expected f64"},
        {R"({"temp":{}})", "invalid type: map, expected f64"},
        {R"({"steps":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"steps":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"steps":7.0})", "invalid type: floating point `7.0`, expected u32"},
        {R"({"steps":7e0})", "invalid type: floating point `7.0`, expected u32"},
        {R"({"on":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"label":1})", "invalid type: integer `1`, expected a string"},
        {R"({"mode":"Daylight"})",
         "unknown variant `Daylight`, expected one of `asShot`, `auto`, `daylight`, `custom`"},
        {R"({"mode":{"daylight":1}})", "invalid type: integer `1`, expected unit variant"},
    };
    for (const auto& c : cases) {
        auto three = read_three_ways<Balance>(c.text);
        ASSERT_FALSE(three.text) << c.text;
        ASSERT_FALSE(three.value) << c.text;
        ASSERT_FALSE(three.content) << c.text;
        EXPECT_EQ(strip_position(three.text.error().message()), c.message) << c.text;
        // The position was stripped for the comparison above, so its presence is checked
        // separately.
        EXPECT_NE(three.text.error().message().find(" at line 1 column "), std::string::npos);
        EXPECT_EQ(three.value.error().message(), c.message) << c.text;
        EXPECT_EQ(three.content.error().message(), c.message) << c.text;
    }
}

TEST(RecordRead, ErrorsWhoseWordingDependsOnTheInput) {
    struct Case {
        const char* text;
        const char* from_text;
        const char* from_value;
        const char* from_content;
    };
    // The first text has eight elements for the seven fields of Balance. The text reader meets the
    // extra one only after filling the last field and reports trailing characters; the other two
    // inputs already hold the whole array and can give its length.
    const Case cases[] = {
        {R"(["auto",1,2,3,true,null,"l","extra"])", "trailing characters",
         "invalid length 8, expected fewer elements in array", "invalid length 8, expected 7 elements in sequence"},
        {R"({"mode":{"daylight":null,"auto":null}})", "expected value",
         "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {R"({"mode":{}})", "expected value", "invalid value: map, expected map with a single key",
         "invalid value: map, expected map with a single key"},
        {R"({"mode":3})", "expected value", "invalid type: integer `3`, expected string or map",
         "invalid type: integer `3`, expected string or map"},
    };
    for (const auto& c : cases) {
        auto three = read_three_ways<Balance>(c.text);
        ASSERT_FALSE(three.text) << c.text;
        ASSERT_FALSE(three.value) << c.text;
        ASSERT_FALSE(three.content) << c.text;
        EXPECT_EQ(strip_position(three.text.error().message()), c.from_text) << c.text;
        EXPECT_EQ(three.value.error().message(), c.from_value) << c.text;
        EXPECT_EQ(three.content.error().message(), c.from_content) << c.text;
    }
}

TEST(RecordRead, RequiredKeys) {
    // Absent optional keys read as empty; x and y have no such fallback.
    EXPECT_EQ(zj::from_text<Eye>(R"({"x":1,"y":2})").value(), (Eye{1, 2, std::nullopt, std::nullopt}));
    EXPECT_EQ(zj::from_text<Eye>(R"([1,2,true,"n"])").value(), (Eye{1, 2, true, "n"}));

    auto missing = zj::from_value<Eye>(nlohmann::json::parse(R"({"x":1})"));
    EXPECT_EQ(missing.error().message(), "missing field `y`");
    // The array form is stricter than the object form here: note may be missing as a key, but
    // three elements for four fields are refused. Balance, in contrast, accepts a short array.
    auto short_array = zj::from_value<Eye>(nlohmann::json::parse("[1,2,true]"));
    EXPECT_EQ(short_array.error().message(), "invalid length 3, expected struct Eye with 4 elements");
    auto empty = zj::from_value<Eye>(nlohmann::json::array());
    EXPECT_EQ(empty.error().message(), "invalid length 0, expected struct Eye with 4 elements");
}

TEST(RecordRead, FixedGroups) {
    // A pair and a fixed array take exactly their own number of elements. Too few and too many are
    // both errors, with different wording.
    auto short_pair = zj::from_text<Spot>(R"({"offset":[1]})");
    EXPECT_EQ(strip_position(short_pair.error().message()), "invalid length 1, expected a tuple of size 2");
    auto short_array = zj::from_value<Spot>(nlohmann::json::parse(R"({"rgb":[1,2]})"));
    EXPECT_EQ(short_array.error().message(), "invalid length 2, expected an array of length 3");
    auto long_array = zj::from_value<Spot>(nlohmann::json::parse(R"({"rgb":[1,2,3,4]})"));
    EXPECT_EQ(long_array.error().message(), "invalid length 4, expected fewer elements in array");
}

TEST(RecordRead, DuplicateKeys) {
    const char* text = R"({"temp":1,"tint":2,"temp":3})";
    // Text and content present both "temp" entries to the record, which refuses the second one
    // even though another key stands between them.
    EXPECT_EQ(strip_position(zj::from_text<Balance>(text).error().message()), "duplicate field `temp`");
    EXPECT_EQ(zj::from_content<Balance>(*zj::parse_content(text)).error().message(), "duplicate field `temp`");
    // A JSON value holds each key once: the last one wins before the record sees it.
    EXPECT_EQ(zj::from_value<Balance>(*zj::parse_value(text)).value().temp, 3.0);
    // Keys that name no field may repeat.
    EXPECT_TRUE(zj::from_text<Balance>(R"({"z":1,"z":2})"));
}

TEST(RecordRead, UnknownKeysRefusedWhereTheRecordSaysSo) {
    // The valid "w" before it does not help: one unknown key fails the whole read, and the message
    // lists the names that are allowed.
    EXPECT_EQ(strip_position(zj::from_text<Strict>(R"({"w":3,"depth":1})").error().message()),
              "unknown field `depth`, expected `w` or `h`");
    EXPECT_EQ(zj::from_value<Strict>(nlohmann::json::parse(R"({"x":1})")).error().message(),
              "unknown field `x`, expected `w` or `h`");
    // A missing key is still fine for this record: w keeps its default of 1.0.
    EXPECT_EQ(zj::from_text<Strict>(R"({"h":5})").value(), (Strict{1.0, 5.0}));
    EXPECT_EQ(zj::from_text<Strict>("[4]").value(), (Strict{4.0, 2.0})) << "the positional form as before";
}

TEST(RecordEquality, FloatingPointSemantics) {
    // Records compare as their floating-point members do: 0.0 equals -0.0, and a record holding
    // NaN differs even from itself. The round-trip comparisons above therefore cannot notice a
    // lost sign on a zero.
    Balance a, b;
    a.tint = 0.0;
    b.tint = -0.0;
    EXPECT_EQ(a, b);
    a.tint = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, a);
    // The comparison reaches into nested lists: a single default Spot is enough to make two
    // documents differ.
    Doc d1, d2;
    d2.spots = {Spot{}};
    EXPECT_NE(d1, d2);
}
