// The slider's numbers and texts over real rows of the control table: the shown value, typed
// values, nudges, snapping, colour texts, track colours and the reset texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/develop/control_keys.h"
#include "zorva/ui/panels/control_slider.h"

namespace zorva::ui::widgets {
namespace {

using kit::Color32;

// A row of the control table by its key.
const ControlSpec& control(std::string_view key) {
    const ControlSpec* c = develop::controls::find(key);
    // `ASSERT_NE` cannot be used here, since it returns without a value and this function has to
    // return a reference.
    EXPECT_NE(c, nullptr) << key;
    // An unknown key has already failed the test; the first row only gives the reference something
    // to refer to.
    return c ? *c : develop::controls::CONTROLS[0];
}

// The sign is decided after rounding: -0.001 and 0.3 both round to zero and show "0", with neither
// minus nor plus. A plus appears only where the range has a negative side, so a temperature or an
// amount goes without one.
TEST(SliderValues, ShownValue) {
    struct Case {
        const char* name;
        const char* key;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {"tiny_negative_two_decimals_is_zero", "light.exposure", -0.001, "0"},
        {"positive_with_plus", "light.exposure", 0.5, "+0.50"},
        {"negative", "light.exposure", -1.25, "-1.25"},
        {"temperature_no_decimals", "wb.temp", 5499.6, "5500"},
        {"temperature_no_plus", "wb.temp", 6500, "6500"},
        {"negative_zero_whole", "wb.tint", -0.3, "0"},
        {"positive_zero_whole", "wb.tint", 0.3, "0"},
        {"plus_on_centred_range", "light.contrast", 25, "+25"},
        {"no_plus_on_positive_range", "profile.amount", 100, "100"},
        {"one_decimal", "hdr.maxEv", 3, "3.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_value(control(c.key), c.value), c.shown);
    }
}

// Text is parsed, then held to the control's range and rounded to its step. For the temperature
// the step is 50: 5520 is 110.4 steps, which gives 110 steps, or 5500.
TEST(SliderValues, TypedValue) {
    struct Case {
        const char* name;
        const char* key;
        const char* text;
        // `nullopt` means that the text was refused, which keeps it apart from a typed 0.
        std::optional<double> value;
    };
    // A value out of range is clamped, but one that is not finite is refused: 250 becomes 100,
    // while 1e400 exceeds the largest double and gives nothing. A unit is accepted only after a
    // number.
    const Case cases[] = {
        {"kelvin_letter", "wb.temp", "5500K", 5500},
        {"kelvin_small_letter_and_spaces", "wb.temp", " 5500 k ", 5500},
        {"snapped_to_the_step", "wb.temp", "5520", 5500},
        {"decimal_comma", "hdr.maxEv", "1,5", 1.5},
        {"percent", "light.contrast", "42%", 42},
        {"plus_sign", "light.contrast", "+12", 12},
        {"between_steps", "light.contrast", "-7.6", -8},
        {"clamped_above", "light.contrast", "250", 100},
        {"clamped_below", "wb.temp", "100", 2000},
        {"two_decimals", "light.exposure", "1.234", 1.23},
        {"too_large_is_infinite", "light.contrast", "1e400", std::nullopt},
        {"letters", "light.contrast", "abc", std::nullopt},
        {"infinity", "light.contrast", "inf", std::nullopt},
        {"not_a_number", "light.contrast", "nan", std::nullopt},
        {"empty", "light.contrast", "", std::nullopt},
        {"only_unit", "wb.temp", "K", std::nullopt},
        {"hexadecimal_refused", "light.contrast", "0x10", std::nullopt},
        {"trailing_garbage", "light.contrast", "12abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = typed_value(control(c.key), c.text);
        // This has to stop the row on a mismatch, because the next line reads both optionals after
        // testing just one.
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) EXPECT_NEAR(*v, *c.value, 1e-9);
    }
}

// `steps` counts nudges, not slider steps, and may be negative or a fraction. The result is
// snapped and clamped like a typed value: 10 plus half a nudge is 10.5 and ends at 11, and 99 plus
// five stops at 100.
TEST(SliderValues, Nudged) {
    struct Case {
        const char* name;
        const char* key;
        double value, steps, want;
    };
    const Case cases[] = {
        {"temperature_50_kelvin", "wb.temp", 6500, 1, 6550},
        {"temperature_five_is_250", "wb.temp", 6500, 5, 6750},
        {"exposure_five_hundredths", "light.exposure", 0, 1, 0.05},
        {"contrast_one", "light.contrast", 10, -1, 9},
        {"clamped_at_max", "light.contrast", 99, 5, 100},
        {"at_least_one_step", "hdr.maxEv", 3, -1, 2.9},
        {"hue_two_degrees", "grading.shadows.hue", 0, 1, 2},
        {"straighten", "crop.angle", 0, 1, 0.45},
        {"fraction_snapped", "light.contrast", 10, 0.5, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(nudged(control(c.key), c.value, c.steps), c.want, 1e-9);
    }
}

// The halves tell this rounding from its neighbours: rounding to even would turn 2.5 into 2, and
// adding a half and flooring would turn -2.5 into -2. For the temperature, 5525 is 110.5 steps,
// which gives 111 steps, or 5550.
TEST(SliderValues, SnappingRoundsHalvesAwayFromZero) {
    struct Case {
        const char* name;
        const char* key;
        double value, want;
    };
    const Case cases[] = {
        {"half_up", "light.contrast", 2.5, 3},
        {"half_down_negative", "light.contrast", -2.5, -3},
        {"below_half", "light.contrast", 2.49, 2},
        {"temperature_half_step", "wb.temp", 5525, 5550},
        {"temperature_below_min", "wb.temp", 1975, 2000},
        {"clamped", "light.contrast", -100.5, -100},
        {"hue_half", "grading.shadows.hue", 10.5, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison works because every expected value is a whole number.
        EXPECT_EQ(snapped(control(c.key), c.value), c.want);
    }
}

// Leading hashes and one plus sign are skipped before the digits are read. Eight digits still fit
// in 32 bits and give an opaque colour; nine do not and fall back to grey.
TEST(SliderValues, Hex) {
    // Unreadable text gives this grey with no other sign of failure, so a caller cannot tell it
    // from a typed "808080".
    const Color32 grey = Color32::from_rgb(128, 128, 128);
    struct Case {
        const char* name;
        const char* text;
        Color32 want;
    };
    const Case cases[] = {
        {"grey", "#7a7a7a", Color32::from_rgb(122, 122, 122)},
        {"two_hashes", "##d85a3a", Color32::from_rgb(216, 90, 58)},
        {"plus_sign", "+ff0000", Color32::from_rgb(255, 0, 0)},
        {"thirty_two_bits", "ffffffff", Color32::from_rgb(255, 255, 255)},
        {"empty", "", grey},
        {"hash_only", "#", grey},
        {"sign_only", "#+", grey},
        {"not_hex", "#zz0000", grey},
        {"beyond_32_bits", "1ffffffff", grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.text), c.want);
    }
}

TEST(SliderValues, TrackColours) {
    struct Case {
        const char* name;
        const char* key;
        // The position along the track, from 0 at its start to 1 at its end.
        double t;
        Color32 want;
    };
    // The tint row shows the rounding in its blue channel: 35 and 44 meet at 39.5, which becomes
    // 40.
    const Case cases[] = {
        {"temperature_start", "wb.temp", 0, hex("#193961")},
        {"temperature_end", "wb.temp", 1, hex("#75742a")},
        {"tint_between_stops", "wb.tint", 0.1, Color32::from_rgb(40, 91, 40)},  // half way from #246123 to #2c552c, halves up
        {"gradient_middle", "color.vibrance", 0.5, Color32::from_rgb(169, 93, 114)},
        {"hue_of_red_starts_at_magenta_dimmed", "mixer.red.hue", 0, Color32::from_rgb(119, 0, 83)},
        {"saturation_midpoint", "mixer.red.sat", 0.5, Color32::from_rgb(130, 27, 27)},
        {"luminance_third_stop", "mixer.orange.lum", 2.0 / 3.0, Color32::from_rgb(211, 156, 89)},
        {"rainbow_ends_red", "grading.shadows.hue", 1, hex("#aa0000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(track_colour(control(c.key).track, c.t), c.want);
    }
}

// The language is passed in, so the process-wide setting is neither read nor changed here.
TEST(SliderValues, ResetTextsPerLanguage) {
    using i18n::Locale;
    struct Case {
        const char* name;
        Locale language;
        const char* hint;
        const char* announcement;
    };
    // The label stands first in some languages and last in others, so each language needs a whole
    // sentence pattern, not a translated verb joined to the label. The label itself is inserted as
    // given.
    const Case cases[] = {
        {"english", Locale::English, "Exposure — double-click to reset it", "Reset Exposure"},
        {"japanese_label_first", Locale::Japanese, "Exposure：ダブルクリックでリセット", "Exposureをリセット"},
        {"german_label_first", Locale::German, "Exposure — zum Zurücksetzen doppelklicken", "Exposure zurücksetzen"},
        {"russian_with_colon", Locale::Russian, "Exposure — двойной щелчок для сброса", "Сбросить: Exposure"},
        {"italian", Locale::Italian, "Exposure: doppio clic per reimpostarlo", "Reimposta Exposure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reset_hint(c.language, "Exposure"), c.hint);
        EXPECT_EQ(reset_announcement(c.language, "Exposure"), c.announcement);
    }
}

}  // namespace
}  // namespace zorva::ui::widgets
