/*
 * Checks the tone curves used for rendering and their JSON form. A CameraTone is built from
 * validated knots plus an optional chroma table; a ToneMap samples a curve, with or without such a
 * camera tone, into a table of CURVE_SIZE entries placed by ev_of() in stops around 0.18. The
 * tests compare tables with formulas, with each other and with CameraTone::apply, often exactly,
 * so a change in the order of the arithmetic can fail them. The JSON tests go through the same
 * knot and chroma rules as the factories.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zorva/json/json.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/pipeline/tone.h"
#include "zorva/pipeline/tone_json.h"

namespace {

using namespace zorva::pipeline::tone;
namespace json = zorva::json;

// A plausible camera curve: a toe, a straight middle and a roll-off below 1.
CameraTone::Knots camera_knots() {
    // x starts at 0.001 and grows by 1.35 per knot, reaching about 10.97 at knot 31. y = 0.97x /
    // (x + 0.2) rises from about 0.0048 to 0.953 and can never reach 0.97, so the set meets the
    // rules make() enforces.
    CameraTone::Knots k{};
    for (std::size_t i = 0; i < KNOT_COUNT; ++i) {
        const double x = 0.001 * std::pow(1.35, static_cast<double>(i));
        k[i] = {static_cast<float>(x), static_cast<float>(0.97 * x / (x + 0.2))};
    }
    return k;
}

// Dereferences without a check, so camera_knots() must stay a valid set; the "valid" case in
// KnotRules covers that.
CameraTone camera_tone() { return *CameraTone::make(camera_knots()); }

struct Builder {
    std::string name;
    std::function<ToneMap(double c, double w, double b, float peak)> build;
};

std::vector<Builder> builders() {
    return {{"hdr", [](double c, double w, double b, float p) { return ToneMap::hdr(c, w, b, p); }},
            {"display_hdr", [](double c, double w, double b, float p) { return ToneMap::display_hdr(c, w, b, p); }},
            {"camera_hdr", [](double c, double w, double b, float p) {
                 return ToneMap::camera_hdr(camera_tone(), c, w, b, p);
             }}};
}

TEST(ToneMap, EveryBuilderIsNonDecreasingAndStaysWithinThePeak) {
    const std::vector<double> sliders{-100, -60, -25, 0, 30, 75, 100};
    for (const Builder& b : builders()) {
        for (float peak : {1.0f, 2.0f, 8.0f, 32.0f, 0.5f, NAN}) {
            // A peak that is below 1 or not finite counts as 1: 0.5 and NAN both give a limit of
            // 1, while 8 gives 8.
            const float top = std::isfinite(peak) ? std::max(peak, 1.0f) : 1.0f;
            for (double c : sliders)
                for (double w : sliders)
                    for (double bl : sliders) {
                        const ToneMap t = b.build(c, w, bl, peak);
                        // The first bad entry ends the test, since 343 slider settings, 6 peaks
                        // and 3 builders make 6174 maps. A NaN entry fails too, because
                        // comparisons with NaN are false.
                        for (std::size_t i = 0; i < CURVE_SIZE; ++i) {
                            ASSERT_GE(t.curve[i], 0.0f);
                            ASSERT_LE(t.curve[i], top);
                            if (i > 0)
                                ASSERT_GE(t.curve[i], t.curve[i - 1])
                                    << b.name << " c " << c << " w " << w << " b " << bl << " peak " << peak << " at " << i;
                        }
                    }
        }
    }
}

TEST(ToneMap, NeutralSceneCurveMapsMidGreyInsideTheRange) {
    const ToneMap t = ToneMap::make(0, 0, 0);
    const float grey = t.lookup(0.18f);
    EXPECT_GT(grey, 0.0f);
    EXPECT_LT(grey, 1.0f);
    for (float v : t.curve) EXPECT_LE(v, 1.0f);
    EXPECT_EQ(t.chroma, NEUTRAL_CHROMA);
}

TEST(ToneMap, LookupIsZeroBelowZeroAndLinearBelowTheDomain) {
    const ToneMap t = ToneMap::make(20, -10, 5);
    EXPECT_EQ(t.lookup(0.0f), 0.0f);
    EXPECT_EQ(t.lookup(-1.0f), 0.0f);
    EXPECT_EQ(t.lookup(NAN), 0.0f);
    const float y = 4e-6f;
    EXPECT_NEAR(t.lookup(y / 2), t.lookup(y) / 2, 1e-12f);
    // 1.0986328e-5 acts as the lower end of the table's domain. Below it the curve is a straight
    // line to zero, so y = 4e-6 gives about 0.364 of the first entry.
    EXPECT_NEAR(t.lookup(y), t.curve[0] * y / 1.0986328e-5f, 1e-12f);
    EXPECT_EQ(t.lookup(1e30f), t.curve[CURVE_SIZE - 1]);
    // On an entry the table value itself.
    const auto at = [](std::size_t i) { return static_cast<float>(0.18 * std::exp2(ToneMap::ev_of(i))); };
    // Needs a tolerance because the input is rounded to float, so the lookup may land slightly
    // beside entry 2000 and interpolate.
    EXPECT_NEAR(t.lookup(at(2000)), t.curve[2000], 1e-5f);
}

TEST(ToneMap, DisplayCurveAtPeakOneReachesExactlyWhite) {
    for (double c : {-100.0, 0.0, 100.0}) {
        const ToneMap t = ToneMap::display_hdr(c, 100, 0, 1.0f);
        bool reached = false;
        for (std::size_t i = 0; i < CURVE_SIZE; ++i) {
            EXPECT_LE(t.curve[i], 1.0f);
            // Where the value before the shoulder is 1.05 or more, exactly 1.
            const double x = std::pow(0.18 * std::exp2(ToneMap::ev_of(i)), 1 / 2.2);
            // x is the entry's input raised to 1/2.2; adding 0.15 and raising to 2.2 gives the
            // value before the shoulder. Just above x = 1 that is already 1.15^2.2, about 1.36.
            if (x > 1.0 && std::pow(x + 0.15, 2.2) >= 1.05) {
                EXPECT_EQ(t.curve[i], 1.0f) << i;
                reached = true;
            }
        }
        // Without this the test would pass even if no entry met the condition above.
        EXPECT_TRUE(reached);
    }
}

TEST(ToneMap, HdrExtensionLeavesTheCurveBelowOneAndAHalfStops) {
    const std::vector<double> contrasts{-50, 0, 40};
    for (double c : contrasts) {
        const ToneMap sdr = ToneMap::hdr(c, 10, -20, 1.0f);
        const ToneMap hdr = ToneMap::hdr(c, 10, -20, 8.0f);
        // The 1.5 stops are counted after contrast has scaled them. At contrast 40, k is 1.22 and
        // the curves must agree up to about 1.23 stops above 0.18; at −50, k is 0.8 and the limit
        // moves out to 1.875.
        const double k = c >= 0 ? 1 + 0.55 * c / 100 : 1 + 0.4 * c / 100;
        float top = 0;
        for (std::size_t i = 0; i < CURVE_SIZE; ++i) {
            top = std::max(top, hdr.curve[i]);
            if (k * ToneMap::ev_of(i) <= 1.5) EXPECT_EQ(hdr.curve[i], sdr.curve[i]) << i;
        }
        EXPECT_LE(top, 8.0f);
        // The extension has to use the headroom it is given, not merely stay under it.
        EXPECT_GT(top, 7.9f);
    }
    const CameraTone tone = camera_tone();
    const ToneMap sdr = ToneMap::camera(tone, 0, 0, 0);
    const ToneMap hdr = ToneMap::camera_hdr(tone, 0, 0, 0, 8.0f);
    for (std::size_t i = 0; i < CURVE_SIZE; ++i) {
        EXPECT_LE(hdr.curve[i], 8.0f);
        if (ToneMap::ev_of(i) <= 1.5) EXPECT_EQ(hdr.curve[i], sdr.curve[i]) << i;
    }
}

TEST(ToneMap, CameraCurveIsTheToneCurveWhenTheSlidersAreNeutral) {
    const CameraTone tone = *camera_tone().with_chroma({1, 1.1f, 1.2f, 1.3f, 1.2f, 1, 0.9f, 0.8f});
    const ToneMap t = ToneMap::camera(tone, 0, 0, 0);
    for (std::size_t i : {0u, 1000u, 2500u, 4095u})
        EXPECT_EQ(t.curve[i], tone.apply(static_cast<float>(0.18 * std::exp2(ToneMap::ev_of(i)))));
    EXPECT_EQ(t.chroma, tone.chroma());
    // With a slider moved, the camera curve's value goes through the display curve.
    const ToneMap moved = ToneMap::camera(tone, 30, 0, 0);
    const ToneMap display = ToneMap::display_hdr(30, 0, 0, 1.0f);
    const float v = tone.apply(static_cast<float>(0.18 * std::exp2(ToneMap::ev_of(3000))));
    EXPECT_EQ(moved.curve[3000], display.lookup(v));
}

TEST(ToneMap, ChromaScaleReadsTheTableLinearly) {
    ToneMap t = ToneMap::make(0, 0, 0);
    t.chroma = {0, 1, 2, 3, 4, 4, 4, 4};
    EXPECT_FLOAT_EQ(t.chroma_scale(0.0f), 0.0f);
    // Eight entries span 0..1, so they lie 1/7 apart: 1.5/7 falls midway between entries 1 and 2
    // and gives 1.5. Inputs outside the range take the nearest end entry.
    EXPECT_FLOAT_EQ(t.chroma_scale(1.5f / 7), 1.5f);
    EXPECT_FLOAT_EQ(t.chroma_scale(5.0f / 7), 4.0f);
    EXPECT_FLOAT_EQ(t.chroma_scale(1.0f), 4.0f);
    EXPECT_FLOAT_EQ(t.chroma_scale(7.0f), 4.0f);
    EXPECT_FLOAT_EQ(t.chroma_scale(-3.0f), 0.0f);
}

TEST(CameraTone, KnotRules) {
    struct Case {
        std::string name;
        std::function<void(CameraTone::Knots&)> edit;
        bool ok;
    };
    // Each case changes one thing in a valid set. x must be finite, start above zero and rise
    // strictly, since two knots at one x would leave no width to interpolate across. y may stay
    // level but not fall, may not start below zero and must end below 1.
    const std::vector<Case> cases{
        {"valid", [](CameraTone::Knots&) {}, true},
        {"first_x_zero", [](CameraTone::Knots& k) { k[0].first = 0; }, false},
        {"decreasing_x", [](CameraTone::Knots& k) { k[10].first = k[9].first * 0.5f; }, false},
        {"equal_x", [](CameraTone::Knots& k) { k[10].first = k[9].first; }, false},
        {"decreasing_y", [](CameraTone::Knots& k) { k[12].second = k[11].second - 0.01f; }, false},
        {"flat_y", [](CameraTone::Knots& k) { k[12].second = k[11].second; }, true},
        {"y_reaches_one", [](CameraTone::Knots& k) { k[31].second = 1.0f; }, false},
        {"negative_first_y", [](CameraTone::Knots& k) { k[0].second = -0.001f; }, false},
        {"not_a_number", [](CameraTone::Knots& k) { k[5].second = NAN; }, false},
        {"infinite_x", [](CameraTone::Knots& k) { k[31].first = INFINITY; }, false},
    };
    for (const Case& c : cases) {
        auto k = camera_knots();
        c.edit(k);
        EXPECT_EQ(CameraTone::make(k).has_value(), c.ok) << c.name;
    }
}

TEST(CameraTone, ChromaRules) {
    const CameraTone t = camera_tone();
    EXPECT_EQ(t.chroma(), NEUTRAL_CHROMA);
    // Both ends of 0..4 are allowed, and −0.0 passes because it compares equal to zero.
    EXPECT_TRUE(t.with_chroma({4, 0, -0.0f, 1, 2, 3, 4, 0.5f}).has_value());
    EXPECT_FALSE(t.with_chroma({4.5f, 1, 1, 1, 1, 1, 1, 1}).has_value());
    EXPECT_FALSE(t.with_chroma({1, -0.1f, 1, 1, 1, 1, 1, 1}).has_value());
    EXPECT_FALSE(t.with_chroma({1, 1, NAN, 1, 1, 1, 1, 1}).has_value());
}

TEST(CameraTone, ApplyFollowsTheKnotsAndRollsOffBelowOne) {
    const auto k = camera_knots();
    const CameraTone t = camera_tone();
    EXPECT_EQ(t.apply(0), 0.0f);
    EXPECT_EQ(t.apply(-1), 0.0f);
    // Infinity gives 0 and not the curve's limit of 1, so callers cannot use it to ask for white.
    EXPECT_EQ(t.apply(INFINITY), 0.0f);
    // Below the first knot the curve is a straight line from the origin, so half the x gives half
    // the y.
    EXPECT_FLOAT_EQ(t.apply(k[0].first / 2), k[0].second / 2);
    EXPECT_FLOAT_EQ(t.apply(k[7].first), k[7].second);
    const float mid = (k[7].first + k[8].first) / 2;
    EXPECT_FLOAT_EQ(t.apply(mid), (k[7].second + k[8].second) / 2);
    float prev = t.apply(k[31].first);
    EXPECT_FLOAT_EQ(prev, k[31].second);
    // Past the last knot there is no data, only the roll-off: it must continue from the last y
    // without a dip, never exceed 1 and come within 0.001 of it by the end of the loop.
    for (float x = k[31].first * 1.1f; x < 1e4f; x *= 1.5f) {
        const float v = t.apply(x);
        EXPECT_GE(v, prev);
        EXPECT_LE(v, 1.0f);
        prev = v;
    }
    EXPECT_GT(prev, 0.999f);
}

TEST(CameraTone, ApplyRisingEqualsApplyValueByValue) {
    const auto k = camera_knots();
    std::vector<float> rising;  // toe, every knot and between, shoulder; with repeats
    for (float x = k[0].first / 64; x < 1e4f; x *= 1.01f) rising.push_back(x);
    // upper_bound keeps the list sorted while two copies of the knot's x go in, so the sweep meets
    // a segment boundary exactly and then again without moving on.
    for (const auto& [x, y] : k) rising.insert(std::ranges::upper_bound(rising, x), {x, x});
    // Falls, repeats and values apply gives 0 for, mixed in.
    std::vector<float> mixed{0.5f, 0.01f, 0.01f, 0.0f, -0.0f, -1.0f, 2.0f, NAN, 1e-4f, INFINITY, -INFINITY, 3e3f, k[31].first};
    for (const auto& [name, tone] : {std::pair{"camera", camera_tone()}, std::pair{"default", CameraTone{}}}) {
        for (const std::vector<float>* xs : {&rising, &mixed}) {
            // apply_rising overwrites its argument, so it gets a copy and the original inputs
            // remain for apply().
            std::vector<float> got = *xs;
            tone.apply_rising(got);
            for (std::size_t i = 0; i < xs->size(); ++i) {
                const float want = tone.apply((*xs)[i]);
                // Compares bits, not values: == would accept 0.0 for −0.0.
                EXPECT_TRUE(std::memcmp(&got[i], &want, sizeof(float)) == 0) << name << " x " << (*xs)[i];
            }
        }
    }
}

std::string knots_text(const CameraTone::Knots& k, std::size_t n) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) {
        // n need not equal KNOT_COUNT: 31 leaves out the last knot, and a larger n would repeat it
        // rather than read past the array.
        const std::size_t j = std::min(i, KNOT_COUNT - 1);
        s += (i ? "," : "") + std::string("[") + json::to_text(k[j].first) + "," + json::to_text(k[j].second) + "]";
    }
    return s + "]";
}

TEST(CameraToneJson, ReadsWritesAndRefuses) {
    const std::string knots = knots_text(camera_knots(), KNOT_COUNT);
    auto decreasing = camera_knots();
    // 0.5 lies far above the second knot's 0.00135, so x falls between the first two knots.
    decreasing[0].first = 0.5f;
    struct Case {
        std::string name;
        std::string text;
        std::string error;  // empty: reads
    };
    // Two kinds of refusal appear here: text of the wrong shape, and well-formed text whose
    // numbers break the curve rules. In knot_of_text the list is also too short, but the bad
    // element is reported first because elements are read before the length is judged.
    const std::vector<Case> cases{
        {"knots_only", "{\"knots\":" + knots + "}", ""},
        {"null_chroma", "{\"knots\":" + knots + ",\"chroma\":null}", ""},
        {"other_keys_ignored", "{\"note\":1,\"knots\":" + knots + "}", ""},
        {"chroma", "{\"knots\":" + knots + ",\"chroma\":[1,1,1,1,4,1,1,1]}", ""},
        {"thirty_one_knots", "{\"knots\":" + knots_text(camera_knots(), 31) + "}",
         "invalid length 31, expected an array of length 32"},
        {"missing_knots", "{\"chroma\":[1,1,1,1,1,1,1,1]}", "missing field `knots`"},
        {"repeated_key", "{\"knots\":" + knots + ",\"knots\":" + knots + "}", "duplicate field `knots`"},
        {"decreasing_knots", "{\"knots\":" + knots_text(decreasing, KNOT_COUNT) + "}", "invalid camera tone curve"},
        {"chroma_too_large", "{\"knots\":" + knots + ",\"chroma\":[1,1,1,1,4.5,1,1,1]}",
         "invalid camera chroma curve"},
        {"chroma_seven", "{\"knots\":" + knots + ",\"chroma\":[1,1,1,1,1,1,1]}",
         "invalid length 7, expected an array of length 8"},
        {"wrong_type", "\"curve\"", "invalid type: string \"curve\", expected struct CameraTone"},
        {"knot_of_text", "{\"knots\":[\"a\"]}", "invalid type: string \"a\", expected a tuple of size 2"},
    };
    for (const Case& c : cases) {
        const auto r = json::from_text<CameraTone>(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(r.has_value()) << c.name << ": " << (r ? "" : r.error().message());
        } else {
            ASSERT_FALSE(r.has_value()) << c.name;
            // The reader's text, then where in the text it was found.
            EXPECT_TRUE(r.error().message().starts_with(c.error + " at line 1 column ")) << c.name << ": " << r.error().message();
        }
    }
}

TEST(CameraToneJson, WritesBothKeysAndReadsBack) {
    const CameraTone t = *camera_tone().with_chroma({1, 1.25f, 1.5f, 2, 1, 0.75f, 0.5f, 0});
    const std::string text = json::to_text(t);
    EXPECT_TRUE(text.starts_with("{\"knots\":[["));
    // These chroma values are exact in binary, so the text can be compared literally; whole
    // numbers keep their ".0".
    EXPECT_NE(text.find("],\"chroma\":[1.0,1.25,1.5,2.0,1.0,0.75,0.5,0.0]}"), std::string::npos) << text;
    const auto back = json::from_text<CameraTone>(text);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, t);
    // The chroma key may be absent when reading but is written even when it is neutral.
    const auto plain = json::to_text(camera_tone());
    EXPECT_NE(plain.find("\"chroma\":[1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0]"), std::string::npos) << plain;
    EXPECT_EQ(json::from_value<CameraTone>(json::to_value(t)).value(), t);
}

TEST(CameraTone, DebugTextNamesTheRecordAndItsFields) {
    const std::string text = debug_text(camera_tone());
    EXPECT_TRUE(text.starts_with("CameraTone { knots: [(")) << text;
    // Unlike the JSON text, whole numbers appear here without a decimal part.
    EXPECT_NE(text.find("], chroma: [1, 1, 1, 1, 1, 1, 1, 1] }"), std::string::npos) << text;
}

}  // namespace
