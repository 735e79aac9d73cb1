// The merge dialog in a real window: a merge its preview found impossible cannot be started,
// and its Merge button says why when the pointer rests on it; a possible one merges.

#include <gtest/gtest.h>

#include <any>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "fixtures/merge_library.h"
#include "save_for_a_look.h"
#include "ui_app_window.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/dialogs/kinds.h"
#include "zorva/ui/panels/dialogs/merge.h"
#include "zorva/ui/tasks/merge_runs.h"

namespace zorva::ui::merge_dialog_window {
namespace {

using testing_support::MergeLibrary;

// Three exposures of one size, two EV apart. An accepted and a refused case share them, so only
// the command makes the difference there.
const std::vector<std::string> BRACKET = {"ev=-2 w=48 h=32", "ev=0 w=48 h=32", "ev=2 w=48 h=32"};

struct MergeCase {
    std::string name;
    std::vector<std::string> photos;
    std::string command;
    bool refused = false;  // the preview fails, planning or running
};

// GoogleTest prints the parameter through this function, so a failure shows the case's name and
// not the raw bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeButton : public ::testing::TestWithParam<MergeCase> {};

// Accepted and refused cases get the same frames and the same click; only the expectations after
// the run differ.
TEST_P(MergeButton, MergesOnlyWhatCanBeMergedAndSaysWhyNot) {
    const MergeCase& c = GetParam();
    MergeLibrary m(c.photos, false);
    m.select({1, 2, 3});
    ASSERT_TRUE(merge::open(m.app, c.command));

    // Frames until the dialog has settled in its place; then the pointer rests on the button,
    // and it is clicked.
    std::optional<kit::Rect> button;
    // Empty until the widget has been looked up, which keeps a missing button apart from a
    // disabled one.
    std::optional<bool> enabled;
    bool tooltip = false;
    std::string why;
    std::shared_ptr<const softpaint::ImageRgba> shot;
    std::size_t rest = 0, click = 0;
    const auto ran = testing::run_app(m.app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        // A screenshot arrives in a later frame than its request, so every frame looks for one.
        for (const auto& s : next.delivered)
            if (s.image) shot = s.image;
        next.time = static_cast<double>(frame) / 20;
        constexpr std::size_t SETTLED = 20;
        // The preview's work runs at fixed frames well before frame 20, so its outcome is known by
        // the time the button is examined.
        if (frame == 5 || frame == 10) m.run_all();  // the preview
        if (frame <= SETTLED) {
            // Overwritten up to frame 20, so the last place counts if the dialog still moves while
            // it settles.
            if (const auto* r = m.find("button:dialogOk")) button = kit::Rect::from_min_size({r->x, r->y}, {r->width, r->height});
            rest = SETTLED + 1;
            // The pointer arrives at frame 21 and the click comes at frame 50. At 20 frames a
            // second the tooltip has 27 frames, or 1.35 s, to appear before it is checked at frame
            // 48.
            click = SETTLED + 30;
            return true;
        }
        // Ends the run early; the assertion on the button after it reports the reason.
        if (!button) return false;
        const kit::Pos2 at = button->center();
        if (frame == rest) next.events = {kit::testing::move(at.x, at.y)};
        // Everything about the button is read before the click, since a successful click closes
        // the dialog.
        if (frame == click - 2) {
            if (const auto* w = m.widget("button:dialogOk")) enabled = w->enabled;
            // Dear ImGui names its tooltip windows this way and keeps a window after it was last
            // shown, so finding it is not enough and Active is checked too.
            const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
            tooltip = tip && tip->Active;
            if (a.state().dialog) why = panels::dialogs::button_row(a, *a.state().dialog).why_disabled;
            shell::request_screenshot(std::any(std::string("merge")));
        }
        if (frame == click) next.events = {kit::testing::press(at.x, at.y)};
        if (frame == click + 1) next.events = {kit::testing::release(at.x, at.y)};
        // The held workers end while the window is there to take their outcomes.
        if (frame == click + 4) m.run_all();
        // Goes on to frame 56, which leaves time for the click, the merge and the screenshot to
        // come through.
        return frame < click + 6;
    }, 1000, 640);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(button) << "no Merge button";
    ASSERT_TRUE(enabled);
    if (c.refused) {
        EXPECT_FALSE(*enabled);
        ASSERT_TRUE(m.runs().preview_error) << "the preview says so";
        // The tooltip's window is only checked for being shown; its wording is checked through the
        // button row's reason.
        EXPECT_EQ(why, *m.runs().preview_error) << "the button's hover text";
        EXPECT_TRUE(tooltip) << "shown while the pointer rests on it";
        EXPECT_TRUE(m.dialog()) << "the click on it leaves the dialog open";
        EXPECT_FALSE(m.runs().final_task) << "and starts nothing";
    } else {
        EXPECT_TRUE(*enabled);
        EXPECT_FALSE(tooltip);
        EXPECT_FALSE(m.dialog()) << "the dialog closes";
        EXPECT_TRUE(m.runs().last_result) << "the merge is added to the library";
    }
    ASSERT_TRUE(shot);
    zorva_test::save_for_a_look(*shot, "merge-button-" + c.name);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores, and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Window, MergeButton,
    ::testing::Values(MergeCase{"hdr_of_a_bracket", BRACKET, "merge.hdr", false},
                      MergeCase{"hdr_panorama_of_three_refused_when_planned", BRACKET, "merge.hdrPanorama", true},
                      MergeCase{"hdr_of_an_unreadable_photo_failed_in_the_preview",
                                {"ev=-2 w=48 h=32", "damaged", "ev=2 w=48 h=32"}, "merge.hdr", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorva::ui::merge_dialog_window
