#include <array>
#include <string>

#include <gtest/gtest.h>

#include "zorva/json/outline.h"

namespace zj = zorva::json;

namespace {

constexpr std::array<std::string_view, 2> PATH = {"outer", "items"};

}  // namespace

TEST(Outline, TakesOutTheMemberValuesOfTheObjectOnThePath) {
    const std::string text =
        R"({"skip":{"items":{"1":{}}},"outer" : {"n":[1,"]"],"items": {"1" :{"a":"}\"{"}, "x\u0032":[[],{}]} ,"z":0}})";
    auto o = zj::outline(text, PATH);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->rest, R"({"skip":{"items":{"1":{}}},"outer" : {"n":[1,"]"],"items": {"1" :[], "x\u0032":[]} ,"z":0}})");
    ASSERT_EQ(o->values.size(), 2u);
    EXPECT_EQ(o->values[0], R"({"a":"}\"{"})");
    EXPECT_EQ(o->values[1], "[[],{}]");
    ASSERT_EQ(o->holes.size(), 2u);
    EXPECT_EQ(o->rest.substr(o->holes[0], 2), "[]");
    EXPECT_EQ(o->rest.substr(o->holes[1], 2), "[]");
    EXPECT_EQ(o->rest.substr(o->holes[1] - 10, 10), R"("x\u0032":)");

    auto empty = zj::outline(R"({"outer":{"items":{}}})", PATH);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->rest, R"({"outer":{"items":{}}})");
    EXPECT_TRUE(empty->values.empty());
}

TEST(Outline, GivesUpOnWhatItDoesNotExpect) {
    const char* cases[] = {
        R"({"outer":{"items":{"1":5}}})",          // a value that is not an object or array
        R"({"out\u0065r":{"items":{"1":{}}}})",    // an escape in a key on the path
        R"({"outer":{"items":{"1":{"a":[)",        // the text ends inside a value
        R"({"outer":{"items":{"1":{})",            // ... or inside the object
        R"({"other":{"items":{"1":{}}}})",         // no such path
        R"({"outer":[{"items":{}}]})",             // the path through an array
        R"({"outer":{"items":{"1":{} "2":{}}}})",  // no comma between members
        R"(["outer"])",
        "",
    };
    for (const char* text : cases) EXPECT_FALSE(zj::outline(text, PATH)) << text;
    // Brackets are counted, not matched, and nothing after the object is looked at: the
    // reader of the rest and of each value finds such faults.
    EXPECT_TRUE(zj::outline(R"({"outer":{"items":{"1":{"a":[}}})", PATH));
}
