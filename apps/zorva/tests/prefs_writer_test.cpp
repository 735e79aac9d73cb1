#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/app/shell_app.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/state/state.h"

namespace zorva::app {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

std::unique_ptr<ui::ZorvaApp> plain_app() { return std::make_unique<ui::ZorvaApp>(engine::Session{}, ui::Services{}); }

// A writer as the creation callback makes it: the loaded state counts as written.
PrefsWriter writer_for(ui::ZorvaApp& app, const fs::path& path) {
    PrefsWriter w;
    w.path = path;
    w.last_bytes = app.state().to_pretty_json();
    w.last_library = app.state().settings.library_path;
    return w;
}

TEST(PrefsWriter, AutosaveTimingWithAFakeClock) {
    zorva_test::TempDir dir;
    const auto path = dir / "settings" / "ui.json";
    auto app = plain_app();
    auto w = writer_for(*app, path);

    // Unchanged: never written, however long it runs.
    for (double t = 0; t < 4 * 3600; t += 0.5) w.autosave(*app, t);
    EXPECT_FALSE(fs::exists(path));

    // A change waits for the next attempt, at most 3 seconds after the last one.
    double t = 5 * 3600;
    w.autosave(*app, t);  // an attempt with nothing to write
    app->state().language = ui::i18n::Locale::French;
    w.autosave(*app, t + 2.9);
    EXPECT_FALSE(fs::exists(path));
    w.autosave(*app, t + 3.0);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(zorva::json::parse_text(zorva_test::read_text(path))["language"], "fr");

    // Another library is written on the very next frame.
    app->state().settings.library_path = "/elsewhere";
    w.autosave(*app, t + 3.1);
    EXPECT_EQ(zorva::json::parse_text(zorva_test::read_text(path))["settings"]["libraryPath"], "/elsewhere");

    // Blocked, with a library problem, or without a path: nothing is written.
    const auto before = zorva_test::read_text(path);
    app->state().language = ui::i18n::Locale::German;
    w.blocked = true;
    w.autosave(*app, t + 10);
    w.blocked = false;
    app->panel_state().library_problem = ui::panels::library_problem::LibraryProblem::make("/x", "locked");
    w.autosave(*app, t + 20);
    EXPECT_EQ(zorva_test::read_text(path), before);
    app->panel_state().library_problem.reset();
    w.autosave(*app, t + 30);
    EXPECT_EQ(zorva::json::parse_text(zorva_test::read_text(path))["language"], "de");
}

TEST(PrefsWriter, ARunOfFailuresIsToldOnce) {
    zorva_test::TempDir dir;
    const auto folder = dir / "settings";
    fs::create_directories(folder);
    auto app = plain_app();
    auto w = writer_for(*app, folder / "ui.json");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() == 0) {
        // root writes anyway: a file where the folder should be fails for everyone.
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
        std::ofstream(folder) << "x";
    }
    base::log::Capture capture;
    app->state().language = ui::i18n::Locale::Czech;
    for (double t = 3; t < 30; t += 1) w.autosave(*app, t);
    ASSERT_EQ(app->panel_state().prompts.notices.size(), 1u);
    EXPECT_THAT(app->panel_state().prompts.notices[0], testing::StartsWith("saving the app settings failed: "));
    EXPECT_THAT(app->panel_state().prompts.notices[0], testing::EndsWith(". Kelvara Zorva keeps trying."));
    EXPECT_EQ(capture.lines().size(), 1u);

    // Writable again: written; a later failure is told again.
    if (fs::is_regular_file(folder)) fs::remove(folder);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    w.autosave(*app, 40);
    EXPECT_EQ(zorva::json::parse_text(zorva_test::read_text(folder / "ui.json"))["language"], "cs");
    fs::remove_all(folder);
    std::ofstream(folder) << "x";
    app->state().language = ui::i18n::Locale::Polish;
    w.autosave(*app, 50);
    EXPECT_EQ(app->panel_state().prompts.notices.size(), 2u);
}

TEST(PrefsWriter, PlacementSeenLongEnoughIsKeptAtQuit) {
    struct Case {
        const char* name;
        double quit_after;  // seconds after the resize was first seen
        ui::window_place::Size saved;
    };
    const Case cases[] = {{"quit_after_0_2_s", 0.2, {1400, 900}}, {"quit_after_0_1_s", 0.1, {1600, 1000}}};
    for (const auto& c : cases) {
        auto app = plain_app();
        app->state().window = ui::window_place::WindowPlace{{1600, 1000}, false};
        PrefsWriter w;
        ui::window_place::Seen seen;
        seen.inner = ui::window_place::Size{1600, 1000};
        w.tick(*app, seen, 0);
        seen.inner = ui::window_place::Size{1400, 900};
        w.tick(*app, seen, 1.0);
        w.settle(*app, 1.0 + c.quit_after);
        ASSERT_TRUE(app->state().window) << c.name;
        EXPECT_EQ(app->state().window->size, c.saved) << c.name;
    }
}

// The descriptor a saving child tells on that its first save is done.
constexpr int SAVED_FD = 3;

// In the child the killed-save test starts, and only there: the state saved to the file
// given again and again, two large states in turn, until the child is killed.
void as_saving_child() {
    const char* to = std::getenv("ZORVA_KILLED_SAVE_TO");
    if (to == nullptr) return;
    const std::string big_a(1 << 20, 'a'), big_b(1 << 20, 'b');
    auto app = plain_app();
    auto w = writer_for(*app, to);
    for (std::uint64_t i = 0;; ++i) {
        app->state().search = i % 2 ? big_a : big_b;
        w.save(*app);
        if (i == 0) (void)!::write(SAVED_FD, "r", 1);
    }
}

// Killed at any moment while saving, ui.json is always one whole state. The child is this
// test program again, not a fork: a forked copy of a threaded program can wait for ever on a
// lock another thread held.
TEST(PrefsWriter, KilledWhileSavingLeavesOneWholeState) {
    as_saving_child();
    zorva_test::TempDir dir;
    const auto path = dir / "ui.json";
    const std::string big_a(1 << 20, 'a'), big_b(1 << 20, 'b');
    std::mt19937 random(7);
    for (int round = 0; round < 25; ++round) {
        const auto started = zorva_test::start_test_in_child("PrefsWriter.KilledWhileSavingLeavesOneWholeState",
                                                             {{"ZORVA_KILLED_SAVE_TO", path.string()}}, SAVED_FD);
        ASSERT_GE(started.pid, 0) << "the child did not start";
        const pid_t child = started.pid;
        char byte = 0;
        const auto told = ::read(started.out, &byte, 1);
        ::close(started.out);
        if (told != 1) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            FAIL() << "round " << round << ": the child ended before its first save";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(2'000, 60'000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const auto text = zorva_test::read_text(path);
        const auto parsed = zorva::json::parse_text_or_discarded(text);
        ASSERT_FALSE(parsed.is_discarded()) << "round " << round;
        const auto blob = parsed["search"].get<std::string>();
        EXPECT_TRUE(blob == big_a || blob == big_b) << "round " << round;
    }
}

}  // namespace
}  // namespace zorva::app
