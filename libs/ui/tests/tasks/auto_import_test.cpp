// The automatic import's check: its pace, the engine's scan answer taken into the import slot,
// and a running import never replaced.

#include "zorva/ui/tasks/auto_import.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/demo_app.h"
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
        app.tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
        testing_support::answer_engine(app, "library.autoImportScan", [this](engine::Session&, const json& params) -> engine::cmd::Outcome {
            scans.push_back(params);
            return answer;
        });
        std::ofstream(folder / "new.jpg") << "jpeg";
        app.session.library.auto_import_folder = folder.path();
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
    EXPECT_TRUE(w.app.tasks.is_running(auto_import::NAME));
    EXPECT_TRUE(w.app.session.activity.list().empty());
    w.at(0.5);  // the first look's answer
    ASSERT_EQ(w.scans.size(), 1u);
    EXPECT_EQ(w.scans[0], (json{{"listing", json::array({json::array({(w.folder / "new.jpg").string(), 4})})}, {"start", true}}));
    w.at(2.9);
    w.at(2.95);
    EXPECT_EQ(w.scans.size(), 1u);
    w.at(3.0);
    w.at(3.1);
    EXPECT_EQ(w.scans.size(), 2u);
    // Without a folder, nothing.
    w.app.session.library.auto_import_folder.reset();
    w.at(10.0);
    w.at(10.1);
    EXPECT_EQ(w.scans.size(), 2u);
}

TEST(AutoImport, TheImportTheScanAsksForTakesItsPathsAndOptions) {
    Watched w;
    w.answer = json{{"import", {{"paths", {"/cards/a.jpg", 3, "/cards/b.cr3"}}, {"album", 2}, {"move", false}}}};
    w.at(0.0);
    tasks::poll(w.app, *w.app.kit);  // the look's answer, before a frame starts the import
    ASSERT_TRUE(w.app.import_task);
    EXPECT_EQ(w.app.import_task->paths, (std::vector<std::string>{"/cards/a.jpg", "/cards/b.cr3"}));
    EXPECT_EQ(static_cast<const json&>(w.app.import_task->options), (json{{"album", 2}, {"move", false}}));
    EXPECT_TRUE(w.app.import_task->is_auto);
    // While it runs, no further look is started.
    w.at(5.0);
    EXPECT_EQ(w.scans.size(), 1u);
}

TEST(AutoImport, ARunningImportIsNeverReplaced) {
    Watched w;
    w.answer = json{{"import", {{"paths", {"/cards/a.jpg"}}}}};
    w.at(0.0);
    w.app.import_task = import::ImportTask::create({"/mine.jpg"}, json::object(), 0, false);
    w.at(0.1);
    ASSERT_EQ(w.scans.size(), 1u);
    ASSERT_TRUE(w.app.import_task);
    EXPECT_FALSE(w.app.import_task->is_auto) << "the running import is still the one there";
}

TEST(AutoImport, AnUnreadableFolderOrAFailingScanChangesNothing) {
    Watched w;
    auto_import::finish(w.app, std::unexpected(std::string("no such folder")));
    EXPECT_TRUE(w.scans.empty());
    testing_support::answer_engine(w.app, "library.autoImportScan", [](engine::Session&, const json&) -> engine::cmd::Outcome {
        return std::unexpected(engine::EngineError::Failed{"scan failed"});
    });
    auto_import::finish(w.app, auto_import::Listing{{"/a.jpg", 1}});
    EXPECT_FALSE(w.app.import_task);
    EXPECT_FALSE(w.app.state.runtime.toast);  // dropped silently
}

}  // namespace
}  // namespace zorva::ui
