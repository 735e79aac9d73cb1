#include "zorva/meta/region.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::meta {
namespace {

Region face(std::optional<std::string> name = std::nullopt) {
    return Region{{0.1, 0.2, 0.3, 0.4}, RegionKind::face(), std::move(name), std::nullopt};
}

TEST(Region, WritesAllFourKeysWithNulls) {
    EXPECT_EQ(zorva::json::to_text(face()), R"({"rect":{"x0":0.1,"y0":0.2,"x1":0.3,"y1":0.4},"kind":"Face","name":null,"description":null})");
    Region other{{0, 0, 1, 1}, RegionKind::other(""), "Rex", "dog"};
    EXPECT_EQ(zorva::json::to_text(other),
              R"({"rect":{"x0":0.0,"y0":0.0,"x1":1.0,"y1":1.0},"kind":{"Other":""},"name":"Rex","description":"dog"})");
    EXPECT_EQ(zorva::json::to_value(other)["kind"], nlohmann::json::object({{"Other", ""}}));
}

TEST(Region, RoundTripsEveryKindThroughTextValueAndContent) {
    const std::vector<RegionKind> kinds = {RegionKind::face(), RegionKind::pet(), RegionKind::focus(),
                                           RegionKind::bar_code(), RegionKind::other("Tree"), RegionKind::other("")};
    for (const auto& kind : kinds) {
        Region r{{0.8, 0.25, 0.2, 1.0 / 3.0}, kind, "Ann é", std::nullopt};
        auto text = zorva::json::to_text(r);
        EXPECT_EQ(zorva::json::from_text<Region>(text), r) << text;
        EXPECT_EQ(zorva::json::from_value<Region>(zorva::json::to_value(r)), r) << text;
        EXPECT_EQ(zorva::json::from_content<Region>(*zorva::json::parse_content(text)), r) << text;
    }
}

TEST(Region, ReadsTheLenientForms) {
    Region want = face();
    EXPECT_EQ(zorva::json::from_text<Region>(R"({"kind":"Face","rect":[0.1,0.2,0.3,0.4],"extra":[1,2]})"), want);
    EXPECT_EQ(zorva::json::from_text<Region>(R"([{"x0":0.1,"y0":0.2,"x1":0.3,"y1":0.4},"Face",null,null])"), want);
    EXPECT_EQ(zorva::json::from_text<Region>(R"({"rect":[0.1,0.2,0.3,0.4],"kind":{"Face":null},"name":null})"), want);
    auto reversed = zorva::json::from_text<Region>(R"({"rect":[0.8,0,0.2,1],"kind":"Pet"})");
    ASSERT_TRUE(reversed);
    EXPECT_EQ(reversed->rect.x0, 0.8);
    EXPECT_EQ(reversed->kind, RegionKind::pet());
}

TEST(Region, RefusesBadForms) {
    struct Case {
        const char* text;
        const char* error_part;
    };
    const std::vector<Case> cases = {
        {R"({"rect":[0,0,1,1],"kind":"face"})", "unknown variant `face`"},
        {R"({"rect":[0,0,1,1],"kind":"Tree"})", "unknown variant `Tree`"},
        {R"({"rect":[0,0,1,1],"kind":"Other"})", "invalid type"},
        {R"({"rect":[0,0,1,1],"kind":{"Other":5}})", "invalid type"},
        {R"({"rect":[0,0,1,1],"kind":{"Face":"x"}})", "invalid type"},
        {R"({"rect":[0,0,1,1],"kind":{"Face":null,"Pet":null}})", ""},
        {R"({"rect":[0,0,1,1],"kind":5})", "variant identifier"},
        {R"({"rect":[0,0,1,1]})", "missing field `kind`"},
        {R"({"kind":"Face"})", "missing field `rect`"},
        {R"({"rect":[0,0,1,1],"kind":"Face","name":"a","name":"b"})", "duplicate field `name`"},
        {R"([[0,0,1,1],"Face",null])", "struct Region"},
        {R"([[0,0,1,1],"Face",null,null,null])", ""},
        {R"("Face")", "struct Region"},
    };
    for (const auto& c : cases) {
        auto r = zorva::json::from_text<Region>(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().message().find(c.error_part), std::string::npos) << c.text << ": " << r.error().message();
        ASSERT_FALSE(zorva::json::from_content<Region>(*zorva::json::parse_content(c.text))) << c.text;
    }
}

TEST(Region, Equality) {
    EXPECT_EQ(face(), face());
    EXPECT_NE(face(""), face());
    Region neg = face();
    neg.rect.x0 = -0.0;
    Region pos = face();
    pos.rect.x0 = 0.0;
    EXPECT_EQ(neg, pos);
    Region nan = face();
    nan.rect.y1 = std::nan("");
    EXPECT_NE(nan, nan);
    EXPECT_NE(RegionKind::other("a"), RegionKind::other("b"));
    EXPECT_EQ(RegionKind::other("a"), RegionKind::other("a"));
    EXPECT_NE(RegionKind::other(""), RegionKind::face());
    std::vector<Region> a{face("A"), face("B")}, b{face("B"), face("A")};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (std::vector<Region>{face("A"), face("B")}));
}

}  // namespace
}  // namespace zorva::meta
