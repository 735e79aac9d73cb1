#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "zorva/json/number.h"
#include "zorva/json/read.h"

namespace zj = zorva::json;

TEST(NumberText, DoublesInRecordForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {6500, "6500.0"},
        {100, "100.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {12.5, "12.5"},
        {0.75, "0.75"},
        {0.1, "0.1"},
        {-3.25, "-3.25"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {0.00001, "0.00001"},
        {0.000012, "0.000012"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(zj::f64_text(c.value), c.text) << c.text;
}

TEST(NumberText, FloatsUseTheirOwnShortestDigits) {
    EXPECT_EQ(zj::f32_text(0.1f), "0.1");
    EXPECT_EQ(zj::f32_text(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(zj::f32_text(16777216.0f), "16777216.0");
    EXPECT_EQ(zj::f32_text(1e20f), "1e+20");
    EXPECT_EQ(zj::f32_text(std::numeric_limits<float>::quiet_NaN()), "null");
}

TEST(NumberText, EveryFiniteDoubleReadsBackBitIdentical) {
    std::mt19937_64 rng(20261217);
    zj::TextReader reader;
    for (int i = 0; i < 200000; ++i) {
        double v = std::bit_cast<double>(rng());
        if (!std::isfinite(v)) continue;
        std::string text = zj::f64_text(v);
        auto back = reader.parse<double>(text);
        ASSERT_TRUE(back) << text << ": " << back.error().message();
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(v)) << text;
    }
}

TEST(NumberText, EveryFiniteFloatReadsBackBitIdentical) {
    std::mt19937 rng(7);
    zj::TextReader reader;
    for (int i = 0; i < 100000; ++i) {
        float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(v)) continue;
        auto back = reader.parse<float>(zj::f32_text(v));
        ASSERT_TRUE(back);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(v)) << zj::f32_text(v);
    }
}

TEST(NumberText, IntegersBeyondTheExactRangeReadAsNearestDouble) {
    auto v = zj::from_text<double>("18446744073709551615");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, 18446744073709551616.0);
    auto big = zj::from_text<double>("123456789012345678901234567890");
    ASSERT_TRUE(big) << big.error().message();
    EXPECT_EQ(*big, 1.2345678901234568e29);
}
