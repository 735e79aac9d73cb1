/*
 * Checks how rule sets are read from and written to JSON, and when two rule sets count as equal.
 * Most cases hand one text to a helper that reads it as text, as a JSON value and as buffered
 * content, then compares the three outcomes. Good input must give the same rule set by all three
 * routes, and bad input the same message. Where the routes differ on purpose, as with repeated
 * keys, the tests call each reader directly. The later tests build nested groups to check round
 * trips and the depth limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "json_inputs.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
namespace zr = zorva::catalog::rules;
using zorva_test::error_of;
using zorva_test::read_three_ways;
using zr::Match;
using zr::Rule;
using zr::RuleSet;

namespace zorva::catalog::rules {
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of the rule types. Failed comparisons then show JSON text.
void PrintTo(const RuleSet& set, std::ostream* os) { *os << zj::to_text(set); }
void PrintTo(const Rule& rule, std::ostream* os) { *os << zj::to_text(rule); }
}  // namespace zorva::catalog::rules

namespace {

// Reads the text through every input and expects the same rule set from each.
RuleSet read_all_ways(const std::string& text) {
    auto three = read_three_ways<RuleSet>(text);
    EXPECT_TRUE(three.text) << text << ": " << error_of(three.text);
    EXPECT_TRUE(three.value) << text << ": " << error_of(three.value);
    EXPECT_TRUE(three.content) << text << ": " << error_of(three.content);
    // The EXPECT lines above don't stop the function, and a failed result holds no rule set to
    // dereference. The empty set returned here only lets the caller go on, as the failure is
    // already recorded.
    if (!three.text || !three.value || !three.content) return {};
    EXPECT_EQ(*three.value, *three.text) << text;
    EXPECT_EQ(*three.content, *three.text) << text;
    return *three.text;
}

// The same message from every input (text adds its position).
void expect_error(const std::string& text, const std::string& message) {
    auto three = read_three_ways<RuleSet>(text);
    EXPECT_NE(error_of(three.text).find(message), std::string::npos) << text << ": " << error_of(three.text);
    EXPECT_EQ(error_of(three.value), message) << text;
    EXPECT_EQ(error_of(three.content), message) << text;
}

TEST(RuleSetJson, EmptyObjectIsAllWithNoRules) {
    const RuleSet set = read_all_ways("{}");
    EXPECT_EQ(set, RuleSet{});
    EXPECT_EQ(zj::to_text(set), R"({"match":"all","rules":[]})");
}

TEST(RuleSetJson, RulesAreRecognisedByTheirKeys) {
    struct Case {
        const char* rule;
        Rule expected;
    };
    // A rule with a readable "group" is a group even when "field" and "op" are present too. With
    // "group":5 the group form fails, and the field form is tried, which ignores the extra key.
    // Key order doesn't matter, and unknown keys such as "note" are dropped.
    const Case cases[] = {
        {R"({"field":"rating","op":"gte"})", Rule::field_of("rating", "gte")},
        {R"({"field":"rating","op":"gte","value":3,"note":"x"})", Rule::field_of("rating", "gte", 3)},
        {R"({"group":{}})", Rule::group_of({})},
        {R"({"group":{"match":"any"},"field":"a","op":"b"})", Rule::group_of({Match::Any, {}})},
        {R"({"group":5,"field":"a","op":"b"})", Rule::field_of("a", "b")},
        {R"({"value":{"k":[true,null]},"op":"is","field":"x"})",
         Rule::field_of("x", "is", nlohmann::json::parse(R"({"k":[true,null]})"))},
    };
    for (const auto& c : cases) {
        const RuleSet set = read_all_ways(std::string(R"({"rules":[)") + c.rule + "]}");
        // ASSERT rather than EXPECT, because the next line indexes the first rule.
        ASSERT_EQ(set.rules.size(), 1u) << c.rule;
        EXPECT_EQ(set.rules[0], c.expected) << c.rule;
    }
}

// A repeated key fails a variant when read from text or buffered content; a JSON value
// holds each key once, so there the last occurrence is read.
TEST(RuleSetJson, RepeatedKeysInARule) {
    // The second "group" rules out the group form, but the field form treats both as unknown keys
    // and still matches. As a JSON value only one "group" is left, so the group form wins and
    // "field", "op" and "value" are ignored.
    const std::string twice_group = R"({"rules":[{"group":{},"group":{},"field":"a","op":"b","value":[1]}]})";
    const RuleSet as_field{Match::All, {Rule::field_of("a", "b", nlohmann::json::array({1}))}};
    EXPECT_EQ(zj::from_text<RuleSet>(twice_group).value(), as_field);
    EXPECT_EQ(zj::from_content<RuleSet>(zj::parse_content(twice_group).value()).value(), as_field);
    EXPECT_EQ(zj::from_value<RuleSet>(zj::parse_value(twice_group).value()).value(),
              (RuleSet{Match::All, {Rule::group_of({})}}));

    // Here the repeat hits a key of the field form and there is no "group" to fall back on, so
    // neither form matches.
    const std::string twice_op = R"({"rules":[{"field":"a","op":"b","op":"b"}]})";
    EXPECT_EQ(error_of(zj::from_content<RuleSet>(zj::parse_content(twice_op).value())), zr::UNTAGGED_RULE);
    EXPECT_NE(error_of(zj::from_text<RuleSet>(twice_op)).find(zr::UNTAGGED_RULE), std::string::npos);
    EXPECT_EQ(zj::from_value<RuleSet>(zj::parse_value(twice_op).value()).value(),
              (RuleSet{Match::All, {Rule::field_of("a", "b")}}));
}

TEST(RuleSetJson, FieldRuleWritesNullValue) {
    // An absent value and an explicit null are the same rule: the key is left out on input, yet
    // written as null.
    const RuleSet set = read_all_ways(R"({"match":"none","rules":[{"field":"rating","op":"gte"}]})");
    EXPECT_EQ(zj::to_text(set), R"({"match":"none","rules":[{"field":"rating","op":"gte","value":null}]})");
}

TEST(RuleSetJson, NotARule) {
    // The last entry fails inside a nested group. The outer rule then matches no form either, so
    // the message is the general one.
    for (const char* rule : {R"({"group":5})", R"({"field":5,"op":"is"})", R"({"field":"a"})",
                             R"({"field":"a","op":null})", "[]", "\"rating\"",
                             "3", "null", R"({"group":{"rules":[{"group":7}]}})"}) {
        expect_error(std::string(R"({"rules":[)") + rule + "]}", std::string(zr::UNTAGGED_RULE));
    }
}

TEST(RuleSetJson, MatchAndShapeErrors) {
    expect_error(R"({"match":"All"})", "unknown variant `All`, expected one of `all`, `any`, `none`");
    expect_error(R"("all")", R"(invalid type: string "all", expected struct RuleSet)");
    expect_error(R"({"rules":{}})", "invalid type: map, expected a sequence");
    EXPECT_FALSE(zj::from_text<RuleSet>(R"({"rules":[],"rules":[]})"));
    EXPECT_NE(error_of(zj::from_content<RuleSet>(zj::parse_content(R"({"rules":[],"rules":[]})").value()))
                  .find("duplicate field `rules`"),
              std::string::npos);
}

TEST(RuleSetJson, UnknownKeysAndPositionalForm) {
    EXPECT_EQ(read_all_ways(R"({"comment":{"a":[1]},"match":"any"})"), (RuleSet{Match::Any, {}}));
    // In the positional form the match comes first and the rules second. The inner [] is a rule
    // set with both left out, hence equal to the default one.
    EXPECT_EQ(read_all_ways(R"(["none",[{"group":[]}]])"), (RuleSet{Match::None, {Rule::group_of({})}}));
    EXPECT_EQ(read_all_ways(R"(["any"])"), (RuleSet{Match::Any, {}}));
    auto three = read_three_ways<RuleSet>(R"(["any",[],1])");
    EXPECT_FALSE(three.text);
    EXPECT_NE(error_of(three.value).find("invalid length 3"), std::string::npos) << error_of(three.value);
    EXPECT_NE(error_of(three.content).find("invalid length 3"), std::string::npos) << error_of(three.content);
}

TEST(RuleSetEquality, ValuesCompareAsJson) {
    // The == of nlohmann::json finds 1 and 1.0 equal, so rule equality has to be stricter than
    // that, also inside arrays and objects. Signed and unsigned 1 still compare equal.
    EXPECT_NE(Rule::field_of("a", "is", 1), Rule::field_of("a", "is", 1.0));
    EXPECT_NE(Rule::field_of("a", "is", nlohmann::json::array({1})), Rule::field_of("a", "is", nlohmann::json::array({1.0})));
    EXPECT_EQ(Rule::field_of("a", "is", 1), Rule::field_of("a", "is", 1u));
    EXPECT_EQ(Rule::field_of("a", "is", nlohmann::json::parse(R"({"x":1,"y":[2.5]})")),
              Rule::field_of("a", "is", nlohmann::json::parse(R"({"y":[2.5],"x":1})")));
    EXPECT_NE(Rule::field_of("a", "is", nlohmann::json::parse(R"({"x":1})")),
              Rule::field_of("a", "is", nlohmann::json::parse(R"({"x":1.0})")));
    EXPECT_NE(Rule::field_of("a", "is"), Rule::field_of("a", "IS"));
    EXPECT_EQ(Rule::group_of({Match::Any, {Rule::field_of("a", "b")}}),
              Rule::group_of({Match::Any, {Rule::field_of("a", "b")}}));
    // The kind of rule counts, even when both sides are empty.
    EXPECT_NE(Rule::group_of({}), Rule::field_of("", ""));
    EXPECT_NE((RuleSet{Match::All, {Rule::field_of("a", "b")}}), (RuleSet{Match::Any, {Rule::field_of("a", "b")}}));
    // Integers and floats stay apart after a round trip too.
    const RuleSet set = read_all_ways(R"({"rules":[{"field":"a","op":"b","value":1},{"field":"a","op":"b","value":1.0}]})");
    EXPECT_NE(set.rules[0], set.rules[1]);
}

RuleSet nested(int depth) {
    RuleSet set{Match::Any, {Rule::field_of("rating", "gte", 2.5)}};
    // Each round wraps the set built so far in one more group, so depth 0 has no group and depth 2
    // has a group within a group. The differing values of i reveal levels that are lost or
    // swapped.
    for (int i = 0; i < depth; ++i) set = RuleSet{Match::All, {Rule::field_of("x", "y", i), Rule::group_of(set)}};
    return set;
}

TEST(RuleSetJson, NestedRoundTripThroughEverySink) {
    const RuleSet set = nested(12);
    for (const std::string& text : {zj::to_text(set), zj::to_pretty_text(set), zj::value_text(zj::to_value(set))})
        EXPECT_EQ(read_all_ways(text), set);
    EXPECT_EQ(zj::from_value<RuleSet>(zj::to_value(set)).value(), set);
}

// Groups `depth` deep whose rules also carry "field" and "op", so that a group refused
// for its depth could pass for a field rule.
nlohmann::json groups_with_field_keys(int depth) {
    nlohmann::json set = {{"rules", nlohmann::json::array()}};
    for (int i = 0; i < depth; ++i) {
        // The moved-from set is given a new value on the next line before it is read again. Depth
        // 1 gives {"rules":[{"group":{"rules":[]},"field":"f","op":"o"}]}.
        nlohmann::json rule = {{"group", std::move(set)}, {"field", "f"}, {"op", "o"}};
        set = {{"rules", nlohmann::json::array({std::move(rule)})}};
    }
    return set;
}

TEST(RuleSetJson, DepthOfGroupsIsCapped) {
    EXPECT_EQ(read_all_ways(zj::to_text(nested(zr::MAX_RULE_DEPTH))), nested(zr::MAX_RULE_DEPTH));
    const RuleSet deepest = read_all_ways(zj::value_text(groups_with_field_keys(zr::MAX_RULE_DEPTH)));
    ASSERT_EQ(deepest.rules.size(), 1u);
    // At the limit itself the rule must still be read as a group, not as the field rule its other
    // keys would allow.
    EXPECT_TRUE(deepest.rules[0].as_group());

    // One level more is refused with its own message from every input.
    expect_error(zj::value_text(groups_with_field_keys(zr::MAX_RULE_DEPTH + 1)),
                 "rule groups are nested deeper than 32 levels");

    // Far deeper input ends with an error, not a stack overflow.
    EXPECT_EQ(error_of(zj::from_value<RuleSet>(groups_with_field_keys(1000))), "recursion limit exceeded");
    // Each level opens an object, an array and another object, and "}]}" closes them in reverse,
    // so the text is well formed and only its depth can make it fail.
    std::string text;
    for (int i = 0; i < 1000; ++i) text += R"({"rules":[{"group":)";
    text += "{}";
    for (int i = 0; i < 1000; ++i) text += "}]}";
    EXPECT_NE(error_of(zj::from_text<RuleSet>(text)).find("recursion limit exceeded"), std::string::npos);
}

}  // namespace
