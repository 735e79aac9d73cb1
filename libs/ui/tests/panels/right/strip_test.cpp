// The tool tab strip at the window's right edge: its buttons' size and places at several
// window heights, what each shows selected and sends, what reacts without an active photo,
// More and the About dialog, and its separators' colour in the picture.

#include <fmt/format.h>

#include "fixtures/same_picture.h"
#include "panels/right/app_window.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::right_strip {
namespace {

using namespace testing_support::right_panel;
using state::RightPanel;
using testing_support::Sent;

// The names follow `icon:` in the widget registry. Two tests loop over this list, so a new button
// gets their size and no-photo checks only once it is added here.
constexpr std::array<std::string_view, 11> BUTTONS{"presets", "edit", "crop", "remove", "masking", "redeye",
                                                   "versions", "activity", "more", "keywords", "info"};

TEST(ToolStrip, ButtonsFillTheStripAndTheBottomPairKeepsToItsEdge) {
    AppWindow w(session_of(1));
    const float strip = theme::tokens(w.app.kit()).tool_strip_width;
    // The numbers below are written for a strip 48 points wide, so another width stops the test
    // here instead of failing at each button.
    ASSERT_EQ(strip, 48);
    for (const float height : {560.0f, 900.0f, 1300.0f}) {
        SCOPED_TRACE(height);
        w.resize(900, height);
        w.frames(2);
        for (const auto id : BUTTONS) {
            const NamedRect& r = w.widget(fmt::format("icon:{}", id));
            EXPECT_EQ(r.width, 48) << id;
            EXPECT_EQ(r.height, 40) << id;
            EXPECT_EQ(r.x, 900 - 48) << id;
        }
        // The strip's content ends 8 points above the window's bottom.
        const float bottom = height - 8;
        // At height 560 the content ends at 552, so Info starts at 512.
        EXPECT_EQ(w.widget("icon:info").y + 40, bottom);
        // 86 is two 40-point buttons and a gap of 6. At height 560 Keywords spans 466 to 506 and
        // Info begins at 512.
        EXPECT_EQ(w.widget("icon:keywords").y, bottom - 86);
        const float top = w.widget("icon:presets").y;
        EXPECT_EQ(top, theme::tokens(w.app.kit()).top_bar_height + 8);
        // The top group is placed from the top bar and the bottom pair from the window's bottom,
        // so a low window brings them together. The 560-point height is the tightest of the three.
        EXPECT_LT(w.widget("icon:more").y, w.widget("icon:keywords").y);
    }
}

TEST(ToolStrip, EachButtonShowsItsTabAndSendsItsCommand) {
    struct Case {
        std::string_view id;
        std::string_view command;
    };
    // More is left out because it opens a dialog and sends no command, which a later test checks.
    const Case cases[] = {
        {"presets", "panel.presets"}, {"edit", "panel.edit"},         {"crop", "panel.crop"},
        {"remove", "panel.remove"},   {"masking", "panel.masking"},   {"redeye", "panel.redeye"},
        {"versions", "panel.versions"}, {"activity", "panel.activity"}, {"keywords", "panel.keywords"},
        {"info", "panel.info"},
    };
    AppWindow w(session_of(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id));
        // Closing the tab first makes each click start from the same state, not from the tab the
        // previous case opened.
        w.app.state().right = RightPanel::None;
        w.frames(1);
        w.sent.clear();
        w.click(fmt::format("icon:{}", c.id));
        ASSERT_FALSE(w.sent.empty());
        // Only the first command is compared, and its parameters must be an empty object, not
        // null.
        EXPECT_EQ(w.sent.front(), (Sent{std::string(c.command), json::object()}));
    }
    // The tab the commands chose shows selected, whoever chose it.
    const auto selected = [&](std::string_view hover) {
        for (const auto& e : w.app.kit().widgets())
            if (e.role == kit::Role::Button && e.label == hover) return e.selected;
        // Without this failure a misspelt label would return false and quietly satisfy the
        // EXPECT_FALSE checks below.
        ADD_FAILURE() << "no button " << hover;
        return false;
    };
    // The tab is set in the state without a click, so the selected look has to come from the
    // state.
    w.app.state().right = RightPanel::Profiles;
    w.frames(1);
    EXPECT_TRUE(selected("Edit (E)")) << "the profile browser is the Edit tab's";
    w.app.state().right = RightPanel::RedEye;
    w.frames(1);
    EXPECT_TRUE(selected("Red Eye"));
    EXPECT_FALSE(selected("Edit (E)"));
    EXPECT_FALSE(selected("More"));
}

TEST(ToolStrip, WithoutAnActivePhotoOnlyHistoryAndMoreReact) {
    // The library does hold two photos, but none is active or selected.
    AppWindow w(session_of(2, false));
    for (const auto id : BUTTONS) {
        SCOPED_TRACE(std::string(id));
        // More leaves its dialog open, and a modal dialog would swallow the clicks on Keywords and
        // Info, which come after it in the list.
        w.app.state().dialog.reset();
        w.frames(1);
        w.sent.clear();
        w.click(fmt::format("icon:{}", id));
        if (id == "activity") {
            ASSERT_FALSE(w.sent.empty());
            EXPECT_EQ(w.sent.front().id, "panel.activity");
        } else {
            // The streamed part runs only when the check fails, so `front()` is never called on an
            // empty list.
            EXPECT_TRUE(w.sent.empty()) << w.sent.front().id;
        }
        EXPECT_EQ(w.app.state().dialog.has_value(), id == "more");
    }
}

TEST(ToolStrip, MoreOpensAboutOnceNoDialogHoldsTheWindow) {
    AppWindow w(session_of(1));
    w.app.state().dialog = state::Dialog(state::dialogs::KeyboardShortcuts{});
    w.frames(2);
    // An open dialog is modal: the strip under it takes no click.
    w.click("icon:more");
    ASSERT_TRUE(w.app.state().dialog.has_value());
    // The first dialog must still be there: a click that got through would have replaced it with
    // About.
    EXPECT_TRUE(std::holds_alternative<state::dialogs::KeyboardShortcuts>(w.app.state().dialog->value));
    w.app.state().dialog.reset();
    w.frames(2);
    w.click("icon:more");
    ASSERT_TRUE(w.app.state().dialog.has_value());
    EXPECT_TRUE(std::holds_alternative<state::dialogs::About>(w.app.state().dialog->value));
    EXPECT_TRUE(w.sent.empty());
}

TEST(ToolStrip, PictureWithSeparatorsAtSeventyPercentOfTheDivider) {
    AppWindow w(session_of(1));
    w.app.state().right = RightPanel::Remove;
    w.frames(3);
    const auto shot = w.picture();
    const NamedRect& presets = w.widget("icon:presets");
    // The crop starts 8 points above the first button, where the strip's content begins, and runs
    // down to the bottom of a 900-point window.
    const NamedRect column{"strip", presets.x, presets.y - 8, 48, 900 - (presets.y - 8)};
    const auto strip = AppWindow::crop(shot, column);
    testing_support::expect_same_as_reference(strip, "right-strip.png");
    // The line between Edit and Crop: the divider's four channels at 70 % over the panel.
    const theme::Tokens t = theme::tokens(w.app.kit());
    const kit::Color32 line = theme::scaled(t.divider, 0.7f);
    // Source-over for a colour already multiplied by its alpha: the source is added whole, the
    // panel shows through by the remaining alpha, and 0.5 rounds. With alpha 179, a source of 40
    // over 51 gives 40 + 51 * 76 / 255 + 0.5 = 55.7, stored as 55.
    const auto over = [&](std::uint8_t src, std::uint8_t dst) {
        return static_cast<std::uint8_t>(src + dst * (255 - line.a) / 255.0 + 0.5);
    };
    // 40 points pass the Edit button and 6 more reach the line in the gap below it. The sample is
    // taken at the strip's middle, 24 points in.
    const float y = w.widget("icon:edit").y + 40 + 6;
    const auto& px = shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(presets.x + 24)];
    EXPECT_EQ(line.a, 179);
    EXPECT_NEAR(px.r, over(line.r, t.panel.r), 1);
    EXPECT_NEAR(px.g, over(line.g, t.panel.g), 1);
    EXPECT_NEAR(px.b, over(line.b, t.panel.b), 1);
    // 8 points in from each side, none beyond.
    const auto at = [&](float x) { return shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)]; };
    // 4 points in lies outside the line and 9 just inside it, which pins its left end to the
    // 8-point inset.
    EXPECT_EQ(at(presets.x + 4).r, t.panel.r);
    EXPECT_NEAR(at(presets.x + 9).r, over(line.r, t.panel.r), 1);
}

}  // namespace
}  // namespace zorva::ui::right_strip
