// What the photo dialogs compute for their lines: counted texts in every language, the
// capture-time change as the command makes it, the gap slider's scale and typed values, and
// the rename preview's key.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/ui/panels/dialogs/counted.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/number_fields.h"
#include "zorva/ui/panels/dialogs/photo_bodies.h"
#include "zorva/ui/panels/dialogs/rename_preview.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::dialogs {
namespace {

namespace kinds = state::dialogs;
using i18n::Locale;
using catalog::model::PhotoId;

TEST(PhotoDialogTexts, EnglishCountedLines) {
    struct Case {
        std::string got, want;
    };
    const Locale en = Locale::English;
    // The boolean given to auto_stack_text and cull_intro_text picks the wording: true speaks of
    // the selected photos, false of the photos in view. auto_stack_text takes its two counts as
    // ready text, stacks before photos.
    const std::vector<Case> cases{
        {photo_count_text(en, 0), "0 photos"},
        {photo_count_text(en, 1), "1 photo"},
        {photo_count_text(en, 10), "10 photos"},
        {more_rows_text(en, 4), "\u2026 and 4 more"},
        {same_shift_text(en, 2), "All 2 selected photos move by the same amount."},
        {auto_stack_text(en, "3", "7", true), "Creates 3 stacks from 7 of the selected photos"},
        {auto_stack_text(en, "0", "0", false), "Creates 0 stacks from 0 of the photos in view"},
        {cull_intro_text(en, 240, false),
         "Scores the 240 photos in view for focus and exposure and finds similar shots taken within seconds of each "
         "other (bursts)."},
        {cull_intro_text(en, 2, true),
         "Scores the 2 selected photos for focus and exposure and finds similar shots taken within seconds of each "
         "other (bursts)."},
        {paste_count_text(en, 1), "Paste into 1 photo \u2014 only settings that were copied are pasted"},
        {paste_count_text(en, 3), "Paste into 3 photos \u2014 only settings that were copied are pasted"},
        {sync_count_text(en, 0), "Apply the active photo's settings to 0 other selected photos"},
        {sync_count_text(en, 1), "Apply the active photo's settings to 1 other selected photo"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A template with a misspelt placeholder throws when it is formatted: every language is
// formatted once with one and once with several.
TEST(PhotoDialogTexts, EveryLanguageFormatsWithItsNumbers) {
    for (const Locale language : Locale::ALL) {
        SCOPED_TRACE(std::string(language.code()));
        // One and five fall under different plural forms in languages that have them, so a mistake
        // in either form is reached.
        for (const std::uint64_t n : {1u, 5u}) {
            const std::string digits = std::to_string(n);
            const std::vector<std::string> lines{photo_count_text(language, n), more_rows_text(language, n),
                                                 same_shift_text(language, n), cull_intro_text(language, n, true),
                                                 cull_intro_text(language, n, false), paste_count_text(language, n),
                                                 sync_count_text(language, n)};
            for (const auto& line : lines) EXPECT_NE(line.find(digits), std::string::npos) << line;
            // 17 and 23 differ so that a template which uses one placeholder twice is caught. The
            // flag follows n, which gives the selected and the in-view wording one pass each per
            // language.
            const std::string stacks = auto_stack_text(language, "17", "23", n == 1);
            EXPECT_NE(stacks.find("17"), std::string::npos) << stacks;
            EXPECT_NE(stacks.find("23"), std::string::npos) << stacks;
        }
    }
}

TEST(PhotoDialogTexts, CaptureTimePreviewAsTheCommandMovesIt) {
    struct Case {
        std::string_view name;
        // Filled in order: mode, typed date, days, hours, minutes, zone hours. The mode decides
        // which of them count.
        kinds::CaptureTime d;
        std::string_view current;
        std::optional<std::int64_t> offset;
        std::string_view line;
    };
    const std::string_view error = "Enter a date as YYYY-MM-DD HH:MM:SS";
    // A set offset is the new time minus the current one: from 23:30 to 10:00 the next day is 10.5
    // hours, or 37800 seconds. A shift adds its signed parts, so 1 day, -2 hours and 30 minutes
    // give 86400 - 7200 + 1800 = 81000. A zone change is hours times 3600, so 5.5 gives 19800 and
    // -0.25 gives -900.
    const std::vector<Case> cases{
        {"set onto a leap day", {"set", "2024-02-29 10:00:00"}, "2024-02-28T23:30:00", 37800,
         "a.jpg: 2024-02-28 23:30:00 \u2192 2024-02-29 10:00:00"},
        {"set with a T", {"set", "2026-09-30T14:05:00"}, "2026-09-30T14:00:00", 300,
         "a.jpg: 2026-09-30 14:00:00 \u2192 2026-09-30 14:05:00"},
        {"set empty", {"set", ""}, "2026-01-01T00:00:00", std::nullopt, error},
        {"set a thirteenth month", {"set", "2026-13-01"}, "2026-01-01T00:00:00", std::nullopt, error},
        {"set on an unreadable photo date", {"set", "2026-01-01 00:00:00"}, "yesterday", std::nullopt, error},
        {"shift over a leap day", {"shift", "", 1, -2, 30}, "2024-02-28T23:30:00", 81000,
         "a.jpg: 2024-02-28 23:30:00 \u2192 2024-02-29 22:00:00"},
        {"shift back over a year end", {"shift", "", -1, 2, 0}, "2026-01-01T01:00:00", -79200,
         "a.jpg: 2026-01-01 01:00:00 \u2192 2025-12-31 03:00:00"},
        {"zone over a year end", {"zone", "", 0, 0, 0, 5.5f}, "2025-12-31T20:00:00", 19800,
         "a.jpg: 2025-12-31 20:00:00 \u2192 2026-01-01 01:30:00"},
        {"zone back", {"zone", "", 0, 0, 0, -0.25f}, "2026-03-01T00:10:00", -900,
         "a.jpg: 2026-03-01 00:10:00 \u2192 2026-02-28 23:55:00"},
        {"an unknown mode moves by hours", {"elsewhere", "", 5, 5, 5, 1.0f}, "2026-01-01T00:00:00", 3600,
         "a.jpg: 2026-01-01 00:00:00 \u2192 2026-01-01 01:00:00"},
        {"a shift out of the years", {"shift", "", -1, 0, 0}, "0000-01-01T00:00:00", -86400, error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset and the line can differ about failure: one day back from 0000-01-01 still has
        // the offset -86400, but the date it lands on is before year 0, so the line shows the
        // error text. The other errors here come with a missing offset.
        EXPECT_EQ(capture_offset(c.d, c.current), c.offset);
        EXPECT_EQ(capture_preview_line(c.d, "a.jpg", c.current), c.line);
    }
}

TEST(PhotoDialogTexts, GapSliderScaleAndTypedSeconds) {
    EXPECT_EQ(gap_position(0), 0);
    EXPECT_EQ(gap_at(0), 0);
    EXPECT_EQ(gap_at(1), GAP_MAX_SECONDS);
    EXPECT_EQ(gap_position(GAP_MAX_SECONDS), 1);
    EXPECT_EQ(gap_at(1e-9), 1) << "the smallest positive gap is one second";
    // Going to a position and back must return the same whole second under exact comparison, so
    // gap_at has to absorb the floating-point error of the scale. 86399 checks that the second
    // next to the top is not pulled onto it.
    for (const double seconds : {1.0, 5.0, 60.0, 90.0, 3600.0, 86399.0})
        EXPECT_EQ(gap_at(gap_position(seconds)), seconds) << seconds;
    EXPECT_EQ(fmt_gap(gap_at(0)), "0 s");
    EXPECT_EQ(fmt_gap(gap_at(1)), "1 day");

    struct Typed {
        std::string_view text;
        std::optional<double> seconds;
    };
    // Blanks around the text are dropped and s letters at its end are accepted, but a blank
    // between the number and ss makes it unreadable. Other units are refused, not converted: 2 min
    // gives nothing, where reading just its leading number would give 2 seconds.
    const std::vector<Typed> typed{
        {"90s", 90}, {" 120 ", 120}, {"45 ss", std::nullopt}, {"45ss", 45}, {"7.5", 7.5},
        {"2 min", std::nullopt}, {"", std::nullopt}, {"s", std::nullopt}, {"1 h", std::nullopt},
    };
    for (const auto& t : typed) EXPECT_EQ(typed_gap(t.text), t.seconds) << t.text;
}

TEST(PhotoDialogTexts, DragNumbersTypedAndShown) {
    const DragNumber whole{.id = "drag:t", .lo = 0, .hi = 999999};
    const DragNumber hours{.id = "drag:h", .lo = -26, .hi = 26, .decimals = 2, .suffix = " h"};
    EXPECT_EQ(typed_number(whole, " 7 "), 7);
    EXPECT_EQ(typed_number(whole, "-3"), 0) << "clamped";
    EXPECT_EQ(typed_number(whole, "1000000"), 999999);
    EXPECT_EQ(typed_number(whole, "seven"), std::nullopt);
    EXPECT_EQ(typed_number(hours, "5.5"), 5.5);
    EXPECT_EQ(typed_number(hours, "30"), 26);
    EXPECT_EQ(drag_text(hours, 5.5), "5.50 h");
    // At two decimals -0.004 rounds to zero but would keep its sign in ordinary printf formatting,
    // as -0.00.
    EXPECT_EQ(drag_text(hours, -0.004), "0.00 h") << "no negative zero";
    EXPECT_EQ(drag_text(whole, 12), "12");
}

// Halves at the last decimal shown round up as the number reads, wherever the binary value
// lands (0.635 is stored just under 0.635, 0.645 just over), in the box and when typed.
TEST(PhotoDialogTexts, DragNumbersRoundHalvesAsTheyRead) {
    const DragNumber hundredths{.id = "drag:h", .lo = -1000, .hi = 1000, .decimals = 2};
    const DragNumber tenths{.id = "drag:t", .lo = 0, .hi = 1000, .decimals = 1};
    const DragNumber whole{.id = "drag:w", .lo = -1000, .hi = 1000};
    // Scaling and rounding the stored double would get 1.005 wrong: it lies just below, so times
    // 100 it rounds to 100 and shows 1.00. 0.634999 guards the other side, since rounding it to
    // 0.635 first and then again would give 0.64. Negative halves go away from zero, so -2.5
    // becomes -3.
    const struct {
        const DragNumber& spec;
        const char* typed;
        double value;
        const char* shown;
    } cases[] = {
        {hundredths, "0.635", 0.64, "0.64"},
        {hundredths, "0.645", 0.65, "0.65"},
        {hundredths, "1.005", 1.01, "1.01"},
        {hundredths, "2.675", 2.68, "2.68"},
        {hundredths, "-0.635", -0.64, "-0.64"},
        {hundredths, "0.634999", 0.63, "0.63"},
        {hundredths, "0.3333", 0.33, "0.33"},
        {tenths, "0.35", 0.4, "0.4"},
        {tenths, "4.45", 4.5, "4.5"},
        {whole, "2.5", 3, "3"},
        {whole, "-2.5", -3, "-3"},
        {whole, "0.49", 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The same digits go in as text and as a double. Both must agree, or the box would show a
        // different number from the one that typing it stores.
        EXPECT_EQ(typed_number(c.spec, c.typed), c.value);
        EXPECT_EQ(drag_text(c.spec, std::strtod(c.typed, nullptr)), c.shown);
    }
}

TEST(PhotoDialogTexts, RenameKeyMovesWithEveryInput) {
    // Out of numeric order, so a key built from sorted ids would fail to tell this list from the
    // reordered one below.
    const std::vector<PhotoId> ids{PhotoId{3}, PhotoId{1}, PhotoId{2}};
    const catalog::ViewStamp stamp{1, 40};
    const auto base = rename_preview_key("{name}", 1, stamp, ids);
    // Equal inputs must give an equal key, since a changed key is what makes the preview plan
    // again.
    EXPECT_EQ(base, rename_preview_key("{name}", 1, stamp, ids));
    const std::vector<PhotoId> reordered{PhotoId{1}, PhotoId{3}, PhotoId{2}};
    const std::vector<PhotoId> fewer{PhotoId{3}, PhotoId{1}};
    const std::vector<std::uint64_t> others{
        rename_preview_key("{name}x", 1, stamp, ids),
        rename_preview_key("{name}", 7, stamp, ids),
        rename_preview_key("{name}", 1, {1, 41}, ids),
        rename_preview_key("{name}", 1, {2, 40}, ids),
        rename_preview_key("{name}", 1, stamp, reordered),
        rename_preview_key("{name}", 1, stamp, fewer),
        // The end mark keeps a template from running into the start number.
        rename_preview_key("{name}\x01", 0, stamp, ids),
    };
    for (std::size_t i = 0; i < others.size(); ++i) {
        EXPECT_NE(others[i], base) << i;
        // Comparing the changes with each other catches a key that mixes its inputs too weakly:
        // the stamps {1, 41} and {2, 40} both add up to 42, so a plain sum would confuse them.
        for (std::size_t j = i + 1; j < others.size(); ++j) EXPECT_NE(others[i], others[j]) << i << " " << j;
    }
}

}  // namespace
}  // namespace zorva::ui::panels::dialogs
