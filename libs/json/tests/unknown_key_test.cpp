/*
 * Pins down the edit distance between two names and the message for an unknown key, which suggests
 * a close name or else lists the known ones.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "zorva/json/unknown_key.h"

namespace {

using namespace zorva::json;

TEST(ExportCheck, EditDistanceCountsCharacters) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    // Distance is per character, not per byte: "é" is two bytes but one edit from "e". A swap
    // costs two edits, and two different ill-formed bytes count as equal.
    const Case cases[] = {
        {"", "abc", 3}, {"abc", "", 3},  {"", "", 0},         {"é", "e", 1},  {"naïve", "naive", 1},
        {"kitten", "sitting", 3},        {"ab", "ba", 2},     {"日本", "日本語", 1}, {"\xff", "\xfe", 0},
        {"quality", "quality", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST(ExportCheck, UnknownKeyMessages) {
    constexpr std::array<std::string_view, 3> keys{"b", "a", "abcdef"};
    EXPECT_EQ(unknown_key("thing", "c", keys), "unknown thing `c` (did you mean `a`?)");
    EXPECT_EQ(unknown_key("thing", "abcdxx", keys), "unknown thing `abcdxx` (did you mean `abcdef`?)");
    EXPECT_EQ(unknown_key("thing", "zzzzzz", keys), "unknown thing `zzzzzz` (one of b, a, abcdef)");
    // "B" is one edit from both "b" and "a", a tie that went to `a` for "c" above; here the match
    // that differs only in case wins.
    EXPECT_EQ(unknown_key("thing", "B", keys), "unknown thing `B` (did you mean `b`?)");
}

}  // namespace
