/*
 * Checks the model that turns white-balance multipliers into temperature and tint by means of five
 * camera presets. The tests share one valid set, SET, and either damage a copy of it to see make
 * refuse it or build the model and query temp_tint with multipliers on, between and beyond the
 * presets. The last two tests cover the callers' side: the as-shot white point computed from the
 * model, and the make and model names for which presets apply.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/raw/color_data.h"
#include "zorva/raw/kelvin_presets.h"

using namespace zorva::raw::kelvin_presets;
using Input = KelvinPresets::Input;

namespace {

// Camera-like presets: red gains rise and blue gains fall with temperature.
constexpr std::array<Input, 5> SET{{{2500, {1.3f, 1.0f, 3.0f}},
                                    {3200, {1.6f, 1.0f, 2.5f}},
                                    {4500, {2.0f, 1.0f, 1.9f}},
                                    {5500, {2.3f, 1.0f, 1.6f}},
                                    {7500, {2.7f, 1.0f, 1.3f}}}};

// Dereferences the result unchecked, so SET must stay valid: temperatures and red-to-green
// strictly rising, blue-to-green strictly falling.
KelvinPresets presets() { return *KelvinPresets::make(SET); }

}  // namespace

TEST(KelvinPresetsMake, Refusals) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        std::size_t preset;
        Input value;
    };
    // Each row puts one bad preset into the valid set. The order rows are judged against the
    // neighbours: 3000 follows 3200, red 1.5 follows 1.6, blue 2.0 follows 1.9. In the last row
    // red equals the 1.3 before it while blue still falls, so a tie in one ratio is enough for
    // refusal.
    const Row rows[] = {
        {"equal temperatures", 1, {2500, {1.6f, 1, 2.5f}}},
        {"decreasing temperatures", 2, {3000, {2.0f, 1, 1.9f}}},
        {"zero", 0, {2500, {0, 1, 3}}},
        {"negative", 3, {5500, {2.3f, -1, 1.6f}}},
        {"infinite", 4, {inf, {2.7f, 1, 1.3f}}},
        {"not a number", 2, {4500, {2.0f, 1, nan}}},
        {"red-to-green falls", 2, {4500, {1.5f, 1, 1.9f}}},
        {"blue-to-green rises", 3, {5500, {2.3f, 1, 2.0f}}},
        {"ratio equal", 1, {3200, {1.3f, 1, 2.5f}}},
    };
    for (const Row& r : rows) {
        // A fresh copy for each row keeps one row's damage out of the next.
        auto s = SET;
        s[r.preset] = r.value;
        EXPECT_FALSE(KelvinPresets::make(s)) << r.what;
    }
    // Given in decreasing order: refused.
    auto reversed = SET;
    // Each temperature keeps its own multipliers, so only the order is wrong; make does not sort.
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_FALSE(KelvinPresets::make(reversed));
}

TEST(KelvinPresetsMake, StoresGreenNormalised) {
    auto s = SET;
    // Twice the multipliers of the 4500 K preset. Halving a float is exact, so the stored values
    // can be compared with EXPECT_EQ.
    s[2].rgb = {4.0f, 2.0f, 3.8f};
    const auto p = KelvinPresets::make(s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->presets()[2].kelvin, 4500.0f);
    EXPECT_EQ(p->presets()[2].multipliers, (std::array<float, 3>{2.0f, 1.0f, 1.9f}));
}

TEST(KelvinPresetsTempTint, OnPresetsAndBetween) {
    const KelvinPresets p = presets();
    for (const Input& in : SET) {
        // Scale does not matter, only the ratios to green.
        const auto tt = p.temp_tint({in.rgb[0] * 4, in.rgb[1] * 4, in.rgb[2] * 4});
        ASSERT_TRUE(tt);
        // Multiplying by 4 leaves the float ratios unchanged to the last bit, which allows so
        // tight a tolerance: 2.5e-6 K at 2500 K.
        EXPECT_NEAR(tt->temp, in.kelvin, 1e-9 * in.kelvin);
        EXPECT_NEAR(tt->tint, 0, 1e-9);
    }
    // The midpoint in log-ratio space between two presets lies halfway in mired.
    const float r = std::sqrt(2.0f * 2.3f), b = std::sqrt(1.9f * 1.6f);
    // The geometric mean of two gains is the midpoint of their logarithms: red is about 2.145 and
    // blue about 1.744.
    const auto mid = p.temp_tint({r, 1, b});
    ASSERT_TRUE(mid);
    // 4500 K is 222.2 mired and 5500 K is 181.8; their mean of 202.0 gives 4950 K, not the 5000 K
    // of a plain average.
    EXPECT_NEAR(mid->temp, 1e6 / ((1e6 / 4500 + 1e6 / 5500) / 2), 0.5);
    EXPECT_NEAR(mid->tint, 0, 1e-3);

    // Off the line, on the side of more red and more blue: positive tint.
    const auto off = p.temp_tint({2.0f * 1.05f, 1, 1.9f * 1.05f});
    ASSERT_TRUE(off);
    EXPECT_GT(off->tint, 0);
    // Dividing red and blue by the same factor moves to the other side of the line, towards green.
    EXPECT_LT(p.temp_tint({2.0f / 1.05f, 1, 1.9f / 1.05f})->tint, 0);
}

TEST(KelvinPresetsTempTint, ExtrapolationStaysInRange) {
    const KelvinPresets p = presets();
    // Red lies below and blue above the 2500 K preset, so the temperature is extrapolated past the
    // end of the set.
    const auto cooler = p.temp_tint({1.2f, 1, 3.3f});
    ASSERT_TRUE(cooler);
    EXPECT_LT(cooler->temp, 2500);
    EXPECT_GE(cooler->temp, 2000);
    EXPECT_EQ(p.temp_tint({0.01f, 1, 500})->temp, 2000);
    // The upper limit is 50000 K; the relative slack of 1e-12 leaves room for rounding.
    EXPECT_LE(p.temp_tint({500, 1, 0.001f})->temp, 50000 * (1 + 1e-12));
    const auto tt = p.temp_tint({100, 1, 100});
    EXPECT_LE(tt->tint, 150);
    EXPECT_GE(p.temp_tint({0.01f, 1, 0.01f})->tint, -150);
    // A zero or NaN multiplier gives an empty result instead of a clamped one.
    EXPECT_FALSE(p.temp_tint({0, 1, 1}));
    EXPECT_FALSE(p.temp_tint({1, std::numeric_limits<float>::quiet_NaN(), 1}));
}

TEST(KelvinPresetsAsShot, NeedsPresetsAndMultipliers) {
    zorva::raw::ColorData d;
    const std::array<float, 3> m{2.3f, 1, 1.6f};
    EXPECT_FALSE(as_shot_white(d, m));
    // The presets must be in place before the next two checks, so that their refusals come from
    // the multipliers.
    d.kelvin_presets = presets();
    EXPECT_FALSE(as_shot_white(d, std::nullopt));
    EXPECT_FALSE(as_shot_white(d, std::array<float, 3>{2.3f, 0, 1.6f}));
    const auto w = as_shot_white(d, m);
    ASSERT_TRUE(w);
    const auto tt = d.kelvin_presets->temp_tint(m);
    // Exact equality holds only if as_shot_white takes the same steps as this line.
    EXPECT_EQ(*w, zorva::color::temp_tint_to_xy(tt->temp, tt->tint));
}

TEST(KelvinPresetsCovers, Cameras) {
    struct Row {
        std::optional<std::string_view> make;
        std::string_view model;
        bool covered;
    };
    // An absent make leaves the model to decide, but an empty make is refused. A make counts by
    // its whole first word in either case, so "Sony Corporation" passes and "Sonya" does not.
    // Models ignore case and outer spaces.
    const Row rows[] = {
        {std::nullopt, "Sony ILCE-7S", true},
        {"SONY", " ilce-7s ", true},
        {"Sony Corporation", "ILCE-7S", true},
        {"Sonya", "ILCE-7S", false},
        {"Son", "ILCE-7S", false},
        {"", "ILCE-7S", false},
        {std::nullopt, "SONY SLT-A33", true},
        {std::nullopt, "sony SLT-A33", false},  // only "SONY " and "Sony " are dropped
        {"sony", "dsc-rx10", true},
        {"SONY", "ILCA-77M2", true},
        {"SONY", "ILCA-99M2", true},
        {"SONY", "ILCE-3500", true},
        {"SONY", "ILCE-7SM2", false},
        {"SONY", "ILCE-7M3", false},
        {"Canon", "ILCE-7S", false},
        {std::nullopt, "ILCE-7S", true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(covers(r.make, r.model), r.covered) << (r.make ? *r.make : "(none)") << " / " << r.model;
    }
    // Here make and model arrive in one string; a tab separates them as well as a space, and a
    // bare model is enough.
    EXPECT_TRUE(covers_camera("Sony ILCE-7S"));
    EXPECT_TRUE(covers_camera("SONY\tDSC-RX10"));
    EXPECT_TRUE(covers_camera("ILCE-7S"));
    EXPECT_FALSE(covers_camera("Sonya ILCE-7S"));
    EXPECT_FALSE(covers_camera(""));
}
