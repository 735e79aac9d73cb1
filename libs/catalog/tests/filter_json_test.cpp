/*
 * Fixes the JSON form of Filter: the exact text written, the inputs accepted and the messages for
 * those refused. Most reading tests go through read_three_ways, which reads one text by three
 * routes and returns a result for each, so that the routes can be held to the same answer. Where
 * they differ, as with repeated keys or positions in messages, the tests say so. filled() supplies
 * a filter with every key set for the round trip and copy tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_inputs.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
namespace zr = zorva::catalog::rules;
using zorva::catalog::query::Filter;
using zorva::catalog::query::RatingOp;
using zorva_test::error_of;
using zorva_test::read_three_ways;

namespace {

// Unset conditions are written as null. The lists `only` and `labels` and the rule set are
// missing, which leaves 22 of the 25 keys.
const char* const DEFAULT_TEXT =
    R"({"text":"","rating":0,"ratingOp":"atLeast","flag":null,"label":null,"kind":null,"edited":null,)"
    R"("album":null,"deleted":false,"date":null,"libraryFolder":null,"keyword":null,"person":null,)"
    R"("camera":null,"lens":null,"dateFrom":null,"dateTo":null,"imported":null,"importedFrom":null,)"
    R"("merged":null,"folder":null,"subfolders":false})";

// Sets all 25 keys, preferring values that a careless writer or reader would change or lose.
Filter filled() {
    Filter f;
    f.text = "beach \"sunset\" -x rating:>3";
    // The largest value the u8 rating can hold.
    f.rating = 255;
    f.rating_op = RatingOp::AtMost;
    // A set flag condition with the value "none", which must not turn into null.
    f.flag = zm::Flag::None;
    f.label = zm::ColorLabel::Purple;
    // The second id is the largest 64-bit number and would be damaged by a signed integer or a
    // double. The ids are unsorted on purpose of the comparison: their order must survive.
    f.only = {zm::PhotoId{7}, zm::PhotoId{18446744073709551615ull}, zm::PhotoId{3}};
    f.labels = {zm::ColorLabel::Red, zm::ColorLabel::Blue};
    f.kind = zm::MediaKind::Video;
    // False here, like album 0 and the empty lens below, is a set value and must not come back as
    // unset.
    f.edited = false;
    f.album = zm::AlbumId{0};
    f.deleted = true;
    f.date = "2024-05";
    // The spaces at both ends must survive, since reading does not trim.
    f.library_folder = "  /Users/ann/Pictures ";
    f.keyword = "Places|\u00c9cosse";
    f.person = "Ann";
    f.camera = "Canon EOS R5";
    f.lens = "";
    f.date_from = "2024-05-01";
    f.date_to = "2024-05-31";
    f.imported = "2024";
    f.imported_from = "2023-12-31T23:59:59";
    f.merged = "any";
    // Each backslash is written as two in JSON and must be read back as one.
    f.folder = "C:\\Photos\\";
    f.subfolders = true;
    // Placed inside the outer rule set below, so reading and writing have to recurse.
    zr::RuleSet nested{zr::Match::None, {zr::Rule::field_of("label", "is", "red")}};
    // A rule's value can be any JSON: a plain number in the first rule, an object holding an array
    // with a fraction and a null in the last.
    f.rule_set = zr::RuleSet{zr::Match::Any,
                             {zr::Rule::field_of("rating", "gte", 3), zr::Rule::group_of(nested),
                              zr::Rule::field_of("camera", "contains", nlohmann::json::parse(R"({"a":[1,2.5,null]})"))}};
    return f;
}

TEST(FilterWrite, DefaultWritesTwentyTwoKeysInOrder) {
    EXPECT_EQ(zj::to_text(Filter{}), DEFAULT_TEXT);
    const nlohmann::json value = zj::to_value(Filter{});
    EXPECT_EQ(value.size(), 22u);
    // The value form keeps its keys sorted by name.
    EXPECT_EQ(value.begin().key(), "album");
}

// An empty list is left out, but a rule set is written as soon as it is set, even with no rules in
// it.
TEST(FilterWrite, ListsAndRuleSetOnlyWhenPresent) {
    Filter f;
    f.only = {zm::PhotoId{5}};
    const std::string text = zj::to_text(f);
    // The list appears at its own place between `label` and `kind`, not at the end.
    EXPECT_NE(text.find(R"("label":null,"only":[5],"kind":null)"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"labels\""), std::string::npos);
    EXPECT_EQ(text.find("\"ruleSet\""), std::string::npos);

    f.rule_set = zr::RuleSet{};
    EXPECT_TRUE(zj::to_text(f).ends_with(R"("subfolders":false,"ruleSet":{"match":"all","rules":[]}})"));
    EXPECT_TRUE(zj::to_value(f).contains("ruleSet"));
}

// Runs the two extremes, nothing set and everything set, through each writer and then each reader.
TEST(FilterRead, EveryWriterAndReaderRoundTrips) {
    for (const Filter& f : {Filter{}, filled()}) {
        // The third text comes from the value form, whose keys are sorted by name, so the readers
        // may not depend on the order of the keys.
        for (const std::string& text : {zj::to_text(f), zj::to_pretty_text(f), zj::value_text(zj::to_value(f))}) {
            auto three = read_three_ways<Filter>(text);
            EXPECT_EQ(three.text.value(), f) << text;
            EXPECT_EQ(three.value.value(), f) << text;
            EXPECT_EQ(three.content.value(), f) << text;
        }
        EXPECT_EQ(zj::from_value<Filter>(zj::to_value(f)).value(), f);
    }
}

// A missing key and a missing array position both leave the default, so no part of a filter is
// required.
TEST(FilterRead, EmptyObjectAndEmptyArrayAreTheDefault) {
    for (const char* text : {"{}", "[]"}) {
        auto three = read_three_ways<Filter>(text);
        EXPECT_EQ(three.text.value(), Filter{});
        EXPECT_EQ(three.value.value(), Filter{});
        EXPECT_EQ(three.content.value(), Filter{});
    }
}

// Eighteen keys take null as "no condition". The other seven have no unset state, so null is an
// error for them and not a way to ask for the default.
TEST(FilterRead, NullSetsUnsetOrFails) {
    for (const char* key : {"flag", "label", "kind", "edited", "album", "date", "libraryFolder", "keyword", "person",
                            "camera", "lens", "dateFrom", "dateTo", "imported", "importedFrom", "merged", "folder",
                            "ruleSet"}) {
        const std::string text = std::string(R"({")") + key + R"(":null})";
        auto three = read_three_ways<Filter>(text);
        EXPECT_EQ(three.text.value(), Filter{}) << text;
        EXPECT_EQ(three.value.value(), Filter{}) << text;
        EXPECT_EQ(three.content.value(), Filter{}) << text;
    }
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case refused[] = {
        {"text", "invalid type: null, expected a string"},
        {"rating", "invalid type: null, expected u8"},
        {"ratingOp", "expected string or map"},
        {"deleted", "invalid type: null, expected a boolean"},
        {"subfolders", "invalid type: null, expected a boolean"},
        {"only", "invalid type: null, expected a sequence"},
        {"labels", "invalid type: null, expected a sequence"},
    };
    for (const auto& c : refused) {
        const std::string text = std::string(R"({")") + c.key + R"(":null})";
        auto three = read_three_ways<Filter>(text);
        EXPECT_NE(error_of(three.value).find(c.expected), std::string::npos) << text << ": " << error_of(three.value);
        EXPECT_NE(error_of(three.content).find(c.expected), std::string::npos) << text;
        // From text only the failure is checked, not its wording.
        EXPECT_FALSE(three.text) << text;
    }
}

// The name "none" sets the condition to Flag::None, so the filter differs from the default; only
// null or a missing key leaves the flag unset.
TEST(FilterRead, FlagNoneIsACondition) {
    const auto f = zj::from_text<Filter>(R"({"flag":"none"})").value();
    EXPECT_EQ(f.flag, zm::Flag::None);
    EXPECT_NE(f, Filter{});
}

// Each bad value gives the same message from every input; text adds its position.
TEST(FilterRead, ErrorTexts) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A whole number outside the range, such as 300 or -1 for the rating, is an invalid value,
    // while 2.5 is an invalid type. Names must match in case, so "Red" and "AtLeast" are unknown.
    const Case cases[] = {
        {R"({"rating":300})", "invalid value: integer `300`, expected u8"},
        {R"({"rating":-1})", "invalid value: integer `-1`, expected u8"},
        {R"({"rating":2.5})", "invalid type: floating point `2.5`, expected u8"},
        {R"({"text":5})", "invalid type: integer `5`, expected a string"},
        {R"({"deleted":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
        {R"({"edited":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"album":-3})", "invalid value: integer `-3`, expected u64"},
        {R"({"album":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"only":[1,-2]})", "invalid value: integer `-2`, expected u64"},
        {R"({"only":{}})", "invalid type: map, expected a sequence"},
        {R"({"labels":"red"})", R"(invalid type: string "red", expected a sequence)"},
        {R"({"ratingOp":"AtLeast"})", "unknown variant `AtLeast`, expected one of `atLeast`, `exactly`, `atMost`"},
        {R"({"flag":"maybe"})", "unknown variant `maybe`, expected one of `none`, `pick`, `reject`"},
        {R"({"label":"Red"})",
         "unknown variant `Red`, expected one of `red`, `yellow`, `green`, `blue`, `purple`"},
        {R"({"labels":["red","pink"]})",
         "unknown variant `pink`, expected one of `red`, `yellow`, `green`, `blue`, `purple`"},
        {R"({"kind":"photo"})", "unknown variant `photo`, expected one of `image`, `raw`, `video`"},
        {R"({"text":"a","text":"a"})", "duplicate field `text`"},
        {R"({"ruleSet":{"match":"all","match":"any"}})", "duplicate field `match`"},
        {R"(5)", "invalid type: integer `5`, expected struct Filter"},
        {R"("filter")", R"(invalid type: string "filter", expected struct Filter)"},
        {R"({"ruleSet":7})", "invalid type: integer `7`, expected struct RuleSet"},
        {R"({"ruleSet":{"rules":[{"field":1,"op":"is"}]}})", "data did not match any variant of untagged enum Rule"},
    };
    for (const auto& c : cases) {
        auto three = read_three_ways<Filter>(c.text);
        // Marks the two rows with a repeated key, where reading from a value succeeds while the
        // other two routes fail.
        const bool duplicate = std::string(c.message).starts_with("duplicate");
        EXPECT_NE(error_of(three.text).find(c.message), std::string::npos) << c.text << ": " << error_of(three.text);
        // Only the start of the position is checked, because the column differs from row to row.
        EXPECT_NE(error_of(three.text).find(" at line 1 column "), std::string::npos) << c.text;
        EXPECT_NE(error_of(three.content).find(c.message), std::string::npos)
            << c.text << ": " << error_of(three.content);
        // A JSON value holds each key once: the last occurrence wins.
        if (!duplicate)
            EXPECT_EQ(error_of(three.value), c.message) << c.text;
        else
            EXPECT_TRUE(three.value) << c.text;
    }
}

TEST(FilterRead, DuplicateKeyInValueKeepsTheLast) {
    const auto value = zj::parse_value(R"({"rating":1,"rating":4})").value();
    EXPECT_EQ(zj::from_value<Filter>(value).value().rating, 4);
    // Text is refused for the repeated key itself, even though both ratings are equal.
    EXPECT_FALSE(zj::from_text<Filter>(R"({"rating":4,"rating":4})"));
}

// Wherever a name such as "atMost" is accepted, an object with that name as its single key and
// null as its value is accepted too, also inside a list.
TEST(FilterRead, EnumeratedValuesInObjectForm) {
    auto three = read_three_ways<Filter>(R"({"ratingOp":{"atMost":null},"labels":[{"green":null}],"kind":{"raw":null}})");
    for (const auto* r : {&three.text, &three.value, &three.content}) {
        ASSERT_TRUE(*r) << r->error().message();
        EXPECT_EQ((*r)->rating_op, RatingOp::AtMost);
        EXPECT_EQ((*r)->labels, std::vector{zm::ColorLabel::Green});
        EXPECT_EQ((*r)->kind, zm::MediaKind::Raw);
    }
    // No key, or more than one, leaves the choice open and is refused.
    for (const char* text : {R"({"ratingOp":{}})", R"({"ratingOp":{"atMost":null,"exactly":null}})"}) {
        auto bad = read_three_ways<Filter>(text);
        EXPECT_EQ(error_of(bad.value), "invalid value: map, expected map with a single key") << text;
        EXPECT_EQ(error_of(bad.content), "invalid value: map, expected map with a single key") << text;
        EXPECT_FALSE(bad.text) << text;
    }
    // From text, an enumerated value of another JSON type fails at its position.
    EXPECT_FALSE(zj::from_text<Filter>(R"({"ratingOp":3})"));
    // The inner braces hold a name and a value, so this builds an object with one key, not an
    // array.
    EXPECT_EQ(error_of(zj::from_value<Filter>(nlohmann::json{{"ratingOp", 3}})),
              "invalid type: integer `3`, expected string or map");
}

// Key names match by case, so "RatingOp" is unknown and the operator stays at its default. A
// nested unknown value must be skipped whole for the `rating` after it to be read, and repeating
// an unknown key is no error.
TEST(FilterRead, UnknownKeysAreSkipped) {
    auto three = read_three_ways<Filter>(
        R"({"RatingOp":"exactly","extra":{"deep":[1,{"x":null}]},"more":[[]],"rating":2,"x":"y","x":"z"})");
    for (const auto* r : {&three.text, &three.value, &three.content}) {
        ASSERT_TRUE(*r) << r->error().message();
        EXPECT_EQ((*r)->rating_op, RatingOp::AtLeast);
        EXPECT_EQ((*r)->rating, 2);
    }
}

TEST(FilterRead, PositionalArray) {
    // One value for each of the 25 keys in written order, with `only`, `labels` and the rule set
    // at positions 6, 7 and 25, though the default text leaves these three out.
    const std::string all25 =
        R"(["t",3,"exactly","pick","red",[1,2],["blue"],"raw",true,9,true,"2024","/lib","kw","Ann","cam","lens",)"
        R"("2024-01","2024-02","2023","2023-06","hdr","/f",true,{"match":"any","rules":[]}])";
    auto three = read_three_ways<Filter>(all25);
    for (const auto* r : {&three.text, &three.value, &three.content}) {
        ASSERT_TRUE(*r) << r->error().message();
        // The first star follows the pointer, the second takes the filter out of the result.
        const Filter& f = **r;
        EXPECT_EQ(f.text, "t");
        EXPECT_EQ(f.rating_op, RatingOp::Exactly);
        EXPECT_EQ(f.only, (std::vector{zm::PhotoId{1}, zm::PhotoId{2}}));
        EXPECT_EQ(f.album, zm::AlbumId{9});
        EXPECT_EQ(f.folder, "/f");
        EXPECT_TRUE(f.subfolders);
        EXPECT_EQ(f.rule_set, (zr::RuleSet{zr::Match::Any, {}}));
    }
    // A short array leaves the rest at their defaults.
    Filter short_expected;
    short_expected.text = "t";
    short_expected.rating = 3;
    EXPECT_EQ(zj::from_text<Filter>(R"(["t",3])").value(), short_expected);

    // Swaps the closing bracket for a 26th element. It is null, which shows that the number of
    // elements is what counts, not what the extra one holds.
    const std::string all26 = all25.substr(0, all25.size() - 1) + ",null]";
    auto too_long = read_three_ways<Filter>(all26);
    EXPECT_FALSE(too_long.text);
    EXPECT_NE(error_of(too_long.value).find("invalid length 26"), std::string::npos) << error_of(too_long.value);
    EXPECT_NE(error_of(too_long.content).find("invalid length 26"), std::string::npos) << error_of(too_long.content);
}

// Equality compares the id list in order, so the same two ids swapped make a different filter.
TEST(FilterEquality, ListOrderAndDeepCopy) {
    Filter a;
    a.only = {zm::PhotoId{1}, zm::PhotoId{2}};
    Filter b = a;
    EXPECT_EQ(a, b);
    b.only = {zm::PhotoId{2}, zm::PhotoId{1}};
    EXPECT_NE(a, b);

    Filter c = filled();
    Filter copy = c;
    // The first rule of filled() is a field rule with the value 3, so this std::get finds its
    // type. If the copy shared its rules with `c`, the change to 4 would show in both and the
    // filters would still be equal.
    std::get<zr::Rule::Field>(copy.rule_set->rules[0].body).value = 4;
    EXPECT_NE(copy, c);  // the copy owns its rule set
    EXPECT_EQ(std::get<zr::Rule::Field>(c.rule_set->rules[0].body).value, 3);
}

}  // namespace
