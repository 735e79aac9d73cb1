// The Lightroom catalog import from the UI: the catalog prepared on a task thread while the
// frame goes on (what waits meanwhile refused), the commit on the UI thread as one undo step,
// the index written afterwards, the result dialog opened once no dialog is open; a cancel, a
// failure, a thread that dies, the inspection; the result dialog's texts.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/control_replies.h"
#include "fixtures/shared_glyphs.h"
#include "shared_tools.h"
#include "test_dirs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/lightroom_import.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
namespace li = lightroom_import;
using nlohmann::json;

// A library on disk beside a small catalog (tests/support/small_lrcat.py), and an application
// whose task threads wait for the test to let them go.
class LightroomFlow : public testing::Test {
protected:
    // Builds the catalog with the Python script, opens a library beside it, then hands the session
    // to the application. The thread hook is replaced last, before a test can start a task.
    void SetUp() override {
        const auto made = zorva_test::run("/usr/bin/python3 " +
                                          zorva_test::shell_quote(fs::path(ZORVA_SOURCE_DIR) / "tests/support/small_lrcat.py") +
                                          " " + zorva_test::shell_quote(home_ / "lr"));
        // Later steps need the catalog, so a script that fails ends the setup here and shows its
        // output.
        ASSERT_EQ(made.status, 0) << made.output;
        engine::Session session = engine::Session().with_fs();
        ASSERT_TRUE(engine::LibraryFiles{session}.open_library(library(), false));
        app_ = std::make_unique<ZorvaApp>(std::move(session), Services{});
        app_->set_fonts(testing_support::app_fonts());
        // Records the thread's name at once on the calling thread, then holds the body at the
        // gate. A test can thus look at a run that has started but has done none of its work.
        app_->app_tasks().tasks.start_thread = [this](std::string name, std::move_only_function<void()> body) {
            threads_.push_back(name);
            // The thread is detached, so nothing joins it; the tests learn of its end by polling
            // the tasks.
            std::thread([this, body = std::move(body)]() mutable {
                gate_.wait();
                body();
            }).detach();
        };
    }
    void TearDown() override {
        gate_.count_down();
        // The application is missing when the setup stopped early, and finishing a run would then
        // follow a null pointer.
        if (app_) finish();
    }

    fs::path library() const { return home_ / "library"; }
    std::string catalog() const { return (home_ / "lr" / "Trip.lrcat").string(); }
    ZorvaApp& app() { return *app_; }

    // Sends a command by its id, as typed parameters in JSON, and gives back either the answer or
    // the error.
    std::expected<json, CommandError> run(const char* id, json params) { return app().run_typed(id, std::move(params)); }
    // The frames until the run ended.
    void finish() {
        // A run that hangs leaves the loop after a minute, so the test goes on to fail on its
        // expectations instead of blocking for good.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (li::running(app().app_tasks()) && std::chrono::steady_clock::now() < until) {
            // Plays one frame: the import's own tick, then the poll that takes in finished task
            // results on this thread.
            li::tick(app());
            tasks::poll(app(), app().kit());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The last poll may have ended the run after that frame's tick, so one more tick lets a
        // waiting result dialog open.
        li::tick(app());
    }
    // Asks about the current or last run without starting one. The answer is a JSON null when
    // there is nothing to tell.
    json status() { return *run("library.importLightroom", {{"status", true}}); }

    testing_support::LibraryHome home_;
    // Opens once and stays open: after the count down, threads started later pass straight
    // through.
    std::latch gate_{1};
    // Names in the order the threads were started, those still held at the gate included.
    std::vector<std::string> threads_;
    // Declared last and so destroyed first, while the home directory object and the gate still
    // exist.
    std::unique_ptr<ZorvaApp> app_;
};

TEST_F(LightroomFlow, PreparedOnATaskCommittedOnTheUiThread) {
    // The gate is still shut, so the run stays in its first stage until the test opens it. The
    // checks up to that point don't depend on timing.
    const auto started = run("file.importLightroom", {{"path", catalog()}});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ((*started)["running"], true);
    EXPECT_EQ((*started)["stage"], "catalog");
    EXPECT_EQ((*started)["label"], "Reading Lightroom catalog…");
    EXPECT_EQ(threads_, std::vector<std::string>{"zorva-task-Import Lightroom Catalog"});
    ASSERT_TRUE(li::running(app().app_tasks()));

    // What waits for the run, word for word, and its row in the activity list.
    struct Refused {
        const char* id;
        json params;
        const char* message;
    };
    // The first entry is a second import; the others would add photos, browse folders or switch
    // libraries while the run is on. Each must fail with its exact message and leave the run
    // going.
    const Refused refused[] = {
        {"library.importLightroom", {{"path", catalog()}}, "a Lightroom catalog import is already running"},
        {"file.addFolder", {{"path", (home_ / "lr" / "Photos").string()}},
         "finish Lightroom catalog import before adding photos"},
        {"file.addPhotos", {{"paths", json::array({(home_ / "lr" / "Photos" / "IMG_0001.JPG").string()})}},
         "finish Lightroom catalog import before adding photos"},
        {"library.browse", {{"path", (home_ / "lr").string()}}, "finish Lightroom catalog import before browsing folders"},
        {"app.openLibrary", {{"path", (home_ / "other").string()}},
         "wait for Lightroom catalog import to finish before switching libraries"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.id);
        const auto done = run(r.id, r.params);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message, r.message);
    }
    // The refused switch must not have created the other library's folder either.
    EXPECT_FALSE(fs::exists(home_ / "other"));
    const auto rows = app().session().activity.list();
    // One row only: the refused commands must not leave rows of their own.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, li::ACTIVITY_KIND);
    EXPECT_EQ(rows[0].label, li::IMPORT_TASK);
    EXPECT_TRUE(rows[0].cancellable);
    EXPECT_TRUE(app().session().library.catalog.photos().empty()) << "nothing changes before the commit";

    // A dialog open when the run ends: the result waits for it to close.
    app().state().dialog = state::Dialog(state::dialogs::About{});
    gate_.count_down();
    finish();
    const json ended = status();
    ASSERT_EQ(ended["ok"], true) << zorva::json::dump_text(ended);
    EXPECT_EQ(ended["running"], false);
    const json& report = ended["result"];
    EXPECT_EQ(report["photos"], 5) << zorva::json::dump_text(report);  // three files, one missing, one virtual copy
    EXPECT_EQ(report["missing"].size(), 1u);
    EXPECT_EQ(app().session().library.catalog.photos().size(), 5u);
    EXPECT_TRUE(app().session().activity.list().empty());
    // Adding the photos and applying the catalog's data must undo together, so the whole run
    // leaves a single entry.
    EXPECT_EQ(app().session().library.stacks.undo.size(), 1u);
    EXPECT_EQ(app().session().library.stacks.undo.back().label, "Import Lightroom Catalog");
    EXPECT_TRUE(fs::exists(library() / "Interop" / "lightroom-index.json")) << "the index written on its own task";
    // The index thread is started after the commit, which makes it the last name recorded.
    EXPECT_EQ(threads_.back(), "zorva-task-Write Lightroom Index");
    // The finished run must not replace the dialog the user has open; its result stays queued.
    EXPECT_TRUE(app().state().dialog->as<state::dialogs::About>());

    app().state().dialog.reset();
    // With no dialog open any more, a single tick is enough to bring up the queued result.
    li::tick(app());
    ASSERT_TRUE(app().state().dialog);
    const auto* result = app().state().dialog->as<state::dialogs::LightroomImport>();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->heading, "Imported 5 photos from Trip.lrcat");
    EXPECT_EQ(result->destination, library().string());
    ASSERT_TRUE(result->kept);
    // The report maps the catalog's photo ids, written as text keys, to the photos in the library.
    EXPECT_EQ(*result->kept, report["mapping"]["1"]) << "the first photo the import added";

    // Done: adding photos is allowed again (the import that follows is not this flow's).
    const auto after = run("file.addFolder", {{"path", (home_ / "lr" / "Photos").string()}});
    // The command may still fail for another reason; only the refusal tied to the running import
    // is ruled out.
    if (!after) EXPECT_NE(after.error().message, "finish Lightroom catalog import before adding photos");
}

TEST_F(LightroomFlow, ACancelEndsTheRunChangingNothing) {
    ASSERT_TRUE(run("library.importLightroom", {{"path", catalog()}}));
    // The thread is still held at the gate, so the cancel is only noted: the answer and the
    // activity row say cancelling, and the run ends later.
    const auto cancelling = run("library.importLightroom", {{"cancel", true}});
    ASSERT_TRUE(cancelling) << cancelling.error().message;
    EXPECT_EQ((*cancelling)["cancelling"], true);
    EXPECT_TRUE(app().session().activity.list().at(0).cancelling);
    gate_.count_down();
    // Depending on how far the thread has come, this finds no run or waits for the cancelled one.
    // Both must answer with an error.
    const auto waited = run("library.importLightroom", {{"cancel", true}, {"wait", true}});
    ASSERT_FALSE(waited) << "nothing runs any more, or the wait answered the cancelled run";
    finish();
    const json ended = status();
    EXPECT_EQ(ended["ok"], false);
    EXPECT_EQ(ended["cancelled"], true);
    EXPECT_EQ(ended["error"], "invalid parameters for `library.importLightroom`: Lightroom import cancelled");
    // The toast has the short text, while the status above keeps the full message with the
    // command's prefix.
    ASSERT_TRUE(app().state().runtime.toast);
    EXPECT_EQ(app().state().runtime.toast->text, "Lightroom import cancelled");
    EXPECT_TRUE(app().session().library.catalog.photos().empty());
    EXPECT_TRUE(app().session().library.stacks.undo.empty());
    EXPECT_FALSE(fs::exists(library() / "Interop" / "lightroom-index.json"));
    EXPECT_FALSE(app().state().dialog);
}

// Task bodies run when the test says so, on its own thread: each step's result then waits for
// the next poll.
TEST_F(LightroomFlow, ACancelBeforeTheCommitCountsOnceTheLibraryChangedNot) {
    std::vector<std::move_only_function<void()>> bodies;
    app().app_tasks().tasks.start_thread = [&](std::string, std::move_only_function<void()> body) { bodies.push_back(std::move(body)); };
    // Runs the oldest waiting body on this thread. It is taken out of the list first, so a body
    // that starts another task can append without disturbing the one running.
    const auto next = [&] {
        // A failed assertion here leaves only the lambda, not the test around it.
        ASSERT_FALSE(bodies.empty());
        auto body = std::move(bodies.front());
        bodies.erase(bodies.begin());
        body();
    };
    ASSERT_TRUE(run("library.importLightroom", {{"path", catalog()}}));
    next();  // prepared
    // The preparation is finished but no poll has picked it up yet, so the cancel arrives between
    // the work and its commit.
    ASSERT_TRUE(run("library.importLightroom", {{"cancel", true}}));
    // This poll receives a complete result and must drop it because of the cancel.
    tasks::poll(app(), app().kit());
    EXPECT_FALSE(li::running(app().app_tasks()));
    EXPECT_EQ(status()["cancelled"], true);
    EXPECT_TRUE(app().session().library.catalog.photos().empty()) << "prepared, but cancelled before the commit";

    // A new run after the cancelled one starts from the beginning. Its three bodies are the
    // preparation, the one batch of catalog data and the index.
    ASSERT_TRUE(run("library.importLightroom", {{"path", catalog()}}));
    next();
    tasks::poll(app(), app().kit());  // the photos added; the catalog's batch is worked out
    next();
    tasks::poll(app(), app().kit());  // committed; the index waits to be written
    ASSERT_TRUE(li::running(app().app_tasks()));
    EXPECT_EQ(app().session().library.catalog.photos().size(), 5u);
    // Once the library holds the import there is nothing left to call off, so the row stops
    // offering a cancel.
    EXPECT_FALSE(app().session().activity.list().at(0).cancellable);
    const auto late = run("library.importLightroom", {{"cancel", true}});
    // The late cancel is refused instead of being noted, and the run goes on to end as a success.
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "the Lightroom catalog is already imported; only its index is still being written");
    next();
    tasks::poll(app(), app().kit());
    EXPECT_EQ(status()["ok"], true);
    EXPECT_TRUE(fs::exists(library() / "Interop" / "lightroom-index.json"));
}

// Two photos a step: the catalog applied on the task thread, each batch committed on the UI
// thread with the progress in the status and the activity row; a cancel between two batches
// keeps the first, says so, and writes the index of it.
TEST_F(LightroomFlow, AppliedInBatchesACancelBetweenKeepsWhatCame) {
    // Small enough that the catalog needs more than one batch, which gives the test a gap to
    // cancel in.
    app().app_tasks().imports.lightroom.batch_photos = 2;
    std::vector<std::move_only_function<void()>> bodies;
    app().app_tasks().tasks.start_thread = [&](std::string, std::move_only_function<void()> body) { bodies.push_back(std::move(body)); };
    const auto next = [&] {
        // Exactly one body may wait at a time: each step is started only when the result of the
        // one before has been taken in.
        ASSERT_EQ(bodies.size(), 1u);
        auto body = std::move(bodies.front());
        bodies.erase(bodies.begin());
        body();
        // Polling commits the step's result and starts the following body; the tick then does the
        // import's own work for the frame.
        tasks::poll(app(), app().kit());
        li::tick(app());
    };
    ASSERT_TRUE(run("library.importLightroom", {{"path", catalog()}}));
    next();  // prepared; the photos added
    // The photos are all added before any catalog data is applied, so this is the full number,
    // whatever the batches do later.
    const std::size_t added = app().session().library.catalog.photos().size();
    json running = status();
    EXPECT_EQ(running["stage"], "apply");
    EXPECT_EQ(running["label"], "Applying Lightroom catalog…");
    EXPECT_EQ(running["done"], 0);
    const auto total = running["total"].get<std::uint64_t>();
    // With a total of 2 or less the first batch would finish the work, and no second one would be
    // left to cancel.
    ASSERT_GT(total, 2u);
    EXPECT_TRUE(app().session().activity.list().at(0).cancellable);

    next();  // the first batch committed
    running = status();
    EXPECT_EQ(running["done"], 2);
    // The fraction is done over total: with a total of 5, for instance, 2 / 5 gives 0.4. The
    // tolerance allows for rounding.
    EXPECT_NEAR(running["fraction"].get<double>(), 2.0 / static_cast<double>(total), 1e-6);
    EXPECT_EQ(app().session().activity.list().at(0).detail, fmt::format("Applying Lightroom catalog… 2 / {}", total));
    // A copy taken after the first batch, to prove further down that the second one changed
    // nothing.
    const auto with_first = app().session().library.catalog;

    // The second batch's body is already waiting, so it will still run; only its result must not
    // be committed.
    ASSERT_TRUE(run("library.importLightroom", {{"cancel", true}}));
    next();  // the second batch, worked out, is dropped
    EXPECT_TRUE(app().session().library.catalog == with_first);
    // A cancelled run normally writes no index, but here a batch was committed and the index has
    // to match it.
    ASSERT_EQ(bodies.size(), 1u) << "the index of what was committed";
    next();
    EXPECT_FALSE(li::running(app().app_tasks()));
    const json ended = status();
    EXPECT_EQ(ended["ok"], false);
    EXPECT_EQ(ended["cancelled"], true);
    const json& report = ended["result"];
    // The mapping lists just the photos whose batch was committed, not those that were added and
    // never reached.
    EXPECT_EQ(report["mapping"].size(), report["photos"].get<std::size_t>());
    EXPECT_LE(report["photos"].get<std::size_t>(), 2u);
    // This number counts the photos added at the start, so it can be larger than the photos
    // applied.
    EXPECT_EQ(report["imported"], added);
    ASSERT_TRUE(app().state().runtime.toast);
    EXPECT_EQ(app().state().runtime.toast->text, "Lightroom import cancelled");
    // Stopping part way must still leave one undo step for the adding and the first batch
    // together.
    ASSERT_EQ(app().session().library.stacks.undo.size(), 1u);
    EXPECT_EQ(app().session().library.stacks.undo.back().label, "Import Lightroom Catalog");
    const json index = json::parse(zorva_test::read_text(library() / "Interop" / "lightroom-index.json"));
    EXPECT_EQ(index["photos"].size(), report["photos"].get<std::size_t>());
    // Unlike a cancel before anything was committed, this one opens the result dialog, because the
    // library did change.
    ASSERT_TRUE(app().state().dialog);
    const auto* result = app().state().dialog->as<state::dialogs::LightroomImport>();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->summary.back(),
              fmt::format("Stopped part way: the {} photos applied before stay in the library.", report["photos"].get<int>()));
}

TEST_F(LightroomFlow, WaitAnswersTheReportOrTheFailure) {
    // Waiting blocks this thread until the task is done, so the gate has to be open before the
    // first command.
    gate_.count_down();
    const auto missing = run("library.importLightroom", {{"path", (home_ / "none.lrcat").string()}, {"wait", true}});
    ASSERT_FALSE(missing);
    // Only the prefix is compared, as the rest of the message comes from the failure itself.
    EXPECT_TRUE(missing.error().message.starts_with("invalid parameters for `library.importLightroom`: "))
        << missing.error().message;
    ASSERT_TRUE(app().state().runtime.toast) << "a failure the user started shows";
    // In the user's words, naming the catalog; the system's own are in the answer and the log.
    EXPECT_EQ(app().state().runtime.toast->text, "Import Lightroom Catalog didn't work for “none.lrcat”: it isn't there any more. Check that it wasn't moved, renamed or deleted, and that its disk is connected.");
    // The status repeats the same error the waiting command returned, not the toast's wording.
    EXPECT_EQ(status()["error"], missing.error().message);

    const auto inspected = run("library.inspectLightroom", {{"path", catalog()}, {"wait", true}});
    ASSERT_TRUE(inspected) << inspected.error().message;
    EXPECT_EQ((*inspected)["photos"], 5);
    EXPECT_EQ((*inspected)["collections"], 1);
    EXPECT_TRUE(app().session().library.catalog.photos().empty()) << "an inspection changes nothing";

    const auto imported = run("library.importLightroom", {{"path", catalog()}, {"wait", true}});
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ((*imported)["imported"], 5);
    // Again, and nothing new comes in.
    const auto again = run("library.importLightroom", {{"path", catalog()}, {"wait", true}});
    ASSERT_TRUE(again) << again.error().message;
    // The photos are recognised from the first import: none is added, and the equal mapping shows
    // that the same library photos were found again.
    EXPECT_EQ((*again)["imported"], 0);
    EXPECT_EQ((*again)["mapping"], (*imported)["mapping"]);
}

TEST_F(LightroomFlow, AThreadThatDiesEndsTheRun) {
    // The hook drops the body as it returns, so the task's work is destroyed without having run or
    // given a result.
    app().app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()>) {};  // the body never runs
    ASSERT_TRUE(run("library.importLightroom", {{"path", catalog()}}));
    // One poll must notice the lost task, otherwise the run would count as running for ever and
    // keep refusing other commands.
    tasks::poll(app(), app().kit());
    li::tick(app());
    EXPECT_FALSE(li::running(app().app_tasks()));
    EXPECT_EQ(status()["ok"], false);
    EXPECT_EQ(status()["error"], "invalid parameters for `library.importLightroom`: Import Lightroom Catalog failed")
        << "the answer keeps the engine's words";
    ASSERT_TRUE(app().state().runtime.toast);
    // The toast names the catalog and leaves out the command's prefix that the status keeps.
    EXPECT_EQ(app().state().runtime.toast->text, "“Trip.lrcat”: Import Lightroom Catalog failed");
    EXPECT_TRUE(app().session().activity.list().empty());
}

TEST_F(LightroomFlow, ASwitchForgetsTheStatusAndTheQueuedDialog) {
    gate_.count_down();
    // The open dialog keeps the result queued, which is the state the switch has to clear.
    app().state().dialog = state::Dialog(state::dialogs::About{});
    ASSERT_TRUE(run("library.importLightroom", {{"path", catalog()}, {"wait", true}}));
    ASSERT_TRUE(app().app_tasks().imports.lightroom.dialog);
    // Closed without a tick in between, so the result is still queued when the library is
    // switched.
    app().state().dialog.reset();
    ASSERT_TRUE(run("app.openLibrary", {{"path", (home_ / "other").string()}}));
    EXPECT_FALSE(app().app_tasks().imports.lightroom.dialog);
    // The last run belonged to the library left behind, so its report must not be answered for the
    // new one.
    EXPECT_EQ(status(), json(nullptr));
    // No dialog is open now, so this tick would show the old result if the switch had kept it.
    li::tick(app());
    EXPECT_FALSE(app().state().dialog);
}

TEST(LightroomResult, FailedLinesTakeTheFirstEntries) {
    const json failed = zorva::json::parse_text(R"([["/a.jpg", "not readable"], ["/b.jpg"], "odd", [3, "x"], ["/e.jpg", "e"]])");
    // Entries of the wrong shape still give a line: a missing reason, a value that isn't a list
    // and a path that isn't text each leave their part empty. So [3, "x"] becomes ": x".
    EXPECT_EQ(li::failed_lines(failed, 4), (std::vector<std::string>{"/a.jpg: not readable", "/b.jpg: ", ": ", ": x"}));
    // A limit above the length gives each entry once, without filling up.
    EXPECT_EQ(li::failed_lines(failed, 9).size(), 5u);
    // A value that isn't a list gives no lines instead of an error.
    EXPECT_TRUE(li::failed_lines(json::object(), 4).empty());
}

TEST(LightroomResult, HeadlineLinesAndDestination) {
    struct Case {
        const char* name;
        const char* report;
        std::string heading;
        std::vector<std::string> lines;
        // Whether the dialog gets a photo to point to; in these cases it does exactly when the
        // report imported at least one.
        bool kept;
        // Set only when the report has the library as text; a null and a missing value both leave
        // it out.
        bool destination;
    };
    // With 5 photos and 2 imported, the heading counts 5 - 2 = 3 as updated. The last case shows
    // the limits: of 6 failed files four are listed and "2 more" follows, and of 5 warnings four
    // and "1 more".
    const Case cases[] = {
        {"all_new", R"({"source": "/lr/Trip.lrcat", "photos": 2, "imported": 2, "library": "/lib"})",
         "Imported 2 photos from Trip.lrcat", {}, true, true},
        {"one", R"({"source": "/lr/Trip.lrcat", "photos": 1, "imported": 1, "library": null})",
         "Imported 1 photo from Trip.lrcat", {}, true, false},
        {"again", R"({"source": "/lr/Trip.lrcat", "photos": 3, "imported": 0, "preservedExistingEdits": 1})",
         "Updated 3 photos from Trip.lrcat; all were in the library already",
         {"1 photo kept the edits made in this library"}, false, false},
        {"some_new", R"({"source": "/lr/Trip.lrcat", "photos": 5, "imported": 2, "collections": 1})",
         "Imported 2 new photos and updated 3 from Trip.lrcat", {"Albums made from collections: 1"}, true, false},
        {"none", R"({"source": "/lr/Empty.lrcat", "photos": 0, "imported": 0})", "No photos were imported from Empty.lrcat",
         {}, false, false},
        {"notes_in_order",
         R"({"source": "/lr/T.lrcat", "photos": 9, "imported": 9, "missing": ["/x", "/y"],
             "failed": [["/1", "a"], ["/2", "b"], ["/3", "c"], ["/4", "d"], ["/5", "e"], ["/6", "f"]],
             "unmapped": {"4": ["Texture"]}, "warnings": ["w1", "w2", "w3", "w4", "w5"]})",
         "Imported 9 photos from T.lrcat",
         {"Originals not found, shown as missing: 2", "/1: a", "/2: b", "/3: c", "/4: d",
          "…and 2 more files that could not be read", "1 photo had settings that could not be carried over", "w1", "w2",
          "w3", "w4", "…and 1 more warning"},
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same photo number is passed in each case, so an empty kept value comes from the
        // report and not from the argument.
        const auto d = li::result_dialog(zorva::json::parse_text(c.report), 42);
        EXPECT_EQ(d.heading, c.heading);
        // Compares the order as well: missing originals, failed files, settings not carried over,
        // then warnings.
        EXPECT_EQ(d.summary, c.lines);
        EXPECT_EQ(d.kept.has_value(), c.kept);
        EXPECT_EQ(d.destination.has_value(), c.destination);
    }
}

}  // namespace
}  // namespace zorva::ui
