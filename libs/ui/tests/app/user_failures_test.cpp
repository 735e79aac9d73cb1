// A command the user's click, key or menu starts and that fails is shown as the error toast,
// whichever view, bar or menu started it; one that works shows none.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/bars_fixture.h"
#include "fixtures/loupe_tool_frames.h"
#include "shown_texts_checked.h"
#include "zorva/engine/error.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::BarsFixture;
using testing_support::LoupeFrames;

std::string toast_text(const ZorvaApp& app) {
    const auto& toast = app.state().runtime.toast;
    return toast ? toast->text : std::string();
}

// The engine's own refusal, as a stand-in answers it for a command that cannot fail here.
void refuse(ZorvaApp& app, std::string command, std::string message) {
    testing_support::answer_commands(app, [command, message](std::string_view id, const json&)
        -> std::optional<std::expected<json, CommandError>> {
        if (id != command) return std::nullopt;
        return std::unexpected(CommandError::from_engine(engine::EngineError(engine::EngineError::Message{message})));
    });
}

void click_labelled(BarsFixture& f, std::string_view label) {
    const kit::WidgetInfo* entry = f.labelled(label);
    ASSERT_NE(entry, nullptr) << label;
    f.click_at(entry->rect.center().x, entry->rect.center().y);
}

TEST(UserFailures, AGridClickThatFailsLeavesTheErrorToastForSixSeconds) {
    BarsFixture f(testing_support::bar_session(6));
    f.click("thumb:3");
    f.frame();
    EXPECT_EQ(toast_text(f.app), "") << "a click that works shows nothing";
    ASSERT_EQ(f.app.session().library.view.active, catalog::model::PhotoId{3});

    refuse(f.app, "library.select", "the selection is held by another window");
    f.click("thumb:2");
    f.frame();
    EXPECT_EQ(toast_text(f.app), "the selection is held by another window");
    EXPECT_EQ(f.app.state().runtime.status, "the selection is held by another window");
    f.wait(5.5);
    f.frame();
    EXPECT_EQ(toast_text(f.app), "the selection is held by another window") << "still up after 5.5 s";
    f.wait(1);
    f.frame();
    EXPECT_EQ(toast_text(f.app), "") << "gone after 6 s";
}

TEST(UserFailures, ALoupeToolWhoseCommandFailsLeavesTheToast) {
    // The photo's file is nowhere: the white-balance picker has no pixels to read.
    LoupeFrames f({}, state::RightPanel::Edit);
    f.app.state().tool = "wbPicker";
    f.frame();
    f.click(f.screen(0.25, 0.75));
    f.frame();
    ASSERT_EQ(f.sent_as("develop.wbPick").size(), 1u);
    ASSERT_FALSE(f.app.state().runtime.status.empty());
    // The status keeps the engine's words; the toast drops the request's lead.
    EXPECT_EQ("invalid parameters for `develop.wbPick`: " + toast_text(f.app), f.app.state().runtime.status);
}

TEST(UserFailures, AMenuEntryThatFailsLeavesTheToastAndOneThatWorksNone) {
    BarsFixture f(testing_support::bar_session(6), 1400, 900);
    f.click("thumb:2", shell::Button::secondary);
    f.frame();
    click_labelled(f, "Open in Detail");
    f.frame();
    ASSERT_EQ(f.sent_of("view.detail").size(), 1u);
    EXPECT_EQ(f.app.state().view, state::ViewMode::Detail);
    EXPECT_EQ(toast_text(f.app), "");
    f.app.state().view = state::ViewMode::PhotoGrid;
    f.frame();

    // A reload whose file can't be read: the entry's failure was seen in the status text alone.
    testing_support::answer_engine(f.app, "photo.reload", [](engine::Session&, const json&) -> engine::cmd::Outcome {
        return std::unexpected(engine::EngineError::failed("/nowhere/2.jpg: Permission denied", base::ErrorKind::Io));
    });
    f.app.state().runtime.toast.reset();
    f.click("thumb:2", shell::Button::secondary);
    f.frame();
    click_labelled(f, "Reload from Disk");
    f.frame();
    ASSERT_EQ(f.sent_of("photo.reload").size(), 1u);
    ASSERT_FALSE(f.app.state().runtime.status.empty());
    // What failed, on which photo, why in words and what to do; the system's words stay in the log.
    EXPECT_EQ(toast_text(f.app), "Reload from Disk didn't work for “2.jpg”: permission was refused. Check the permissions of the file and of its folder, then try again.");
}

TEST(UserFailures, TheMenuBarsItemRunnerShowsTheFailureAndAnswersIt) {
    BarsFixture f(testing_support::bar_session(3));
    const auto ran = menubar::run_item(f.app, "no.such.command", nullptr);
    ASSERT_FALSE(ran);
    EXPECT_EQ(toast_text(f.app), ran.error());
    f.app.state().runtime.toast.reset();
    ASSERT_TRUE(menubar::run_item(f.app, "library.selectAll", nullptr));
    EXPECT_EQ(toast_text(f.app), "");
}

TEST(UserFailures, TheControlChannelsOwnCommandsShowNothing) {
    // The peer reads the answer: the typed runner alone sets the status, no toast.
    BarsFixture f(testing_support::bar_session(3));
    const auto ran = f.app.run_typed("no.such.command", json::object());
    ASSERT_FALSE(ran);
    EXPECT_EQ(f.app.state().runtime.status, ran.error().message);
    EXPECT_EQ(toast_text(f.app), "");
}

}  // namespace
}  // namespace zorva::ui

namespace zorva::ui {
namespace {

// A view's stand-in (the centre while the library could not be opened, the user going on
// without one) shows its Undo and Redo: a failure of theirs shows as the toast and is gone
// with it; the status text, which keeps the last failure, is not drawn there to linger.
TEST(UserFailures, AFailedUndoInAViewNotBuiltYetShowsOnceAndClears) {
    BarsFixture f(testing_support::bar_session(6));
    f.app.state().view = state::ViewMode::People;
    f.app.panel_state().library_problem = panels::library_problem::LibraryProblem{"", "no library", {}, true, false};
    f.frame();
    // The toolkit's own button: pressed in one frame, released in the next.
    const NamedRect undo = f.widget("edit.undo");
    const float x = undo.x + undo.width / 2, y = undo.y + undo.height / 2;
    f.frame({shell::PointerMoved{x, y}});
    f.frame({shell::PointerButton{x, y, shell::Button::primary, true, {}}});
    f.frame({shell::PointerButton{x, y, shell::Button::primary, false, {}}});
    f.frame();
    const std::string failure = toast_text(f.app);
    ASSERT_FALSE(failure.empty()) << "the failed Undo is shown";
    EXPECT_EQ(failure, f.app.state().runtime.status);
    f.wait(6.5);
    const auto laid_out = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
    EXPECT_EQ(toast_text(f.app), "");
    ASSERT_FALSE(laid_out.empty()) << "the frame laid nothing out";
    EXPECT_EQ(std::ranges::count(laid_out, failure), 0) << "the failure still shows after its toast: " << failure;
}

}  // namespace
}  // namespace zorva::ui
