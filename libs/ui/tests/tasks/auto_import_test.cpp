// The automatic import's check: its pace, the engine's scan answer taken into the import slot,
// a running import never replaced; and, over a library in a temporary folder with the
// engine's own import, the files brought in on the import's worker, a failed file tried again
// and a look dropped while an import runs.

#include "zorva/ui/tasks/auto_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/demo_app.h"
#include "fixtures/import_library.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

using nlohmann::json;

struct Watched {
    ZorvaApp app = testing_support::demo_app();
    zorva_test::TempDir folder;
    std::vector<json> scans;  // what "library.autoImportScan" was given
    json answer = json{{"import", nullptr}};

    Watched() {
        // Task bodies run at once on the calling thread; their completions wait for a poll.
        app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
        testing_support::answer_engine(app, "library.autoImportScan", [this](engine::Session&, const json& params) -> engine::cmd::Outcome {
            scans.push_back(params);
            return answer;
        });
        std::ofstream(folder / "new.jpg") << "jpeg";
        app.session().library.auto_import_folder = folder.path();
    }
    void at(double time) {
        shell::Frame frame;
        frame.time = time;
        app.logic(frame);
    }
};

TEST(AutoImport, LooksAtItsFolderEveryThreeSecondsWithoutAnActivityEntry) {
    Watched w;
    w.at(0.0);
    EXPECT_TRUE(w.app.app_tasks().tasks.is_running(auto_import::NAME));
    EXPECT_TRUE(w.app.session().activity.list().empty());
    w.at(0.5);  // the first look's answer
    ASSERT_EQ(w.scans.size(), 1u);
    const auto modified = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(std::filesystem::last_write_time(w.folder / "new.jpg")).time_since_epoch());
    // The scan only decides: the import runs as the application's import task.
    EXPECT_EQ(w.scans[0], (json{{"listing", json::array({json::array({(w.folder / "new.jpg").string(), 4, modified.count()})})},
                                {"start", false}}));
    w.at(2.9);
    w.at(2.95);
    EXPECT_EQ(w.scans.size(), 1u);
    w.at(3.0);
    w.at(3.1);
    EXPECT_EQ(w.scans.size(), 2u);
    // Without a folder, nothing.
    w.app.session().library.auto_import_folder.reset();
    w.at(10.0);
    w.at(10.1);
    EXPECT_EQ(w.scans.size(), 2u);
}

TEST(AutoImport, TheImportTheScanAsksForTakesItsPathsAndOptions) {
    Watched w;
    w.answer = json{{"import", {{"paths", {"/cards/a.jpg", 3, "/cards/b.cr3"}}, {"album", 2}, {"move", false}}}};
    w.at(0.0);
    tasks::poll(w.app, w.app.kit());  // the look's answer, before a frame starts the import
    ASSERT_TRUE(w.app.app_tasks().imports.task);
    EXPECT_EQ(w.app.app_tasks().imports.task->paths, (std::vector<std::string>{"/cards/a.jpg", "/cards/b.cr3"}));
    EXPECT_EQ(static_cast<const json&>(w.app.app_tasks().imports.task->options), (json{{"album", 2}, {"move", false}}));
    EXPECT_TRUE(w.app.app_tasks().imports.task->is_auto);
    // While it runs, no further look is started.
    w.at(5.0);
    EXPECT_EQ(w.scans.size(), 1u);
}

TEST(AutoImport, ARunningImportIsNeverReplaced) {
    Watched w;
    w.answer = json{{"import", {{"paths", {"/cards/a.jpg"}}}}};
    w.at(0.0);
    w.app.app_tasks().imports.task = import::ImportTask::create({"/mine.jpg"}, json::object(), 0, false);
    w.at(0.1);
    // The look is dropped before the scan could hand out files no import would take.
    EXPECT_TRUE(w.scans.empty());
    ASSERT_TRUE(w.app.app_tasks().imports.task);
    EXPECT_FALSE(w.app.app_tasks().imports.task->is_auto) << "the running import is still the one there";
}

TEST(AutoImport, AnUnreadableFolderOrAFailingScanChangesNothing) {
    Watched w;
    auto_import::finish(w.app, std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, "no such folder"}));
    EXPECT_TRUE(w.scans.empty());
    testing_support::answer_engine(w.app, "library.autoImportScan", [](engine::Session&, const json&) -> engine::cmd::Outcome {
        return std::unexpected(engine::EngineError::Failed{"scan failed"});
    });
    auto_import::finish(w.app, auto_import::Listing{{"/a.jpg", 1}});
    EXPECT_FALSE(w.app.app_tasks().imports.task);
    EXPECT_FALSE(w.app.state().runtime.toast);  // dropped silently
}

// ---- with the engine's own scan and import ----

namespace fs = std::filesystem;
using testing_support::ImportLibrary;

struct WatchedLibrary : ImportLibrary {
    fs::path watched = temp / "watched";

    WatchedLibrary() {
        fs::create_directories(watched);
        const auto set = app.session().execute("library.autoImport", json{{"folder", watched.string()}});
        EXPECT_TRUE(set) << (set ? "" : set.error().message());
    }
    // One look at the folder, its answer taken as the check's completion takes it.
    void look() { auto_import::finish(app, engine::library::list_auto_import_folder(watched)); }
    // Frames until the import slot is empty, at one input time just after a look, so that the
    // frame loop starts no look of its own.
    bool settled() {
        app.state().runtime.last_auto_import = time;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app.app_tasks().imports.task) {
            if (std::chrono::steady_clock::now() > end) return false;
            shell::Frame frame;
            frame.time = time;
            app.logic(frame);
            std::this_thread::yield();
        }
        return !app.app_tasks().tasks.is_running(auto_import::NAME);
    }
    bool in_catalog(const fs::path& file) const {
        for (const auto& [id, photo] : app.session().library.catalog.photos())
            if (const auto* source = photo->source.as_file(); source && source->path == file.string()) return true;
        return false;
    }
};

TEST(AutoImportRun, TheFilesComeInOnTheImportsWorkerAndTheSelectionStays) {
    WatchedLibrary w;
    const fs::path first = testing_support::write_jpeg(w.photos / "first.jpg", "first");
    ASSERT_TRUE(w.app.session().execute("library.import", json{{"paths", {first.string()}}, {"mode", "add"}}));
    ASSERT_EQ(w.photo_count(), 1u);
    const auto selected = w.app.session().library.view.selection;
    const fs::path arrived = testing_support::write_jpeg(w.watched / "arrived.jpg", "arrived");
    w.look();
    EXPECT_FALSE(w.app.app_tasks().imports.task) << "a file seen once may still be growing";
    w.look();
    // Nothing was imported on this (the UI) thread: the import task holds the file.
    EXPECT_EQ(w.photo_count(), 1u);
    ASSERT_TRUE(w.app.app_tasks().imports.task);
    EXPECT_TRUE(w.app.app_tasks().imports.task->is_auto);
    EXPECT_EQ(w.app.app_tasks().imports.task->paths, std::vector<std::string>{arrived.string()});
    ASSERT_TRUE(w.settled());
    EXPECT_TRUE(w.in_catalog(arrived));
    EXPECT_EQ(w.photo_count(), 2u);
    EXPECT_EQ(w.app.session().library.view.selection, selected);
    // In the library now: no further import of it.
    w.look();
    w.look();
    EXPECT_FALSE(w.app.app_tasks().imports.task);
}

TEST(AutoImportRun, AFileThatFailedIsTriedAgainAndALookDuringAnImportIsDropped) {
    WatchedLibrary w;
    const fs::path broken = w.watched / "broken.jpg";
    std::ofstream(broken) << "these bytes are no JPEG";
    w.look();
    w.look();
    ASSERT_TRUE(w.app.app_tasks().imports.task);
    ASSERT_TRUE(w.settled());
    ASSERT_FALSE(w.in_catalog(broken)) << "the fixture's file must fail to import";
    // The failure hands it out again at the next look.
    w.look();
    ASSERT_TRUE(w.app.app_tasks().imports.task) << "a failed file is tried again";
    EXPECT_EQ(w.app.app_tasks().imports.task->paths, std::vector<std::string>{broken.string()});
    ASSERT_TRUE(w.settled());

    // While an import runs, a look hands nothing out, so its files come at a later look.
    fs::remove(broken);
    const fs::path arrived = testing_support::write_jpeg(w.watched / "arrived.jpg", "arrived");
    const fs::path mine = testing_support::write_jpeg(w.photos / "mine.jpg", "mine");
    w.look();
    w.app.app_tasks().imports.task = import::ImportTask::create({mine.string()}, json::object(), import::undo_depth(w.app), false);
    w.look();
    EXPECT_FALSE(w.app.app_tasks().imports.task->is_auto) << "the running import stays";
    ASSERT_TRUE(w.settled());
    w.look();
    ASSERT_TRUE(w.app.app_tasks().imports.task);
    EXPECT_EQ(w.app.app_tasks().imports.task->paths, std::vector<std::string>{arrived.string()});
    ASSERT_TRUE(w.settled());
    EXPECT_TRUE(w.in_catalog(arrived));
}

}  // namespace
}  // namespace zorva::ui
