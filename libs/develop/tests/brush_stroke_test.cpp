/*
 * Checks the brush stroke: how a pressure is looked up by index, how the stroke is written to JSON
 * and read back, and what its equality means. The JSON tests compare exact text, so field order
 * and number format are part of what they hold fixed. Reading is tried on object and array forms,
 * then on input that must be refused.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mask_json_support.h"
#include "zorva/develop/brush_stroke.h"

namespace zj = zorva::json;
using mask_test::read_three;
using mask_test::written;
using zorva::develop::settings::BrushStroke;

TEST(BrushStrokePressure, EdgeTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> pressure;
        std::size_t index;
        float expected;
    };
    // No pressures means full pressure, an index past the end takes the last value, and results
    // are held within 0..1. The last value goes through the same rules: index 9 of the third list
    // lands on its NaN and gives 1. The largest size_t checks that a huge index does not wrap
    // round.
    const Case cases[] = {
        {{}, 0, 1.0f},
        {{}, 7, 1.0f},
        {{0.2f, 0.8f}, 0, 0.2f},
        {{0.2f, 0.8f}, 1, 0.8f},
        {{0.2f, 0.8f}, 5, 0.8f},  // past the end: the last value
        {{1.5f, -0.3f, nan}, 0, 1.0f},
        {{1.5f, -0.3f, nan}, 1, 0.0f},
        {{1.5f, -0.3f, nan}, 2, 1.0f},  // NaN: full pressure
        {{1.5f, -0.3f, nan}, 9, 1.0f},
        {{0.0f}, std::numeric_limits<std::size_t>::max(), 0.0f},
        {{-std::numeric_limits<float>::infinity()}, 0, 0.0f},
    };
    for (const auto& c : cases) {
        BrushStroke s;
        s.pressure = c.pressure;
        EXPECT_EQ(s.pressure_at(c.index), c.expected) << "pressures " << c.pressure.size() << " index " << c.index;
    }
}

TEST(BrushStrokeJson, EmptyObjectIsTheDefaultStroke) {
    auto s = read_three<BrushStroke>("{}");
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(*s, BrushStroke{});
    // Fixes the defaults as well as the text: size 0.03, feather 50, flow 100, density 100. An
    // empty pressure list is not written, while an empty points list is.
    EXPECT_EQ(written(*s),
              R"({"points":[],"size":0.03,"feather":50.0,"flow":100.0,"density":100.0,"erase":false,"auto_mask":false})");
}

TEST(BrushStrokeJson, PressureIsLastAndOnlyWhenRecorded) {
    BrushStroke s;
    s.points = {{0.25, 0.5}};
    s.pressure = {0.1f};
    EXPECT_EQ(written(s), R"({"points":[{"x":0.25,"y":0.5}],"size":0.03,"feather":50.0,"flow":100.0,)"
                          R"("density":100.0,"erase":false,"auto_mask":false,"pressure":[0.1]})");
    // The JSON value holds the number the text shows; both read back alike.
    const nlohmann::json v = zj::to_value(s);
    // 0.1f widened to double would be 0.10000000149011612, so this exact match shows that the
    // value was converted through its short decimal form.
    EXPECT_EQ(v["pressure"][0].get<double>(), 0.1);
    EXPECT_EQ(zj::from_value<BrushStroke>(v).value(), s);
    s.pressure.clear();
    EXPECT_FALSE(zj::to_value(s).contains("pressure"));
    EXPECT_EQ(written(s).find("pressure"), std::string::npos);
}

TEST(BrushStrokeJson, Reading) {
    BrushStroke sized;
    sized.size = 1.0;
    BrushStroke pressed;
    pressed.points = {{1, 2}, {3, 4}};
    pressed.pressure = {static_cast<float>(0.3), 1.0f};
    BrushStroke positional;
    positional.points = {{0.5, 0.5}};
    positional.size = 0.1;
    positional.erase = true;
    struct Case {
        const char* text;
        BrushStroke expected;
    };
    // An unknown key is skipped, and a point may be an array or an object with its keys in either
    // order. The array form may stop early: this one ends after erase, and auto_mask and pressure
    // keep their defaults.
    const Case cases[] = {
        {R"({"size":1})", sized},
        {R"({"opacity":5,"size":1.0})", sized},
        {R"({"points":[[1,2],{"y":4,"x":3}],"pressure":[0.3,1]})", pressed},
        {R"([[[0.5,0.5]],0.1,50,100,100,true])", positional},
    };
    for (const auto& c : cases) {
        auto read = read_three<BrushStroke>(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
    // Booleans are not converted from numbers or strings, null does not stand for a default, a
    // point needs both coordinates, and a ninth element is one more than the stroke has fields.
    for (const char* bad : {R"({"erase":1})", R"({"auto_mask":"true"})", R"({"erase":null})", R"({"size":null})",
                            R"({"points":[[1]]})", R"({"pressure":[null]})", R"([[],0,0,0,0,false,false,[],9])",
                            "true"}) {
        EXPECT_FALSE(read_three<BrushStroke>(bad)) << bad;
    }
    // Kept apart from the table because the wording of the error matters here, without the
    // position.
    auto repeated = zj::from_text<BrushStroke>(R"({"size":1,"size":2})");
    EXPECT_EQ(mask_test::without_position(repeated.error().message()), "duplicate field `size`");
}

TEST(BrushStrokeEquality, EveryFieldCounts) {
    BrushStroke a;
    a.pressure = {0.5f};
    BrushStroke b = a;
    EXPECT_EQ(a, b);
    b.pressure[0] = 0.25f;
    EXPECT_NE(a, b);
    // Undoes the pressure change, so that the next comparison is about the points alone.
    b = a;
    b.points = {{-0.0, 0.0}};
    a.points = {{0.0, 0.0}};
    // The two zeros differ in sign but compare equal as numbers.
    EXPECT_EQ(a, b);
    a.size = std::nan("");
    b.size = std::nan("");
    // NaN is unequal to itself, so two strokes that are alike in every other way still differ.
    EXPECT_NE(a, b);
}
