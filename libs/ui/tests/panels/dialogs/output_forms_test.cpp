// The Contact Sheet PDF and Export Slideshow forms: their summary lines, the show's length
// (rounded as a whole), the clamped grid, a format switch keeping only full screen, and the
// container written back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/form_frames.h"
#include "zorva/engine/contact_sheet.h"
#include "zorva/engine/slideshow_export.h"
#include "zorva/ui/panels/dialogs/output_forms.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
namespace {

namespace sx = engine::slideshow_export;
using panels::dialogs::contact_sheet_summary;
using panels::dialogs::show_length;

TEST(OutputForms, SummariesCountPagesAndLength) {
    EXPECT_EQ(contact_sheet_summary(25, 4, 5), "25 selected photos · 2 pages");
    EXPECT_EQ(contact_sheet_summary(1, 3, 4), "1 selected photos · 1 pages");
    EXPECT_EQ(contact_sheet_summary(0, 3, 4), "0 selected photos · 0 pages");
    EXPECT_EQ(contact_sheet_summary(5, 0, 1), "5 selected photos · 5 pages") << "0 columns counts as 1";
    struct Case {
        double seconds;
        std::string shown;
    };
    const std::vector<Case> lengths{{0, "0:00"},     {7.5, "0:08"},  {55, "0:55"},      {59.4, "0:59"},
                                    {119.6, "2:00"}, {60, "1:00"},   {3599.5, "60:00"}, {125.2, "2:05"}};
    for (const auto& c : lengths) EXPECT_EQ(show_length(c.seconds), c.shown) << c.seconds;
    EXPECT_EQ(panels::dialogs::slideshow_summary(3, 4, 8), "3 photos in view · 4 slides · 0:08");
}

TEST(OutputForms, ContactSheetClampsItsGrid) {
    testing_support::FormFrames h;
    engine::contact_sheet::Options o;
    o.columns = 0;
    o.rows = 40;
    h.open(state::dialogs::ContactSheet{o});
    const auto* open = h.app.state.dialog->as<state::dialogs::ContactSheet>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->options.columns, 1u);
    EXPECT_EQ(open->options.rows, 10u);
    h.click("button:contactSheetColumnsMore");
    EXPECT_EQ(h.app.state.dialog->as<state::dialogs::ContactSheet>()->options.columns, 2u);
}

TEST(OutputForms, SlideshowFormatSwitchKeepsOnlyFullScreen) {
    testing_support::FormFrames h;
    sx::ExportSettings pdf = sx::ExportSettings::for_format(sx::Format::Pdf);
    pdf.full_screen = false;
    pdf.quality = 40;
    h.open(state::dialogs::SlideshowExport{pdf});
    const auto settings = [&] { return h.app.state.dialog->as<state::dialogs::SlideshowExport>()->settings; };
    h.click("button:slideshowExportFormat-2");
    EXPECT_EQ(settings().format, sx::Format::Video);
    EXPECT_EQ(settings().size, 720u);
    EXPECT_EQ(settings().quality, 75);
    EXPECT_EQ(settings().container, "mp4");
    EXPECT_TRUE(h.find("button:slideshowExportFps-1"));
    EXPECT_FALSE(h.find("check:slideshowExportFullScreen"));
    h.click("button:slideshowExportFormat-0");
    EXPECT_FALSE(settings().full_screen) << "the full-screen choice survives";

    sx::ExportSettings video = sx::ExportSettings::for_format(sx::Format::Video);
    video.container = "WebM";
    video.size = 999;
    h.open(state::dialogs::SlideshowExport{video});
    EXPECT_EQ(settings().container, "mp4") << "only exactly \"webm\" is WebM";
    EXPECT_FALSE(h.selected("slideshowExportSize"));
    EXPECT_EQ(settings().size, 999u) << "unchanged until a click";
}

}  // namespace
}  // namespace zorva::ui
