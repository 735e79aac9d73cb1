// The activity popup, the library-problem screen with its banner and the quit prompts in the
// application's own frames: what their buttons do, and their pictures by the software
// painter against committed reference PNGs.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "library_stores.h"
#include "fixtures/bars_pictures.h"
#include "zorva/ui/panels/notices/activity.h"
#include "zorva/ui/widgets/widgets.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::BarsFixture;
using Problem = panels::library_problem::LibraryProblem;

// The same constant is the error put in the record and the label looked for on the screen, so the
// test holds only while the screen shows the error word for word.
constexpr std::string_view NO_HOME = "There is no home folder to keep the library in. Choose a folder for it.";

using testing_support::settle;

// The window's own frame: the headless pass's first frame would not show the modal windows
// yet (a window sized to its content appears a frame later).
void expect_picture(BarsFixture& f, const std::string& name) {
    // References share one prefix: "problem-locked" is compared with notices-problem-locked.png.
    testing_support::expect_frame_picture(f, "notices-" + name + ".png", true);
}

// The fixture is settled before it is handed out, so a test starts from a finished layout. A test
// that then changes the panel state has to settle or draw a frame again before it looks at
// widgets.
std::unique_ptr<BarsFixture> window(float width = 900, float height = 560) {
    auto f = std::make_unique<BarsFixture>(testing_support::bar_session(8), width, height);
    settle(*f);
    return f;
}

// A widget that is not registered counts as disabled but also records a failure, so
// EXPECT_FALSE(enabled(...)) cannot pass just because the button is absent.
bool enabled(const BarsFixture& f, const std::string& name) {
    const kit::WidgetInfo* info = f.info(name);
    EXPECT_NE(info, nullptr) << name;
    return info && info->enabled;
}

// The session's tasks at a set age.
std::vector<engine::TaskInfo> aged(const ZorvaApp& app, std::uint64_t age_ms) {
    // The ages are overwritten in the snapshot alone. The tests can so stand on either side of a
    // time limit, such as 400 and 500 ms, without sleeping and whatever the real clock says.
    auto tasks = app.session().activity.list();
    for (auto& task : tasks) task.age_ms = age_ms;
    return tasks;
}

// One GUI frame drawing the activity popup of `tasks` alone, on the fixture's context; what
// it registered, and its picture by the software painter.
struct PopupFrame {
    widgets::Registry registry;

    // Runs one whole frame in the constructor, so building a PopupFrame is what draws. `time` is
    // the kit's clock and is given by the test; the tests pass rising values, or one fixed value
    // where a picture must not move.
    PopupFrame(BarsFixture& f, std::vector<engine::TaskInfo> tasks, std::vector<shell::Event> events, double time) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        for (const auto& e : events) {
            // ImGui gets only the pointer's position, the last event winning; the presses and
            // releases themselves reach the widgets through the kit's begin_frame below.
            if (const auto* m = std::get_if<shell::PointerMoved>(&e)) io.MousePos = {m->x, m->y};
            if (const auto* p = std::get_if<shell::PointerButton>(&e)) io.MousePos = {p->x, p->y};
        }
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        ImGui::NewFrame();
        f.app.kit().begin_frame(events, time);
        panels::activity::show_tasks(f.app.session(), f.app.kit(), f.app.panel_state().activity_expanded, std::move(tasks));
        // The registry is taken while the kit's frame is still open and kept in this object, so a
        // later frame can be aimed with the positions of this one.
        registry = widgets::take_registry(f.app.kit());
        f.app.kit().end_frame();
        ImGui::Render();
    }
    bool has(const std::string& name) const { return widgets::find(registry, name) != nullptr; }
    // Builds the move, press and release for the middle of a widget as this frame placed it.
    // Nothing happens until the list is given to another PopupFrame, which then sees the whole
    // click in one frame. The widget must have been registered in this frame, since the lookup is
    // dereferenced directly.
    std::vector<shell::Event> click(const std::string& name) const {
        const kit::Pos2 c = widgets::find(registry, name)->rect.center();
        return {shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
                shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}};
    }
};

// Two tasks run so that the cancel has a wrong one to hit: the click on the second task's button
// must leave the first running.
TEST(ActivityPopupFrames, ListedAtHalfASecondAndACancelStopsThatTask) {
    auto f = window();
    auto first = f->app.session().activity.start("import", "Import", engine::Cancel::new_flag());
    auto second = f->app.session().activity.start("export", "Export", engine::Cancel::new_flag());
    // Rows and cancel buttons are named by the task's id, not by their place in the list, so a
    // name keeps meaning the same task when others end.
    const std::string row = fmt::format("activity:row:{}", second.id());
    EXPECT_FALSE(PopupFrame(*f, aged(f->app, 400), {}, 10.0).has(row));
    const PopupFrame listed(*f, aged(f->app, 500), {}, 10.1);
    ASSERT_TRUE(listed.has(row));
    // The click below is aimed with this second listed frame rather than with the one in which the
    // rows first appeared.
    const PopupFrame again(*f, aged(f->app, 520), {}, 10.2);
    (void)PopupFrame(*f, aged(f->app, 540), again.click(fmt::format("activity:cancel:{}", second.id())), 10.3);
    EXPECT_TRUE(second.is_cancelled());
    EXPECT_FALSE(first.is_cancelled());
    // Expanding: the link flips the application's flag; with no task at all it is cleared.
    auto more = std::vector<engine::TaskGuard>{};
    // Three more make five tasks, enough for the link "activity:more" to be offered. The guards
    // are kept in the vector because a task ends with its guard.
    for (int i = 0; i < 3; ++i) more.push_back(f->app.session().activity.start("scan", "Scan", engine::Cancel::new_flag()));
    (void)PopupFrame(*f, aged(f->app, 800), {}, 10.35);  // the popup's window takes its new size
    const PopupFrame five(*f, aged(f->app, 800), {}, 10.4);
    ASSERT_TRUE(five.has("activity:more"));
    (void)PopupFrame(*f, aged(f->app, 800), five.click("activity:more"), 10.5);
    EXPECT_TRUE(f->app.panel_state().activity_expanded);
    (void)PopupFrame(*f, {}, {}, 10.6);
    EXPECT_FALSE(f->app.panel_state().activity_expanded);
}

// A task above that ends between the press on a cancel button and its release moves the
// next task's button under the pointer: the release there cancels nothing.
TEST(ActivityPopupFrames, APressStaysWithItsTaskWhenATaskAboveEnds) {
    auto f = window();
    auto& activity = f->app.session().activity;
    // Held in an optional so that the test can end this task between two frames by resetting it.
    std::optional<engine::TaskGuard> first = activity.start("import", "Import", engine::Cancel::new_flag());
    auto second = activity.start("export", "Export", engine::Cancel::new_flag());
    auto third = activity.start("scan", "Scan", engine::Cancel::new_flag());
    (void)PopupFrame(*f, aged(f->app, 600), {}, 10.0);
    const PopupFrame shown(*f, aged(f->app, 600), {}, 10.1);
    // The point is taken once and used for both press and release: the pointer stays still while
    // the rows move beneath it.
    const kit::Pos2 at = widgets::find(shown.registry, fmt::format("activity:cancel:{}", second.id()))->rect.center();
    (void)PopupFrame(*f, aged(f->app, 600),
                     {shell::PointerMoved{at.x, at.y}, shell::PointerButton{at.x, at.y, shell::Button::primary, true, {}}},
                     10.2);
    // Ends the first task while the button is still held down, so the next frame lists two tasks
    // and the rows move up.
    first.reset();
    const PopupFrame released(*f, aged(f->app, 600),
                              {shell::PointerButton{at.x, at.y, shell::Button::primary, false, {}}}, 10.3);
    // Proves that the situation really arose. Were the third task's button elsewhere, the release
    // would have missed it anyway and the two expectations below would pass without testing
    // anything.
    ASSERT_TRUE(widgets::find(released.registry, fmt::format("activity:cancel:{}", third.id()))->rect.contains(at))
        << "the third task's button came under the pointer";
    EXPECT_FALSE(third.is_cancelled());
    EXPECT_FALSE(second.is_cancelled());
}

// Five tasks in different states fill one popup: a count, an amount in bytes, a detail text, a
// stopping task and one started without a cancel flag. Each is drawn in the short and in the
// expanded form.
TEST(ActivityPopupFrames, FiveTasksPicture) {
    auto f = window(640, 480);
    auto& activity = f->app.session().activity;
    std::vector<engine::TaskGuard> tasks;
    tasks.push_back(activity.start("import", "Import", engine::Cancel::new_flag()));
    tasks.back().progress(37, 120);
    tasks.push_back(activity.start("download", "Downloading model", engine::Cancel::new_flag()));
    // In units of 1,048,576 bytes this is 5.5 of 120, a little under 5 percent. The figures only
    // become bytes through the unit set on the snapshot below.
    tasks.back().progress(5'767'168, 125'829'120);
    tasks.push_back(activity.start("scan", "Looking for missing files", engine::Cancel::new_flag()));
    tasks.push_back(activity.start("export", "Export", engine::Cancel::new_flag()));
    tasks.push_back(activity.start("previews", "Building previews"));
    // The edits below change this copy and not the running tasks. They go by index, so they rely
    // on the list keeping the order of starting: 0 is the import, 1 the download, 2 the scan.
    auto snapshot = aged(f->app, 1000);
    snapshot[0].cancelling = true;  // stopping: grey, no button
    snapshot[0].cancellable = true;
    snapshot[1].unit = engine::Unit::bytes;
    snapshot[2].detail = "2026/Iceland";
    // Every frame of both rounds uses the time 20.5, which holds the moving sweep still: 0.7 ×
    // 20.5 is 14.35 turns, so it stands 0.35 into a turn in each picture.
    for (const bool expanded : {false, true}) {
        f->app.panel_state().activity_expanded = expanded;
        // The scroll area and the popup's window take their sizes over two frames.
        for (int i = 0; i < 3; ++i) (void)PopupFrame(*f, snapshot, {}, 20.5);
        const PopupFrame shown(*f, snapshot, {}, 20.5);  // the sweep at 0.7 × 20.5 turns
        EXPECT_TRUE(shown.has("activity:more"));
        testing_support::expect_same_as_reference(testing_support::live_picture(f->app.kit()), expanded ? "notices-activity-all.png"
                                                                             : "notices-activity-five.png");
    }
}

// An empty path means there is no library to try again, so retry is disabled; choosing is disabled
// for another reason, the lack of a picker. The temporary session is the one way on.
TEST(LibraryProblemFrames, NoHomeFolderOffersNoRetry) {
    auto f = window();
    f->app.panel_state().library_problem = Problem::make("", std::string(NO_HOME));
    settle(*f);
    EXPECT_NE(f->labelled("Kelvara Zorva couldn't find where to keep your library."), nullptr);
    EXPECT_NE(f->labelled(NO_HOME), nullptr);
    EXPECT_FALSE(enabled(*f, "button:libraryRetry"));
    EXPECT_FALSE(enabled(*f, "button:libraryChoose")) << "no folder picker among the services";
    EXPECT_TRUE(enabled(*f, "button:libraryTemporary"));
    // A click on the disabled button is sent all the same, to show that it is inert as well as
    // looking so.
    f->click("button:libraryRetry");
    EXPECT_TRUE(f->sent_of("app.openLibrary").empty());
    expect_picture(*f, "problem-no-home");
}

TEST(LibraryProblemFrames, TryAgainShowsTheFreshErrorAndAChosenFolderIsOpened) {
    auto f = window();
    // The test's folders are not opened for real: opening one stays refused.
    testing_support::answer_commands(f->app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        // Only app.openLibrary gets a scripted refusal; for any other command the handler answers
        // nullopt.
        if (id != "app.openLibrary") return std::nullopt;
        return std::unexpected(CommandError::ui("This library is already open in another program. Close it there first."));
    });
    f->app.panel_state().library_problem = Problem::make("/libraries/Photos", "the library is in use by another program");
    settle(*f);
    EXPECT_NE(f->labelled("Kelvara Zorva couldn't open the library at"), nullptr);
    ASSERT_TRUE(enabled(*f, "button:libraryRetry"));
    expect_picture(*f, "problem-locked");
    f->click("button:libraryRetry");
    EXPECT_EQ(f->sent_of("app.openLibrary"), (std::vector{testing_support::Sent{"app.openLibrary", {{"path", "/libraries/Photos"}}}}));
    ASSERT_TRUE(f->app.panel_state().library_problem);
    // Checks only that the reason was replaced, by comparing with the old one. The retry takes its
    // text from the command's refusal, while the path is tried unchanged.
    EXPECT_NE(f->app.panel_state().library_problem->error, "the library is in use by another program");
    f->frame();
    EXPECT_TRUE(f->has("button:libraryRetry")) << "the screen stays, with the new reason";

    // A folder picker: Choose Another Library… opens what it answers.
    f->app.services().pick_library_folder = [] { return std::optional<std::string>("/elsewhere/Library"); };
    // The button's state is worked out as the screen is drawn, so a frame must pass after the
    // picker is set before the button can be found enabled.
    f->frame();
    ASSERT_TRUE(enabled(*f, "button:libraryChoose"));
    // Drops the retry's command, so the comparison below sees only what the choice sent.
    f->sent.clear();
    f->click("button:libraryChoose");
    f->frame();
    EXPECT_EQ(f->sent_of("app.openLibrary"), (std::vector{testing_support::Sent{"app.openLibrary", {{"path", "/elsewhere/Library"}}}}));
    // The opening is still refused here, yet the record takes the chosen path: it names the folder
    // tried last, which is the one a further retry would be about.
    EXPECT_EQ(f->app.panel_state().library_problem->path, "/elsewhere/Library");
}

// The record outlives the change to a temporary session. Its temporary_session flag decides
// whether the full screen or the banner is drawn, and the banner's button merely turns the flag
// back.
TEST(LibraryProblemFrames, PathsWaitForTheTemporarySessionAndTheBannerReopensTheScreen) {
    auto f = window();
    f->app.panel_state().library_problem = Problem::make("/libraries/Photos", "the library is in use by another program");
    settle(*f);
    f->app.open_paths({"/photos/a.jpg", "/photos/b.jpg"});
    // The two paths are held in the record, which reports only how many there are.
    EXPECT_EQ(f->app.panel_state().library_problem->to_json()["pendingImport"], 2);
    EXPECT_FALSE(f->app.app_tasks().imports.task) << "nothing imported while the screen shows";
    f->click("button:libraryTemporary");
    ASSERT_TRUE(f->app.panel_state().library_problem);
    EXPECT_TRUE(f->app.panel_state().library_problem->temporary_session);
    // The count falls to 0 because the paths have left the record for the import task checked
    // below; left in place they could be imported twice.
    EXPECT_EQ(f->app.panel_state().library_problem->to_json()["pendingImport"], 0);
    // The waiting paths are added in place: the picture is taken once that has ended.
    ASSERT_TRUE(f->app.app_tasks().imports.task);
    // The import moves on while frames are drawn. The limit of 60 seconds turns one that never
    // ends into a failed expectation instead of a hanging test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (f->app.app_tasks().imports.task && std::chrono::steady_clock::now() < end) f->frame();
    EXPECT_FALSE(f->app.app_tasks().imports.task);
    settle(*f);
    EXPECT_FALSE(f->has("button:libraryRetry"));
    ASSERT_TRUE(f->has("indicator:temporarySession"));
    EXPECT_FLOAT_EQ(f->widget("button:libraryReopen").height, 22);
    expect_picture(*f, "problem-banner");
    f->click("button:libraryReopen");
    // The record is still there and only its flag is cleared, so the same path and error are shown
    // again in the next frame.
    EXPECT_FALSE(f->app.panel_state().library_problem->temporary_session);
    f->frame();
    EXPECT_TRUE(f->has("button:libraryRetry"));
    EXPECT_TRUE(f->sent_of("app.openLibrary").empty()) << "the banner brings the screen back, no picker";
}

TEST(QuitPromptFrames, TasksPromptPicture) {
    auto f = window(900, 420);
    auto a = f->app.session().activity.start("export", "Export", engine::Cancel::new_flag());
    auto b = f->app.session().activity.start("import", "Import", engine::Cancel::new_flag());
    // A refused close is also what raises the prompt: nothing else here sets it, and the next
    // frames show it.
    ASSERT_FALSE(panels::notices::may_close(f->app));
    settle(*f);
    EXPECT_NE(f->labelled("2 tasks are still running: Export, Import. Quitting stops them."), nullptr);
    expect_picture(*f, "quit-tasks");
    f->click("button:quitCancel");
    // Cancel takes the prompt away and leaves the tasks running; the quit is dropped, not
    // postponed.
    EXPECT_FALSE(f->app.panel_state().prompts.quit);
    EXPECT_FALSE(a.is_cancelled());
}

TEST(QuitPromptFrames, UnsavedPromptPicture) {
    auto files = std::make_shared<samples::MemFiles>();
    engine::Session session;
    ASSERT_TRUE(samples::open_in_memory(session, files));
    // The failures are switched on after the library has opened, which must succeed, and before
    // the rating, which thereby becomes a change that cannot be written. Both the append and the
    // snapshot fail, so neither way of saving gets it to the files.
    files->fail_append = true;
    files->fail_snapshot = true;
    samples::rate(session, 1, 3);
    // The session moves into the fixture with its unsaved change. The files are shared, so the
    // failures set above go on applying there.
    BarsFixture f(std::move(session), 900, 420);
    ASSERT_FALSE(panels::notices::may_close(f.app));
    settle(f);
    ASSERT_TRUE(f.has("button:quitRetry"));
    expect_picture(f, "quit-unsaved");
}

}  // namespace
}  // namespace zorva::ui
