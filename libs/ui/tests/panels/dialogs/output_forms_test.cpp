// The Contact Sheet PDF and Export Slideshow forms: their summary lines, the show's length
// (rounded as a whole), the clamped grid, a format switch keeping only full screen, and the
// container written back.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fixtures/form_frames.h"
#include "zorva/engine/slideshow/export.h"
#include "zorva/print/contact_sheet.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/export_form.h"
#include "zorva/ui/panels/dialogs/output_forms.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
namespace {

namespace sx = engine::slideshow_export;
using panels::dialogs::contact_sheet_summary;
using panels::dialogs::show_length;

// Checks the text helpers of the output forms directly and the forms themselves through a frame
// fixture. The helpers turn counts and seconds into one line in the current UI language, which is
// global state: the literals here are English, so a test that changes the language has to set it
// back. The form tests open a dialog value, then read the app's dialog state to see what the form
// corrected on its own and what changed only after a click.
TEST(OutputForms, SummariesCountPagesAndLength) {
    // The page count is rounded up: a grid of 4 by 5 holds 20 photos, so 25 need 2 pages, and no
    // photos need none.
    EXPECT_EQ(contact_sheet_summary(25, 4, 5), "25 selected photos · 2 pages");
    EXPECT_EQ(contact_sheet_summary(1, 3, 4), "1 selected photos · 1 pages");
    EXPECT_EQ(contact_sheet_summary(0, 3, 4), "0 selected photos · 0 pages");
    // With the columns raised to 1 the page holds 1 × 1 photo, hence 5 pages, and there is no
    // division by zero.
    EXPECT_EQ(contact_sheet_summary(5, 0, 1), "5 selected photos · 5 pages") << "0 columns counts as 1";
    struct Case {
        double seconds;
        std::string shown;
    };
    // Rounding comes before the split into minutes and seconds. 119.6 becomes 120 and reads 2:00;
    // rounding only the seconds part would give 1:60. Minutes don't roll over into hours, so
    // 3599.5 becomes 3600 and reads 60:00.
    const std::vector<Case> lengths{{0, "0:00"},     {7.5, "0:08"},  {55, "0:55"},      {59.4, "0:59"},
                                    {119.6, "2:00"}, {60, "1:00"},   {3599.5, "60:00"}, {125.2, "2:05"}};
    for (const auto& c : lengths) EXPECT_EQ(show_length(c.seconds), c.shown) << c.seconds;
    EXPECT_EQ(panels::dialogs::slideshow_summary(3, 4, 8), "3 photos in view · 4 slides · 0:08");
}

// Each language's counted lines keep their numbers and the show's length; the summaries repeat
// the English wording only where the language has none of its own, the saved-preset toast has
// a wording in every language, and French counts photos as English does.
TEST(OutputForms, CountedLinesInEveryLanguage) {
    using i18n::Locale;
    const std::set<Locale::Value> english_summaries{Locale::English, Locale::Polish, Locale::Czech, Locale::Italian,
                                                    Locale::Georgian};
    // Goes through the full list of locales, so a newly added language is tested at once and must
    // either have its own summaries or be entered in the set above.
    for (const Locale language : Locale::ALL) {
        i18n::set_language(language);
        const std::string sheet = contact_sheet_summary(25, 4, 5);
        const std::string show = panels::dialogs::slideshow_summary(3, 4, 8);
        const std::string saved = panels::dialogs::saved_preset_toast("Web 2048");
        const std::string count = panels::dialogs::photo_count_text(5);
        const auto has = [](const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; };
        EXPECT_TRUE(has(sheet, "25") && has(sheet, "2")) << language.code() << ": " << sheet;
        EXPECT_TRUE(has(show, "3") && has(show, "4") && has(show, "0:08")) << language.code() << ": " << show;
        EXPECT_TRUE(has(saved, "Web 2048")) << language.code() << ": " << saved;
        EXPECT_TRUE(has(count, "5")) << language.code() << ": " << count;
        const bool english = english_summaries.contains(language);
        // The comparison works both ways. A language in the set must repeat the English line
        // exactly, and one outside it must not, so giving a listed language its own wording fails
        // here until it is taken out of the set.
        EXPECT_EQ(sheet == "25 selected photos · 2 pages", english) << language.code() << ": " << sheet;
        EXPECT_EQ(show == "3 photos in view · 4 slides · 0:08", english) << language.code() << ": " << show;
        EXPECT_EQ(saved == "Saved export preset “Web 2048”", language == Locale::English) << language.code();
        EXPECT_EQ(count == "5 photos", language == Locale::English || language == Locale::French) << language.code();
    }
    // The checks in the loop don't return early, so this line is reached even after a failure, and
    // later tests find English again.
    i18n::set_language(Locale::English);
}

// The clamped values must be in the dialog state right after opening, before any click: 0 columns
// become 1 and 40 rows become 10.
TEST(OutputForms, ContactSheetClampsItsGrid) {
    testing_support::FormFrames h;
    print::contact_sheet::Options o;
    o.columns = 0;
    o.rows = 40;
    h.open(state::dialogs::ContactSheet{o});
    const auto* open = h.app.state().dialog->as<state::dialogs::ContactSheet>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->options.columns, 1u);
    EXPECT_EQ(open->options.rows, 10u);
    h.click("button:contactSheetColumnsMore");
    // Reads the dialog from the state again after the click. The result 2 shows that the step
    // starts from the clamped 1; counting on from the original 0 would give 1.
    EXPECT_EQ(h.app.state().dialog->as<state::dialogs::ContactSheet>()->options.columns, 2u);
}

TEST(OutputForms, SlideshowFormatSwitchKeepsOnlyFullScreen) {
    testing_support::FormFrames h;
    sx::ExportSettings pdf = sx::ExportSettings::for_format(sx::Format::Pdf);
    // Two choices are set before the switch so that their fates can be compared: quality 40 is
    // replaced by the video format's 75, while full screen stays off.
    pdf.full_screen = false;
    pdf.quality = 40;
    h.open(state::dialogs::SlideshowExport{pdf});
    // Fetches the settings anew on each call and returns a copy, so every check sees the state
    // after the latest click. It needs a slideshow export dialog to be open, because neither the
    // optional nor the cast is tested.
    const auto settings = [&] { return h.app.state().dialog->as<state::dialogs::SlideshowExport>()->settings; };
    h.click("button:slideshowExportFormat-2");
    EXPECT_EQ(settings().format, sx::Format::Video);
    EXPECT_EQ(settings().size, 720u);
    EXPECT_EQ(settings().quality, 75);
    EXPECT_EQ(settings().container, "mp4");
    EXPECT_TRUE(h.find("button:slideshowExportFps-1"));
    // Video shows no full-screen box, yet the choice is carried along unseen and is still off
    // after switching to format 0.
    EXPECT_FALSE(h.find("check:slideshowExportFullScreen"));
    h.click("button:slideshowExportFormat-0");
    EXPECT_FALSE(settings().full_screen) << "the full-screen choice survives";

    sx::ExportSettings video = sx::ExportSettings::for_format(sx::Format::Video);
    video.container = "WebM";
    // 999 is not one of the sizes on offer, so no size button is selected. The form treats its two
    // odd values differently: the container is rewritten on opening, the size is kept.
    video.size = 999;
    h.open(state::dialogs::SlideshowExport{video});
    EXPECT_EQ(settings().container, "mp4") << "only exactly \"webm\" is WebM";
    EXPECT_FALSE(h.selected("slideshowExportSize"));
    EXPECT_EQ(settings().size, 999u) << "unchanged until a click";
}

}  // namespace
}  // namespace zorva::ui
