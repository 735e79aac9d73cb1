// Looks fitted to Sony previews made with the Dynamic Range Optimizer on, lowered to the
// carried plain curve; and the curve file's reader.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "zorva/looks/dro_off.h"

namespace {

namespace cp = zorva::looks;
namespace dro = zorva::looks::sony_dro_off_tone;
using zorva::pipeline::tone::CameraTone;
using zorva::pipeline::tone::KNOT_COUNT;

const CameraTone& carried_curve() {
    static const auto curve = dro::curve();
    return *curve;
}

// A look whose 32 knots lie from 0.02 to `last_x` (evenly in log; with `steep_end` the last
// one only 0.001 past the one before), y given by `f`, with its own chroma table, matrix and
// table so that they can be seen to pass through.
cp::CameraLook dro_look(const std::function<float(float)>& f, float last_x = 0.7f, bool steep_end = false) {
    CameraTone::Knots knots{};
    for (std::size_t i = 0; i < KNOT_COUNT; ++i) {
        float x = static_cast<float>(0.02 * std::pow(last_x / 0.02, static_cast<double>(i) / 31.0));
        if (steep_end && i == KNOT_COUNT - 1) x = knots[i - 1].first + 0.001f;
        knots[i] = {x, f(x)};
    }
    auto tone = CameraTone::make(knots);
    EXPECT_TRUE(tone);
    tone = tone->with_chroma({0.91f, 1.03f, 1.17f, 1.29f, 1.11f, 0.97f, 0.83f, 0.71f});
    EXPECT_TRUE(tone);
    cp::CameraLook look;
    look.tone = *tone;
    look.matrix = zorva::color::Mat3{{1.1, -0.05, -0.05, -0.02, 1.04, -0.02, 0.01, -0.2, 1.19}};
    zorva::raw::profile::HsvTable table{2, 2, 1, {{0, 1, 1}, {3, 1.1f, 1}, {0, 1, 1}, {-2, 0.9f, 1}}, false};
    look.hue_sat = table;
    return look;
}

struct DroCase {
    const char* name;
    std::function<cp::CameraLook()> look;
    // Checks the result against the look that went in.
    std::function<void(const cp::CameraLook& in, const cp::CameraLook& out)> check;
};

class DroOffTone : public testing::TestWithParam<DroCase> {};

TEST_P(DroOffTone, LowersOrKeepsTheLook) {
    const cp::CameraLook in = GetParam().look();
    const cp::CameraLook out = cp::with_dro_off_tone(in, carried_curve());
    // Whatever happens to the curve, the colour half and the chroma table pass untouched.
    EXPECT_EQ(out.matrix, in.matrix);
    EXPECT_EQ(out.hue_sat, in.hue_sat);
    EXPECT_EQ(out.tone.chroma(), in.tone.chroma());
    for (std::size_t k = 0; k < in.tone.chroma().size(); ++k)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out.tone.chroma()[k]), std::bit_cast<std::uint32_t>(in.tone.chroma()[k]));
    GetParam().check(in, out);
}

// The knot outputs kept, but the second-to-last, which the shoulder rule may only raise, and
// never above the last.
void expect_kept_but_shoulder(const CameraTone::Knots& want, const CameraTone::Knots& got) {
    for (std::size_t i = 0; i < KNOT_COUNT; ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        if (i == KNOT_COUNT - 2) continue;
        EXPECT_EQ(got[i].second, want[i].second) << i;
    }
    EXPECT_GE(got[30].second, want[30].second);
    EXPECT_LE(got[30].second, got[31].second);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, DroOffTone,
    testing::Values(
        DroCase{"at_or_below_the_curve_keeps_its_knots",
                [] { return dro_look([](float x) { return 0.9f * carried_curve().apply(x); }); },
                [](const cp::CameraLook& in, const cp::CameraLook& out) {
                    expect_kept_but_shoulder(in.tone.knots(), out.tone.knots());
                }},
        DroCase{"brighter_shadows_lowered_to_the_curve",
                [] {
                    return dro_look([](float x) {
                        return carried_curve().apply(x) + 0.03f * std::fmax(0.0f, 1.0f - x / 0.1f);
                    });
                },
                [](const cp::CameraLook& in, const cp::CameraLook& out) {
                    CameraTone::Knots want = in.tone.knots();
                    int lowered = 0;
                    for (auto& [x, y] : want) {
                        if (x < 0.1f) {
                            y = carried_curve().apply(x);
                            ++lowered;
                        }
                    }
                    EXPECT_GT(lowered, 10);
                    expect_kept_but_shoulder(want, out.tone.knots());
                    EXPECT_NE(out.tone, in.tone);
                }},
        DroCase{"flat_last_segment_takes_the_least_slope",
                [] {
                    // Above the curve everywhere and flat at the top: s is raised from 0.016 to 0.1.
                    return dro_look([](float x) {
                        if (x > 0.6f) return 0.901f;
                        if (x > 0.55f) return 0.9f;
                        return std::fmin(carried_curve().apply(x) + 0.05f, 0.9f);
                    }, 0.62f);
                },
                [](const cp::CameraLook& in, const cp::CameraLook& out) {
                    const auto& k = in.tone.knots();
                    ASSERT_LT((k[31].second - k[30].second) / (k[31].first - k[30].first), 0.1f);
                    const float x30 = k[30].first, x31 = k[31].first, y31 = k[31].second;
                    const float top = carried_curve().apply(x31);
                    const float low = carried_curve().apply(x30);
                    ASSERT_LT(top, y31);
                    const float c = top - (x31 - x30) * 0.1f * std::fmax(1.0f - top, 0.01f) / std::fmax(1.0f - y31, 0.01f);
                    ASSERT_GT(c, low);  // the rule shows: the curve's own value would be lower
                    EXPECT_EQ(out.tone.knots()[31].second, top);
                    EXPECT_EQ(out.tone.knots()[30].second, std::fmin(c, top));
                    for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(out.tone.knots()[i].second, carried_curve().apply(k[i].first)) << i;
                }},
        DroCase{"overshoot_anywhere_leaves_the_look_alone",
                [] {
                    // Shadows above the curve (they would be lowered), and a last segment of
                    // slope 100 under it: s is held at 16, which lifts knot 30 above the look.
                    return dro_look([](float x) {
                        if (x > 0.5555f) return 0.6f;
                        if (x > 0.55f) return 0.5f;
                        return std::fmin(carried_curve().apply(x) + 0.02f, 0.5f);
                    }, 0.62f, true);
                },
                [](const cp::CameraLook& in, const cp::CameraLook& out) {
                    const auto& k = in.tone.knots();
                    ASSERT_GT((k[31].second - k[30].second) / (k[31].first - k[30].first), 16.0f);
                    ASSERT_GT(k[0].second, carried_curve().apply(k[0].first));
                    EXPECT_EQ(out.tone, in.tone);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DroOffTone, CarriedCurveHasTheKnotsOfItsFile) {
    const auto curve = dro::curve();
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->knots()[0], (CameraTone::Knot{0.01655f, 0.01799f}));
    EXPECT_EQ(curve->knots()[16], (CameraTone::Knot{0.07800f, 0.18897f}));
    EXPECT_EQ(curve->knots()[31], (CameraTone::Knot{0.52622f, 0.80307f}));
    EXPECT_EQ(dro::curve(), curve);  // built once
    // The look-only entry uses the same curve.
    const cp::CameraLook look = dro_look([](float x) { return carried_curve().apply(x) + 0.03f * std::fmax(0.0f, 1.0f - x / 0.1f); });
    EXPECT_EQ(cp::with_dro_off_tone(look).tone, cp::with_dro_off_tone(look, *curve).tone);
}

std::string knots_text(int count, const std::string& after = "") {
    std::string text = R"({"description": "d", "sources": [{"body": "ILCE-7M4"}], "knots": [)";
    for (int i = 0; i < count; ++i) text += (i ? ", [" : "[") + std::to_string(0.01 * (i + 1)) + ", " + std::to_string(0.02 * (i + 1)) + "]";
    return text + "]}" + after;
}

struct FileCase {
    const char* name;
    std::string text;
    bool reads;      // the file is read
    bool has_curve;  // and its knots make a curve
};

class DroOffFile : public testing::TestWithParam<FileCase> {};

TEST_P(DroOffFile, ReadsExactlyThirtyTwoKnots) {
    const auto& c = GetParam();
    const auto file = dro::read(c.text);
    EXPECT_EQ(file.has_value(), c.reads) << (file ? "" : file.error().message());
    EXPECT_EQ(dro::curve_of(c.text).has_value(), c.has_curve);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DroOffFile,
    testing::Values(FileCase{"thirty_two", knots_text(32), true, true},
                    FileCase{"white_space_after", knots_text(32, " \n\t"), true, true},
                    FileCase{"thirty_one", knots_text(31), false, false},
                    FileCase{"thirty_three", knots_text(33), false, false},
                    FileCase{"text_after_the_object", knots_text(32, " x"), false, false},
                    FileCase{"second_object_after", knots_text(32, "{}"), false, false},
                    FileCase{"a_knot_of_three", [] {
                                 std::string t = knots_text(32);
                                 return t.replace(t.find("]", t.find("[0.01")), 1, ", 0.5]");
                             }(), false, false},
                    FileCase{"not_a_number", [] {
                                 std::string t = knots_text(32);
                                 return t.replace(t.find("[0.01"), 5, "[\"0.01\"");
                             }(), false, false},
                    FileCase{"no_knots", R"({"description": "d"})", false, false},
                    FileCase{"knots_falling_back", [] {
                                 std::string t = knots_text(32);
                                 return t.replace(t.find("0.020000"), 8, "0.990000");
                             }(), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
