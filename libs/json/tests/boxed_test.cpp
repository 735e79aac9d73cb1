/*
 * Pins down Boxed as a holder for one JSON value that can stand in for the value itself. The tests
 * cover its null default, access through the box, copying and moving, comparison with plain JSON,
 * and a stored form that adds no wrapper around the value.
 */
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zorva/json/boxed.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zj = zorva::json;
using nlohmann::json;

TEST(Boxed, StartsNullAndReadsAsTheValue) {
    const zj::Boxed empty;
    EXPECT_TRUE(empty.get().is_null());
    EXPECT_EQ(zj::Boxed::object().get(), json::object());

    zj::Boxed box = json{{"quality", 80}, {"format", "jpeg"}};
    EXPECT_EQ(box.value("quality", 0), 80);
    EXPECT_TRUE(box.contains("format"));
    EXPECT_EQ(box["format"], "jpeg");
    EXPECT_EQ(box.get<json>().size(), 2u);
    // Binding to a const json& exercises the implicit conversion. The dump lists format before
    // quality because nlohmann's default object sorts its keys.
    const json& as_value = box;
    EXPECT_EQ(as_value.dump(), R"({"format":"jpeg","quality":80})");
}

TEST(Boxed, CopiesAreDeepAndMovesLeaveNull) {
    zj::Boxed a = json{{"k", json::array({1, 2})}};
    zj::Boxed b = a;
    // Were the storage shared, this push would show up in `a`, which must still hold [1, 2].
    b["k"].push_back(3);
    EXPECT_EQ(a.get(), (json{{"k", json::array({1, 2})}}));
    EXPECT_NE(a, b);

    zj::Boxed c = std::move(b);
    EXPECT_EQ(c["k"].size(), 3u);
    // A moved-from box is null, and writing to it makes a fresh value.
    EXPECT_TRUE(b.get().is_null());
    // Indexing a null value with a string key turns it into an object, so the box must give usable
    // storage again after the move.
    b["x"] = 1;
    EXPECT_EQ(b.get(), (json{{"x", 1}}));
}

TEST(Boxed, ComparesAsJson) {
    EXPECT_EQ(zj::Boxed(1), zj::Boxed(json(1)));
    EXPECT_EQ(zj::Boxed(), zj::Boxed(json()));
    EXPECT_EQ(zj::Boxed("a"), json("a"));
    // An empty object is a value in its own right and differs from null.
    EXPECT_NE(zj::Boxed(json::object()), zj::Boxed());
}

TEST(Boxed, StoredFormIsTheValuesOwn) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"object", R"({"a":[1,2.5,"x"],"b":null})"},
        {"null", "null"},
        {"integer", "7"},
        {"float", "0.1"},
    };
    for (const auto& c : cases) {
        auto read = zj::from_text<zj::Boxed>(c.text);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->get(), json::parse(c.text)) << c.name;
        // Comparing the text as well catches differences that value equality lets through, such as
        // 7 against 7.0.
        EXPECT_EQ(zj::to_text(*read), zj::value_text(json::parse(c.text))) << c.name;
    }
    // In a map and an optional, as the session keeps them.
    auto map = zj::from_text<std::map<std::string, zj::Boxed>>(R"({"hdr":{"deghost":2}})");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at("hdr")["deghost"], 2);
    auto none = zj::from_text<std::optional<zj::Boxed>>("null");
    ASSERT_TRUE(none);
    // The optional claims the null for itself and stays empty, whereas a bare Boxed reads the same
    // text as a box holding null.
    EXPECT_FALSE(none->has_value());
}
