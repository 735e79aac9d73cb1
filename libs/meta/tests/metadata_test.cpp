#include "zorva/meta/metadata.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zorva::meta {
namespace {

TEST(Metadata, OverlayUserFields) {
    Metadata base;
    base.title = "Old";
    base.keywords = {"a"};
    base.model = "X";
    base.rating = 2;
    Metadata xmp;
    xmp.title = "";
    xmp.model = "Y";
    xmp.rating = 5;
    xmp.city = "Paris";
    base.overlay_user_fields(xmp);
    EXPECT_EQ(base.title, "") << "an empty text replaces";
    EXPECT_EQ(base.keywords, std::vector<std::string>{"a"}) << "an empty list never clears";
    EXPECT_EQ(base.rating, 5);
    EXPECT_EQ(base.model, "X") << "camera facts are not user fields";
    EXPECT_FALSE(base.city) << "fill-only texts are not overlaid";
}

TEST(Metadata, FillMissing) {
    Metadata a;
    a.title = "";
    a.gps = GpsPosition{1, 2, std::nullopt};
    Metadata b;
    b.title = "B";
    b.gps = GpsPosition{3, 4, 5.0};
    b.keywords = {"x", "y"};
    b.make = "Nikon";
    a.fill_missing(b);
    EXPECT_EQ(a.title, "") << "an empty text is a value";
    EXPECT_EQ(a.gps, (GpsPosition{1, 2, std::nullopt})) << "composites are kept whole";
    EXPECT_EQ(a.keywords, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(a.make, "Nikon");
    Metadata one;
    one.keywords = {"only"};
    one.fill_missing(b);
    EXPECT_EQ(one.keywords, std::vector<std::string>{"only"});
    EXPECT_EQ(b.clone(), b);
}

TEST(Metadata, ParseNumber) {
    struct Case {
        std::string text;
        std::optional<double> want;
    };
    const std::vector<Case> cases = {
        {" 1/250 ", 0.004}, {"10/0", {}},   {"/5", {}},       {"3/", {}},    {"-0.7", -0.7},  {"1e400", {}},
        {"", {}},           {"1/3/4", {}},  {"2.5", 2.5},     {"+4", 4},     {" 1 / 4 ", 0.25}, {"inf", {}},
        {"nan", {}},        {"0x10", {}},   {"1,5", {}},      {"1e308/1e-10", {}}, {"\xE2\x80\x83" "7\xC2\xA0", 7},
    };
    for (const auto& c : cases) {
        auto got = parse_number(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
    }
}

TEST(Metadata, LensSpecName) {
    struct Case {
        std::array<double, 4> spec;
        std::optional<std::string> want;
    };
    const std::vector<Case> cases = {
        {{24, 70, 2.8, 4}, "24.0-70.0 mm f/2.8-4.0"},
        {{50, 50, 1.8, 1.8}, "50.0 mm f/1.8"},
        {{18, 55, 3.5, 5.6}, "18.0-55.0 mm f/3.5-5.6"},
        {{70, 24, 2.8, 4}, std::nullopt},
        {{24, 70, 0, 4}, std::nullopt},
        {{24, 24.04, 2.8, 2.84}, "24.0 mm f/2.8"},
        {{24, 70, 4, 2.8}, "24.0-70.0 mm f/4.0-2.8"},
        {{24, INFINITY, 4, 4}, std::nullopt},
        {{24, 70, NAN, 4}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lens_spec_name(c.spec), c.want) << c.spec[0] << " " << c.spec[1];
}

}  // namespace
}  // namespace zorva::meta
