/*
 * Checks how numbers are written as JSON text and read back. The first tests fix the text form of
 * doubles and floats, the random round trips send such text through one reused TextReader, and the
 * last two read decimals that are too long or too large to be held exactly. Bit patterns are
 * compared wherever a difference in the last digit or in the sign of zero has to count.
 */
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "long_decimals.h"
#include "sample_records.h"
#include "zorva/json/number.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"

namespace zj = zorva::json;

TEST(NumberText, DoublesInRecordForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole values keep a trailing .0, which marks them as floating point. The table brackets both
    // switches to exponent form: 1e15 is written out while 1e16 is not, and 0.00001 is written out
    // while 0.000001 becomes 1e-6. JSON has no number for NaN or the infinities, so they become
    // null.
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

// The digits must come from the float itself: 0.1f widened to a double would need
// 0.10000000149011612, yet its text is 0.1.
TEST(NumberText, FloatsUseTheirOwnShortestDigits) {
    EXPECT_EQ(zj::f32_text(0.1f), "0.1");
    EXPECT_EQ(zj::f32_text(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(zj::f32_text(16777216.0f), "16777216.0");
    EXPECT_EQ(zj::f32_text(1e20f), "1e+20");
    EXPECT_EQ(zj::f32_text(std::numeric_limits<float>::quiet_NaN()), "null");
}

TEST(NumberText, EveryFiniteDoubleReadsBackBitIdentical) {
    // The fixed seed makes a failure repeat. Raw bits, unlike a uniform range, reach tiny, huge
    // and subnormal values alike.
    std::mt19937_64 rng(20261217);
    zj::TextReader reader;
    for (int i = 0; i < 200000; ++i) {
        double v = std::bit_cast<double>(rng());
        // NaN and the infinities are written as null, which does not read back as a double.
        if (!std::isfinite(v)) continue;
        std::string text = zj::f64_text(v);
        auto back = reader.parse<double>(text);
        ASSERT_TRUE(back) << text << ": " << back.error().message();
        // With == a lost minus sign would go unseen, since 0.0 equals -0.0.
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
    // The text is 2^64 - 1. Doubles just below 2^64 lie 2048 apart, so the nearest one is 2^64
    // itself.
    auto v = zj::from_text<double>("18446744073709551615");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, 18446744073709551616.0);
    // Thirty digits fit no 64-bit integer; the reader must fall back to a double, not refuse.
    auto big = zj::from_text<double>("123456789012345678901234567890");
    ASSERT_TRUE(big) << big.error().message();
    EXPECT_EQ(*big, 1.2345678901234568e29);
}

// Every way the program reads a JSON number gives the double Python's float() gives: the text
// reader at the root, in a record's field and in a sequence, the JSON value, the record
// content, and nlohmann's own parse; floats are the nearest float to that double.
TEST(NumberText, LongDecimalsReadAsTheNearestDouble) {
    const auto& texts = zorva_test::long_decimal_texts();
    const auto want = zorva_test::python_floats(texts);
    // The loop indexes both lists with the same i, so a length mismatch has to end the test here.
    ASSERT_EQ(want.size(), texts.size());
    const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        SCOPED_TRACE(text);
        const auto root = zj::from_text<double>(text);
        ASSERT_TRUE(root) << root.error().message();
        EXPECT_EQ(bits(*root), want[i].f64);
        // The first number is followed by a space and the second directly by the closing brace, so
        // the end of a number is tried both ways.
        const auto record = zj::from_text<sample::Balance>("{\"temp\": " + text + " , \"tint\":" + text + "}");
        ASSERT_TRUE(record) << record.error().message();
        EXPECT_EQ(bits(record->temp), want[i].f64);
        EXPECT_EQ(bits(record->tint), want[i].f64);
        const auto list = zj::from_text<std::vector<double>>("[" + text + "," + text + "]");
        ASSERT_TRUE(list) << list.error().message();
        EXPECT_EQ(bits(list->at(1)), want[i].f64);
        const auto value = zj::parse_value("{\"v\":" + text + "}");
        ASSERT_TRUE(value) << value.error().message();
        EXPECT_EQ(bits(value->at("v").get<double>()), want[i].f64);
        EXPECT_EQ(bits(zj::parse_text("[" + text + "]").at(0).get<double>()), want[i].f64);
        // The float is checked only for texts that come with an expected one.
        if (want[i].f32) {
            const auto single = zj::from_text<float>(text);
            ASSERT_TRUE(single) << single.error().message();
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*single), *want[i].f32);
        }
    }
    // Beyond the largest double, however many digits: refused as "1e400" is.
    for (const char* text : {"1e400", "1.0000000000000000000000001e400", "-17976931348623159000000000000e280"}) {
        // The third text has 29 digits before e280, which makes it 1.7976931348623159e308, just
        // past the largest double, 1.7976931348623157e308.
        const auto r = zj::from_text<double>(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().message(), zj::from_text<double>("1e400").error().message()) << text;
    }
}
