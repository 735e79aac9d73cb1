// Quit prompts, settings notices, the GPU notice, the toast's fade and expiry, the activity
// popup's rows and the library-problem screen.

#include "zorva/ui/panels/notices/notices.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "library_stores.h"
#include "fixtures/demo_app.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/notices/library_problem.h"
#include "zorva/ui/panels/notices/activity.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::demo_app;
namespace notices = panels::notices;
namespace library_problem = panels::library_problem;

// A GUI context of its own for one test.
class Gui {
public:
    // Fetching the pixels builds the font atlas, which NewFrame() needs and no renderer backend
    // prepares here. ImGui makes a new context current only when there is none, so a test holds
    // one Gui at a time.
    Gui() : context_(ImGui::CreateContext()) {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {800, 600};
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~Gui() { ImGui::DestroyContext(context_); }
    Gui(const Gui&) = delete;

    // Runs `draw` inside one GUI frame.
    template <class F>
    void frame(F draw) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

private:
    ImGuiContext* context_;
};

// Sets the application's input clock through its logic.
void at(ZorvaApp& app, double time) {
    // The frame carries a time and no input events. logic() runs in full, so a call also moves on
    // the work the application does per step, such as the GPU check.
    shell::Frame frame;
    frame.time = time;
    app.logic(frame);
}

// What the last frame registered (taking the toolkit's registry).
std::vector<std::string> names(ZorvaApp& app) {
    // The application's entries come first, then the toolkit's, and tests compare whole vectors,
    // so this order is part of what they expect. Only the toolkit's registry is taken; the
    // application's keeps its entries, which is why tests clear it between two frames.
    std::vector<std::string> out;
    for (const auto& rect : app.control_state().widget_registry) out.push_back(rect.name);
    for (const auto& entry : widgets::take_registry(app.kit())) out.push_back(entry.name);
    return out;
}

TEST(QuitPrompt, OneRunningTaskAsksInItsOneTaskWording) {
    auto app = demo_app();
    // The cancel flag makes this a task that quitting has to stop, so it holds up the quit.
    // may_close() does more than answer: when it refuses, it also leaves the prompt in
    // prompts.quit.
    auto task = app.session().activity.start("previews", "Build Previews", engine::Cancel::new_flag());
    EXPECT_FALSE(notices::may_close(app));
    ASSERT_TRUE(app.panel_state().prompts.quit);
    EXPECT_EQ(app.panel_state().prompts.quit->kind, notices::QuitPrompt::Kind::tasks);
    EXPECT_EQ(app.panel_state().prompts.quit->message, "1 task is still running: Build Previews. Quitting stops it.");
}

TEST(QuitPrompt, ThreeTasksAndQuitAnywayCancelsEveryOneThenAsksAgain) {
    auto app = demo_app();
    auto a = app.session().activity.start("a", "Export", engine::Cancel::new_flag());
    auto b = app.session().activity.start("b", "Import", engine::Cancel::new_flag());
    auto c = app.session().activity.start("c", "Build Previews", engine::Cancel::new_flag());
    auto fixed = app.session().activity.start("d", "Not stoppable");  // no cancel flag: never asks
    EXPECT_FALSE(notices::may_close(app));
    // The fourth task runs too but is neither counted nor named. The others are listed in the
    // order they were started.
    EXPECT_EQ(app.panel_state().prompts.quit->message,
              "3 tasks are still running: Export, Import, Build Previews. Quitting stops them.");
    // Cancel: the prompt goes, nothing else.
    notices::answer(app, "quitCancel");
    EXPECT_FALSE(app.panel_state().prompts.quit);
    EXPECT_FALSE(a.is_cancelled());
    EXPECT_FALSE(app.state().runtime.quit);
    EXPECT_FALSE(notices::may_close(app));
    notices::answer(app, "quitAnyway");
    EXPECT_TRUE(a.is_cancelled());
    EXPECT_TRUE(b.is_cancelled());
    EXPECT_TRUE(c.is_cancelled());
    // Asked again: nothing left to stop, so the quit goes ahead.
    EXPECT_FALSE(app.panel_state().prompts.quit);
    EXPECT_TRUE(app.state().runtime.quit);
}

TEST(QuitPrompt, PromptWordingInOtherLanguages) {
    EXPECT_EQ(notices::tasks_text(i18n::Locale::German, 2, "A, B"), "2 Aufgaben laufen noch: A, B. Beenden stoppt sie.");
    EXPECT_EQ(notices::unsaved_text(i18n::Locale::English, 1, "disk full"),
              "1 change couldn't be written to disk: disk full\nIf you quit now, it is lost.");
    EXPECT_EQ(notices::unsaved_text(i18n::Locale::English, 3, "disk full"),
              "3 changes couldn't be written to disk: disk full\nIf you quit now, they are lost.");
    // Every language fills both arguments.
    for (const auto language : i18n::Locale::ALL) {
        // REASON holds no digit, so it cannot supply the 5 that stands for the count.
        const auto text = notices::unsaved_text(language, 5, "REASON");
        EXPECT_NE(text.find('5'), std::string::npos) << language.code();
        EXPECT_NE(text.find("REASON"), std::string::npos) << language.code();
        EXPECT_NE(notices::tasks_text(language, 1, "LABEL").find("LABEL"), std::string::npos) << language.code();
    }
}

// A session over a library in memory whose journal appends fail on demand.
struct FailingLibrary {
    // The library's contents, shared by the application's stores and by those reopened_ratings()
    // makes, so what one session wrote is there for the next. Tests also set the failure switches
    // and read the counters through this pointer.
    std::shared_ptr<samples::MemFiles> files = std::make_shared<samples::MemFiles>();
    ZorvaApp app = ZorvaApp(engine::Session(), Services{});

    FailingLibrary() { EXPECT_TRUE(samples::open_in_memory(app.session(), files)); }
    // The journal cannot append; with `snapshots_fail`, the closing snapshot cannot be written
    // either. Each change rates a photo: photo 1 gets 3, photo 2 gets 4, photo 1 gets 5...
    void rate(bool snapshots_fail, int changes = 1) {
        // Both switches stay as set after the call; a test that wants the disk back clears them
        // itself.
        files->fail_append = true;
        files->fail_snapshot = snapshots_fail;
        for (int i = 0; i < changes; ++i)
            samples::rate(app.session(), 1 + i % 2, static_cast<std::uint8_t>(3 + i));
        // The rating holds in memory although its append failed, and that leaves the unsaved
        // change the quit tests start from. A failed ASSERT_TRUE returns from rate() alone; the
        // calling test goes on.
        ASSERT_TRUE(engine::LibraryStatus{app.session()}.unsaved());
    }
    // The ratings of photos 1 and 2 in a session that opens the library's files afresh.
    std::pair<int, int> reopened_ratings() const {
        // A second session sees only what reached the files. The application's own catalogue could
        // show the ratings even if nothing had been written.
        engine::Session again;
        EXPECT_TRUE(engine::LibraryFiles{again}.open_stores(engine::library::LibraryStores{"/memory", std::make_unique<samples::MemStore>(files),
                                                                     std::make_unique<samples::MemStore>(files), false},
                                      false, std::nullopt));
        const auto rating = [&](std::uint64_t id) {
            const auto* p = again.library.catalog.find_photo(samples::zm::PhotoId{id});
            // −1 keeps a missing photo apart from one with rating 0.
            return p ? int(p->rating) : -1;
        };
        return {rating(1), rating(2)};
    }
};

TEST(QuitPrompt, AWriteThatSucceedsOnTheFinalAttemptQuitsWithoutAsking) {
    FailingLibrary f;
    f.rate(true);
    // Snapshots still fail here, yet the quit goes through: the final append takes the change, and
    // nothing unsaved is left to ask about.
    f.files->fail_append = false;
    EXPECT_TRUE(notices::may_close(f.app));
    EXPECT_FALSE(f.app.panel_state().prompts.quit);
    EXPECT_FALSE(engine::LibraryStatus{f.app.session()}.unsaved());
}

TEST(QuitPrompt, ClosingTheLibraryKeepsWhatTheJournalCouldNotTakeAndQuits) {
    FailingLibrary f;
    // The reverse of the test before: appends go on failing and only snapshots work. The count is
    // read after rate(), so a rise can only come from may_close().
    f.rate(false);
    const int snapshots = f.files->snapshots;
    EXPECT_TRUE(notices::may_close(f.app));
    EXPECT_GT(f.files->snapshots, snapshots);  // the closing snapshot holds the changes
    EXPECT_FALSE(f.app.panel_state().prompts.quit);
}

TEST(QuitPrompt, UnwrittenChangesAskAfterTheFinalAttemptAndQuitAnywayQuits) {
    FailingLibrary f;
    f.rate(true);
    // The counter includes failed attempts, as every append in this test fails. That is what makes
    // the final try visible.
    const int appends = f.files->appends;
    EXPECT_FALSE(notices::may_close(f.app));
    EXPECT_GT(f.files->appends, appends);  // tried again first
    ASSERT_TRUE(f.app.panel_state().prompts.quit);
    EXPECT_EQ(f.app.panel_state().prompts.quit->kind, notices::QuitPrompt::Kind::unsaved);
    const auto unsaved = engine::LibraryStatus{f.app.session()}.unsaved();
    EXPECT_EQ(f.app.panel_state().prompts.quit->message,
              "1 change couldn't be written to disk: " + unsaved->second + "\nIf you quit now, it is lost.");
    // Retry: asked again, the write fails again, the prompt comes back.
    notices::answer(f.app, "quitRetry");
    EXPECT_TRUE(f.app.panel_state().prompts.quit);
    EXPECT_FALSE(f.app.state().runtime.quit);
    notices::answer(f.app, "quitAnyway");
    // The changes are still unwritten at this point; discard is what lets may_close() return true
    // from now on without asking again.
    EXPECT_TRUE(f.app.panel_state().prompts.discard);
    EXPECT_TRUE(f.app.state().runtime.quit);
    EXPECT_TRUE(notices::may_close(f.app));
}

TEST(QuitPrompt, RetryWritesAndClosesTheLibraryBeforeItWouldAsk) {
    FailingLibrary f;
    // Photo 1 gets 3 and later 5, photo 2 gets 4, so the reopened library must show 5 and 4. If
    // the third change were lost, photo 1 would come back with 3.
    f.rate(true, 3);
    EXPECT_FALSE(notices::may_close(f.app));
    ASSERT_TRUE(f.app.panel_state().prompts.quit);
    const auto unsaved = engine::LibraryStatus{f.app.session()}.unsaved();
    EXPECT_EQ(f.app.panel_state().prompts.quit->message,
              "3 changes couldn't be written to disk: " + unsaved->second + "\nIf you quit now, they are lost.");
    // The disk is back: Try Saving Again writes the changes and quits.
    f.files->fail_append = false;
    f.files->fail_snapshot = false;
    notices::answer(f.app, "quitRetry");
    EXPECT_FALSE(f.app.panel_state().prompts.quit);
    EXPECT_TRUE(f.app.state().runtime.quit);
    EXPECT_FALSE(engine::LibraryStatus{f.app.session()}.unsaved());
    // Every change is on disk: the library opens with all three.
    EXPECT_EQ(f.reopened_ratings(), (std::pair{5, 4}));
}

TEST(Notices, ASettingsNoticeWaitsForTheQuitPromptAndOkRemovesTheOldest) {
    Gui gui;
    auto app = demo_app();
    // A queue with the oldest in front. While the quit prompt is up no notice button is registered
    // and both entries wait; afterwards noticeOk removes the front one and leaves `second`.
    app.panel_state().prompts.notices = {"first", "second"};
    auto task = app.session().activity.start("previews", "Build Previews", engine::Cancel::new_flag());
    ASSERT_FALSE(notices::may_close(app));
    gui.frame([&] { notices::show(app); });
    auto shown = names(app);
    EXPECT_EQ(shown, (std::vector<std::string>{"button:quitAnyway", "button:quitCancel"}));
    notices::answer(app, "quitCancel");
    // Without this the quit prompt's buttons would still be in the application's registry and turn
    // up in names() again.
    app.control_state().widget_registry.clear();
    gui.frame([&] { notices::show(app); });
    EXPECT_EQ(names(app), std::vector<std::string>{"button:noticeOk"});
    notices::answer(app, "noticeOk");
    EXPECT_EQ(app.panel_state().prompts.notices, std::vector<std::string>{"second"});
}

// One set of answers about the GPU and what should follow. ready, available and reason are what
// the application asks for, setting goes into settings.gpu, and notice says whether a notice is
// expected.
struct GpuCase {
    std::string name;
    bool ready, available;
    std::optional<std::string> reason;
    bool setting;
    bool notice;
};

class GpuNotice : public testing::TestWithParam<GpuCase> {};

TEST_P(GpuNotice, OnlyForAMissingAdapter) {
    const auto& c = GetParam();
    auto app = demo_app();
    app.state().settings.gpu = c.setting;
    app.panel_state().gpu_check = true;
    // The callables hold c by reference, which works because the parameter outlives both logic
    // steps below.
    app.panel_state().gpu = {[&c] { return c.ready; }, [&c] { return c.available; }, [&c] { return c.reason; }};
    at(app, 0.0);
    // The second step shows that the notice is raised once: the count stays at 1.
    at(app, 0.1);
    EXPECT_EQ(app.panel_state().prompts.notices.size(), c.notice ? 1u : 0u);
    // The check ends once the GPU is ready with the setting on, whether or not a notice came of
    // it. It stays pending for NotReadyYet and for GpuSwitchedOff.
    EXPECT_EQ(app.panel_state().gpu_check, !c.ready || !c.setting);
}

// A notice takes all four: ready, not available, the setting on, and a reason with the words `no
// GPU adapter found`. The first case shows that more text may follow them; `GPU adapter: none
// found` is close but does not count. googletest builds the test names from the last argument, so
// each name must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Reasons, GpuNotice,
    testing::Values(GpuCase{"NoAdapter", true, false, "no GPU adapter found (Vulkan)", true, true},
                    GpuCase{"OtherFailure", true, false, "device lost during start-up", true, false},
                    GpuCase{"AdapterNamedLater", true, false, "GPU adapter: none found", true, false},
                    GpuCase{"AvailableAfterAll", true, true, "no GPU adapter found", true, false},
                    GpuCase{"NotReadyYet", false, false, "no GPU adapter found", true, false},
                    GpuCase{"GpuSwitchedOff", true, false, "no GPU adapter found", false, false}),
    [](const auto& info) { return info.param.name; });

TEST(Toast, FadesOverItsLastQuarterSecond) {
    // The first argument is the end, the second the present time. The result is the time left
    // divided by 0.25 s, held between 0 and 1: 1 s left gives 1, 0.125 s gives 0.5, and half a
    // second past the end gives 0.
    EXPECT_FLOAT_EQ(panels::toast::fade(10.0, 9.0), 1.0f);
    EXPECT_FLOAT_EQ(panels::toast::fade(10.0, 9.875), 0.5f);
    EXPECT_FLOAT_EQ(panels::toast::fade(10.0, 10.5), 0.0f);
    const auto plain = panels::toast::colors(std::nullopt, {226, 226, 226}, 1.0f);
    EXPECT_EQ(plain.back, (std::array<std::uint8_t, 4>{0, 0, 0, 200}));
    EXPECT_EQ(plain.text, (std::array<std::uint8_t, 4>{226, 226, 226, 255}));
    // Red: 30 % of the way from white; half faded.
    const auto red = panels::toast::colors(0, {226, 226, 226}, 0.5f);
    // Alpha is 255 × 0.5 = 127.5, rounded to 128, so a coloured box starts opaque where the plain
    // one has 200. Its text comes out dark in place of the grey passed in.
    EXPECT_EQ(red.back, (std::array<std::uint8_t, 4>{123, 100, 100, 128}));
    EXPECT_EQ(red.text, (std::array<std::uint8_t, 4>{18, 12, 12, 128}));
}

TEST(Toast, WithoutACanvasNothingIsPaintedButTheToastStillExpires) {
    Gui gui;
    auto app = demo_app();
    // The toast's end counts from the input clock, so the clock is set first: 1.0 + 1.4 = 2.4. It
    // is still there at 1.0 and gone after the draw at 2.5.
    at(app, 1.0);
    app.toast_for("Auto Sync: On", 1.4);
    gui.frame([&] {
        app.bridge().geometry().canvas_rect.reset();
        panels::toast::show(app.state(), app.bridge().geometry(), app.kit(), app.input_time());
        EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
    });
    EXPECT_TRUE(app.state().runtime.toast);
    at(app, 2.5);
    gui.frame([&] { panels::toast::show(app.state(), app.bridge().geometry(), app.kit(), app.input_time()); });
    EXPECT_FALSE(app.state().runtime.toast);
}

TEST(Toast, ABoxCentredSixtyPointsAboveTheCanvasBottom) {
    Gui gui;
    auto app = demo_app();
    at(app, 1.0);
    app.toast_for("Auto Sync: On", 1.4);
    gui.frame([&] {
        // x 100, y 50, width 600, height 500: the bottom lies at 550, so the box centres on y =
        // 490 and x = 400.
        app.bridge().geometry().canvas_rect = NamedRect{"canvas", 100, 50, 600, 500};
        panels::toast::show(app.state(), app.bridge().geometry(), app.kit(), app.input_time());
        // Nothing else draws to the foreground list in this frame, so the extent of all its
        // vertices is the toast's box.
        const auto& vertices = ImGui::GetForegroundDrawList()->VtxBuffer;
        // A failure here returns from the lambda alone, so Render() still closes the frame.
        ASSERT_GT(vertices.Size, 0);
        float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
        for (const auto& v : vertices) {
            top = std::min(top, v.pos.y);
            bottom = std::max(bottom, v.pos.y);
            left = std::min(left, v.pos.x);
            right = std::max(right, v.pos.x);
        }
        EXPECT_NEAR((top + bottom) / 2, 50 + 500 - 60, 0.5);
        EXPECT_NEAR((left + right) / 2, 100 + 300, 0.5);
        EXPECT_GE(bottom - top, 40.0f);
    });
}

TEST(Activity, ShortTasksHideAndThreeRowsShowUnlessExpanded) {
    std::vector<engine::TaskInfo> tasks;
    // Task 2 is 1 ms short of the 500 ms limit, so five of the six are listed. Collapsed, the rows
    // are 1, 3 and 4, with 5 and 6 hidden; expanded, all five show and task 2 still stays out.
    for (std::uint64_t i = 1; i <= 6; ++i) tasks.push_back({.id = i, .label = "t", .age_ms = i == 2 ? 499u : 800u});
    const auto collapsed = panels::activity::shown(tasks, false);
    ASSERT_EQ(collapsed.rows.size(), 3u);
    EXPECT_EQ(collapsed.rows[1].id, 3u);  // the young one is left out
    EXPECT_EQ(collapsed.hidden, 2u);
    const auto expanded = panels::activity::shown(tasks, true);
    EXPECT_EQ(expanded.rows.size(), 5u);
    EXPECT_EQ(expanded.hidden, 0u);
    EXPECT_EQ(panels::activity::more_text(i18n::Locale::English, 2), "+2 more");
}

TEST(LibraryProblem, TheScreenItsBannerAndTheirButtons) {
    Gui gui;
    auto app = demo_app();
    app.panel_state().library_problem = library_problem::LibraryProblem::make("/nowhere/lib", "locked by another program");
    gui.frame([&] { library_problem::show(app); });
    EXPECT_EQ(names(app), (std::vector<std::string>{"button:libraryRetry", "button:libraryChoose",
                                                     "button:libraryTemporary", "button:libraryQuit"}));
    // The problem is kept and only marked as a temporary session. show() then registers nothing
    // and banner() takes over, so the second frame holds just the banner's two names.
    library_problem::act(app, library_problem::Action::temporary);
    EXPECT_TRUE(app.panel_state().library_problem->temporary_session);
    app.control_state().widget_registry.clear();
    gui.frame([&] {
        library_problem::show(app);
        library_problem::banner(app.panel_state().library_problem, app.kit());
    });
    EXPECT_EQ(names(app), (std::vector<std::string>{"indicator:temporarySession", "button:libraryReopen"}));
    library_problem::act(app, library_problem::Action::quit);
    EXPECT_TRUE(app.state().runtime.quit);
}

TEST(LibraryProblem, AFailedOpenShowsTheNewErrorOnTheScreenAgain) {
    auto app = demo_app();
    app.panel_state().library_problem = library_problem::LibraryProblem::make("/nowhere/lib", "locked");
    app.panel_state().library_problem->temporary_session = true;
    // No folder can be made there.
    library_problem::open(app, "/proc/zorva-elsewhere");
    // On Linux /proc takes no new directories, not even from root, so the open fails. The problem
    // then carries the new path and error, and temporary_session is false again, which brings back
    // the full screen in place of the banner. The error's wording is left open; the test only
    // checks that it changed.
    ASSERT_TRUE(app.panel_state().library_problem);
    EXPECT_EQ(app.panel_state().library_problem->path, "/proc/zorva-elsewhere");
    EXPECT_NE(app.panel_state().library_problem->error, "locked");
    EXPECT_FALSE(app.panel_state().library_problem->temporary_session);
}

}  // namespace
}  // namespace zorva::ui
