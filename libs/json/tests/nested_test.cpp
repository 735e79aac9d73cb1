// Reading with a nesting cap above the record layer's own.
#include "zorva/json/nested.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zorva::json {
namespace {

// Builds balanced brackets: a depth of 3 gives [[[]]].
std::string arrays(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

nlohmann::json nested_value(int depth) {
    // The innermost array already counts as one level, so the loop starts at 1 and the result
    // matches arrays(depth) in shape.
    nlohmann::json v = nlohmann::json::array();
    // json::array wraps the old value explicitly; plain braces around a single json may copy it
    // instead of nesting it, depending on the compiler.
    for (int i = 1; i < depth; ++i) v = nlohmann::json::array({std::move(v)});
    return v;
}

Result<void> take(const nlohmann::json& value, int max_depth) {
    // Takes the whole value and drops it, as only acceptance or refusal at this depth matters.
    return read_value_nested(value, max_depth, [](Source& s) -> Result<void> {
        auto v = s.take_value();
        if (!v) return fail(v.error());
        return {};
    });
}

TEST(Nested, TheCapMovesForTextAndValuesAndStaysElsewhere) {
    struct Case {
        const char* name;
        int depth, cap;
        bool reads;
    };
    // A depth equal to the cap still reads and one more level fails. A cap below MAX_DEPTH has no
    // effect: with a cap of 10, MAX_DEPTH levels are still read.
    const Case cases[] = {
        {"default_cap_holds", MAX_DEPTH, MAX_DEPTH, true},
        {"one_past_the_default", MAX_DEPTH + 1, MAX_DEPTH, false},
        {"raised_cap_holds", 160, 160, true},
        {"one_past_the_raised_cap", 161, 160, false},
        {"a_lower_cap_is_the_default", MAX_DEPTH, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = parse_value_nested(arrays(c.depth), c.cap);
        EXPECT_EQ(text.has_value(), c.reads) << (text ? "" : text.error().message());
        if (!c.reads) {
            EXPECT_NE(text.error().message().find("recursion limit exceeded"), std::string::npos);
        }
        // The same case goes through the value reader, which must agree with the text reader on
        // every depth.
        EXPECT_EQ(take(nested_value(c.depth), c.cap).has_value(), c.reads);
    }
    // The plain readers keep their cap.
    EXPECT_FALSE(parse_value(arrays(MAX_DEPTH + 1)));
    // This runs after the raised caps above, so a cap that outlived its call would let the value
    // through here.
    EXPECT_FALSE(read_value(nested_value(MAX_DEPTH + 1), [](Source& s) -> Result<void> {
        auto v = s.take_value();
        if (!v) return fail(v.error());
        return {};
    }));
}

// Raising the cap must change nothing else about parsing, so each rule is tried at 160 with
// shallow input.
TEST(Nested, TextRulesStay) {
    const auto last = parse_value_nested(R"({"a": 1, "a": 2})", 160);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["a"], 2) << "a repeated key keeps its last value";
    EXPECT_FALSE(parse_value_nested("[1] x", 160)) << "trailing characters";
    // The byte 0xff cannot occur in valid UTF-8.
    EXPECT_FALSE(parse_value_nested("\"\xff\"", 160)) << "invalid UTF-8";
    EXPECT_FALSE(parse_value_nested("[1, 2", 160));
    // The third argument bounds the size of the text: three characters against a limit of 2.
    EXPECT_FALSE(parse_value_nested("[1]", 160, 2)) << "larger than allowed";
    // Blanks around the value are accepted, unlike the stray x above.
    const auto fine = parse_value_nested(" [1, {\"b\": [true]}] ", 160);
    ASSERT_TRUE(fine);
    EXPECT_EQ(*fine, nlohmann::json::parse("[1, {\"b\": [true]}]"));
    const auto value = from_value_nested<std::string>(nlohmann::json("text"), 160);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "text");
    // A number is refused where a string is wanted, not converted to "3".
    EXPECT_FALSE(from_value_nested<std::string>(nlohmann::json(3), 160));
}

}  // namespace
}  // namespace zorva::json
