// Imports through the whole window, with the library sidebar open under the activity popup: a
// 1,000-file import stopped by the popup's Cancel (×) within the copy each worker had begun,
// every other kind of task's row cancelled the same way; and an import killed at a random file,
// told in a notice on screen (read back by tesseract) when the library opens again.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/import_library.h"
#include "png_file.h"
#include "rerun_child.h"
#include "sanitizer_bounds.h"
#include "shared_tools.h"
#include "ui_app_window.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/tasks/import.h"

namespace zorva::ui::activity_cancel_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint64_t SHOT = 41;

// The frame's events that press and let go of the widget: moved over it, pressed, released,
// each in a frame of its own; moved again while the widget moves (rows appearing above it).
struct Clicker {
    std::string name;
    int step = 0;
    float x = 0, y = 0;
    // The next frame's events; true once the click is whole.
    bool next(const ZorvaApp& app, std::vector<shell::Event>& events) {
        const auto it = std::ranges::find(app.control_state().widget_registry, name, &NamedRect::name);
        if (it == app.control_state().widget_registry.end()) return false;
        const float at_x = it->x + it->width / 2, at_y = it->y + it->height / 2;
        if (step == 1 && (at_x != x || at_y != y)) step = 0;
        x = at_x;
        y = at_y;
        if (step == 0) events.push_back(shell::PointerMoved{x, y});
        else events.push_back(shell::PointerButton{x, y, shell::Button::primary, step == 1, {}});
        return ++step == 3;
    }
};

bool listed(const ZorvaApp& app, std::string_view name) {
    return std::ranges::find(app.control_state().widget_registry, name, &NamedRect::name) != app.control_state().widget_registry.end();
}

// A picture of the window for a person to look at, when ZORVA_TEST_SCREENSHOT_DIR is set.
void keep_for_a_look(const shell::Screenshot& shot, const std::string& name) {
    const char* dir = std::getenv("ZORVA_TEST_SCREENSHOT_DIR");
    if (!dir || !shot.image) return;
    zorva_test::Rgba8Picture picture{shot.image->width, shot.image->height, {}};
    for (const auto& px : shot.image->pixels) picture.rgba.insert(picture.rgba.end(), {px.r, px.g, px.b, 255});
    EXPECT_TRUE(zorva_test::write_png(fs::path(dir) / (name + ".png"), picture));
}

TEST(ImportCancelWindow, ThePopupsCancelStopsAThousandFileImportAndEveryOtherTask) {
    zorva_test::TempDir temp;
    const fs::path library = temp / "Library", photos = temp / "photos";
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i)
        paths.push_back(testing_support::write_jpeg(photos / fmt::format("IMG_{}.jpg", 1000 + i), std::to_string(i)).string());
    ZorvaApp app = testing_support::import_library_app(library);
    app.state().left_panel = true;  // the sidebar lies under the popup, as it does for most users

    // Copies past the 40th wait until the test lets them go, so that the import is midway
    // whatever the machine's speed.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    std::atomic<int> started{0};
    auto real = app.session().file_calls.create_new;
    app.session().file_calls.create_new = [&, real](const fs::path& p) {
        if (started.fetch_add(1) >= 40) {
            std::unique_lock hold(lock);
            changed.wait_for(hold, zorva_test::time_bound(std::chrono::seconds(60)), [&] { return open; });
        }
        return real(p);
    };
    const auto release = [&] {
        const std::lock_guard hold(lock);
        open = true;
        changed.notify_all();
    };
    import::replace_task(app, import::ImportTask::create(paths, json{{"mode", "copy"}, {"destination", (temp / "dest").string()}},
                                                         import::undo_depth(app), false));

    // The other kinds of task, each with its own flag, as their tasks start them.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"export", "Exporting"}, {"merge", "Merging"}, {"sync", "Synchronizing folder"},
        {"previews", "Building previews"}, {"lightroomImport", "Importing catalog"}};
    std::vector<engine::TaskGuard> others;
    std::vector<std::string> to_click;
    std::optional<Clicker> clicking;
    int started_at_cancel = -1;
    std::optional<std::uint64_t> import_row;
    int settled = 0;
    bool shot_seen = false;
    enum class Phase { importing, expand, cancel, ending } phase = Phase::importing;
    const auto deadline = std::chrono::steady_clock::now() + zorva_test::time_bound(std::chrono::seconds(120));
    const auto ran = testing::run_app(
        app,
        [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
            next.time = static_cast<double>(frame) * 0.05;
            next.paced = true;
            for (const auto& shot : next.delivered)
                if (const auto* id = std::any_cast<std::uint64_t>(&shot.user_data); id && *id == SHOT) {
                    keep_for_a_look(shot, "import-cancel-popup");
                    shot_seen = true;
                }
            if (std::chrono::steady_clock::now() > deadline) return false;
            switch (phase) {
                case Phase::importing: {
                    const auto rows = a.session().activity.list();
                    if (rows.empty() || started.load() < 41) return true;
                    import_row = rows.front().id;
                    for (const auto& [kind, label] : kinds)
                        others.push_back(a.session().activity.start(kind, label, engine::Cancel::new_flag()));
                    phase = Phase::expand;
                    return true;
                }
                case Phase::expand:
                    // Six rows: three show, with the link to the rest.
                    if (!clicking && listed(a, "activity:more")) clicking = Clicker{"activity:more"};
                    if (clicking && clicking->next(a, next.events)) {
                        clicking.reset();
                        to_click.push_back(fmt::format("activity:cancel:{}", *import_row));
                        for (const auto& other : others) to_click.push_back(fmt::format("activity:cancel:{}", other.id()));
                        phase = Phase::cancel;
                    }
                    return true;
                case Phase::cancel:
                    if (!std::ranges::all_of(to_click, [&](const auto& name) { return listed(a, name); }) && !clicking)
                        return true;
                    // The expanded popup takes its height from the frame before: the picture
                    // once it has settled.
                    if (++settled == 10) shell::request_screenshot(std::any(SHOT));
                    if (settled <= 10) return true;
                    if (!clicking) {
                        if (to_click.empty()) {
                            release();
                            phase = Phase::ending;
                            return true;
                        }
                        clicking = Clicker{to_click.front()};
                        to_click.erase(to_click.begin());
                    }
                    if (clicking->next(a, next.events)) {
                        if (started_at_cancel < 0) started_at_cancel = started.load();
                        clicking.reset();
                    }
                    return true;
                case Phase::ending: return a.app_tasks().imports.task.has_value() || !shot_seen;
            }
            return false;
        },
        1200, 800);
    release();
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_EQ(phase, Phase::ending) << "the popup's rows were never all on screen";
    EXPECT_TRUE(shot_seen);
    // No copy began after the click: each worker finished the one it held, then stopped.
    EXPECT_EQ(started.load(), started_at_cancel);
    EXPECT_LT(app.session().library.catalog.photos().size(), 100u);
    EXPECT_NE(app.state().runtime.toast ? app.state().runtime.toast->text.find("Import cancelled") : std::string::npos,
              std::string::npos);
    for (std::size_t i = 0; i < others.size(); ++i) EXPECT_TRUE(others[i].is_cancelled()) << kinds[i].first;
}

// ---- a killed import told at the next opening ----

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The import run by the child: copies of the card's photos, killed at its copy ZORVA_KILL_AT.
TEST(ImportCrashNotice, DISABLED_KilledChild) {
    const fs::path library = env_or_empty("ZORVA_KILL_LIBRARY"), card = env_or_empty("ZORVA_KILL_CARD");
    const int kill_at = std::atoi(env_or_empty("ZORVA_KILL_AT").c_str());
    ASSERT_FALSE(library.empty());
    ZorvaApp app = testing_support::import_library_app(library);
    auto copies = std::make_shared<std::atomic<int>>(0);
    auto real = app.session().file_calls.create_new;
    app.session().file_calls.create_new = [real, copies, kill_at](const fs::path& p) {
        if (++*copies == kill_at) ::kill(::getpid(), SIGKILL);
        return real(p);
    };
    std::vector<std::string> paths;
    for (const auto& e : fs::directory_iterator(card)) paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    auto task = import::ImportTask::create(paths, json{{"mode", "copy"}}, import::undo_depth(app), false);
    task.batch_files = 8;
    import::replace_task(app, std::move(task));
    double time = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.app_tasks().imports.task && std::chrono::steady_clock::now() < end) {
        shell::Frame frame;
        frame.time = time += 1.0 / 60;
        app.logic(frame);
        std::this_thread::yield();
    }
}

// The words tesseract reads in the part `box` of the picture, enlarged and turned dark on light.
// The notice's words as tesseract reads them at two enlargements, one line each: a number it
// misreads at one size (it once read "40 photos" as "4 ae") it reads at the other.
std::string ocr(const fs::path& png, const NamedRect& box, const fs::path& dir) {
    std::string words;
    for (const int percent : {300, 400}) {
        const fs::path big = dir / fmt::format("ocr{}.png", percent);
        zorva_test::run(fmt::format("convert {} -crop {}x{}+{}+{} +repage -resize {}% -negate {}",
                                    zorva_test::shell_quote(png), static_cast<int>(box.width),
                                    static_cast<int>(box.height), static_cast<int>(box.x), static_cast<int>(box.y),
                                    percent, zorva_test::shell_quote(big)));
        const std::string read =
            zorva_test::run("OMP_THREAD_LIMIT=1 tesseract " + zorva_test::shell_quote(big) + " stdout 2>/dev/null").output;
        // One line of words, as the notice wraps them where its width ends.
        if (!words.empty()) words += " | ";
        for (const char c : read) {
            const bool space = c == '\n' || c == ' ';
            if (!space) words += c;
            else if (!words.empty() && words.back() != ' ') words += ' ';
        }
    }
    return words;
}

TEST(ImportCrashNotice, AnImportKilledAtARandomFileIsToldOnScreenWhenTheLibraryOpens) {
    zorva_test::require_tool("convert");
    zorva_test::require_tool("tesseract");
    zorva_test::TempDir temp;
    const fs::path library = temp / "Library", card = temp / "Shoot";
    for (int i = 0; i < 60; ++i) testing_support::write_jpeg(card / fmt::format("IMG_{}.jpg", 2000 + i), std::to_string(i));
    std::random_device seed;
    const int kill_at = 9 + static_cast<int>(seed() % 45);
    SCOPED_TRACE(fmt::format("killed at copy {}", kill_at));
    const auto child = zorva_test::rerun_in_child("ImportCrashNotice.DISABLED_KilledChild",
                                                  {{"GTEST_ALSO_RUN_DISABLED_TESTS", "1"},
                                                   {"ZORVA_KILL_LIBRARY", library.string()},
                                                   {"ZORVA_KILL_CARD", card.string()},
                                                   {"ZORVA_KILL_AT", std::to_string(kill_at)}},
                                                  2);
    ASSERT_FALSE(child.ok) << "the import was not killed:\n" << child.text;

    ZorvaApp app = testing_support::import_library_app(library);
    const std::size_t in_library = app.session().library.catalog.photos().size();
    EXPECT_LT(in_library, 60u);
    std::optional<fs::path> shot_file;
    NamedRect notice;
    const auto ran = testing::run_app(
        app,
        [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
            next.time = static_cast<double>(frame) * 0.05;
            for (const auto& shot : next.delivered)
                if (const auto* id = std::any_cast<std::uint64_t>(&shot.user_data); id && *id == SHOT && shot.image) {
                    zorva_test::Rgba8Picture picture{shot.image->width, shot.image->height, {}};
                    for (const auto& px : shot.image->pixels) picture.rgba.insert(picture.rgba.end(), {px.r, px.g, px.b, 255});
                    shot_file = temp / "notice.png";
                    EXPECT_TRUE(zorva_test::write_png(*shot_file, picture));
                    keep_for_a_look(shot, "import-interrupted-notice");
                }
            if (shot_file || frame > 400) return false;
            // The fonts settle over the first seconds; then the notice is on screen.
            if (frame == 60) {
                const auto ok = std::ranges::find(a.control_state().widget_registry, "button:noticeOk", &NamedRect::name);
                EXPECT_NE(ok, a.control_state().widget_registry.end()) << "no notice on screen";
                if (ok == a.control_state().widget_registry.end()) return false;
                // The notice's text above its button, across the notice's width.
                notice = NamedRect{"notice", 500 - 220, ok->y - 125, 440, 125 + ok->height + 12};
                shell::request_screenshot(std::any(SHOT));
            }
            return true;
        },
        1000, 700);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_EQ(app.panel_state().prompts.notices.size(), 1u);
    const std::string said = app.panel_state().prompts.notices.front();
    EXPECT_NE(said.find("Importing photos from \u201c" + card.string() + "\u201d was interrupted"), std::string::npos) << said;
    const std::string count = in_library == 0   ? "None of its photos had reached the library"
                              : in_library == 1 ? "1 photo from it is in the library"
                                                : fmt::format("{} photos from it are in the library", in_library);
    EXPECT_NE(said.find(count), std::string::npos) << said;
    ASSERT_TRUE(shot_file);
    const std::string seen = ocr(*shot_file, notice, temp.path());
    for (const auto* words : {"Importing photos from", "interrupted", "in the library", "import again"})
        EXPECT_NE(seen.find(words), std::string::npos) << words << " is not on screen:\n" << seen;
    EXPECT_NE(seen.find(in_library == 0 ? std::string("None") : std::to_string(in_library)), std::string::npos)
        << "the count is not on screen:\n" << seen;
}

}  // namespace
}  // namespace zorva::ui::activity_cancel_window_test
