// The Synchronize Folder dialog on a library on disk: its refusals, the scan that fills it,
// closing it while it scans, a stale scan at confirmation, a run applied step by step and the
// outcome's toast, with no file of the folder touched.

#include "zorva/ui/tasks/sync.h"

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/import_library.h"
#include "wait_until.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sync.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::Alone;
using Folder = state::dialogs::SyncFolder;

// Checks how a finished run is worded. Counts of zero are left out, parts are joined by a middle
// dot, the reason for stopping goes first and a save problem goes last. An outcome with nothing to
// report gets a whole sentence instead of an empty string.
TEST(SyncOutcome, PartsInOrderWithTheStopFirst) {
    struct Case {
        const char* name;
        sync::Outcome outcome;
        std::string text;
    };
    // The every_count row fills the outcome by position, so it also pins the order of the first
    // five fields: imported, relinked, removed, metadata read, failed. Reordering them in the
    // struct would put the numbers under the wrong words here.
    const std::vector<Case> cases{
        {"imported_and_relinked", {.imported = 3, .relinked = 1}, "Imported 3 \u00b7 Relinked 1"},
        {"cancelled_after_a_batch", {.imported = 8, .cancelled = true}, "Stopped \u00b7 Imported 8"},
        {"every_count", {1, 2, 3, 4, 5}, "Imported 1 \u00b7 Relinked 2 \u00b7 Removed 3 \u00b7 Metadata read 4 \u00b7 Failed 5"},
        {"an_error_outranks_the_cancel", {.removed = 2, .panicked = true, .cancelled = true},
         "Stopped by an error (see the log) \u00b7 Removed 2"},
        {"not_saved_last", {.imported = 1, .not_saved = "disk full"}, "Imported 1 \u00b7 Not saved: disk full"},
        {"nothing", {}, "The library is up to date with this folder."},
    };
    // An expectation rather than an assertion, so one wrong text does not hide the rows after it;
    // the row's name tells which failed.
    for (const auto& c : cases) EXPECT_EQ(sync::outcome_text(c.outcome), c.text) << c.name;
}

// Adds to the import fixture what these tests share: finding the dialog, stepping frames until a
// scan or run ends, and looking for activity rows by label.
struct SyncLibrary : testing_support::ImportLibrary {
    // Looks the dialog up afresh on each call, because closing or reopening it replaces the
    // object. Null when no dialog is open, so tests check it before use.
    Folder* dialog() { return app.state().dialog ? app.state().dialog->as<Folder>() : nullptr; }
    // True says that no scan is active any more, not that one succeeded. The tests therefore check
    // the dialog's scan separately afterwards.
    bool scanned() {
        return frames_until([&] { return !sync::scanning(app); });
    }
    bool ran() {
        return frames_until([&] { return !sync::running(app.app_tasks()); });
    }
    // The label must match in full. An entry that has ended is expected to be gone from this list,
    // so false is used to show that the work is over.
    bool has_activity(std::string_view label) const {
        for (const auto& row : app.session().activity.list())
            if (row.label == label) return true;
        return false;
    }
    // Adds the files in place, as a library imported from that folder holds them.
    void add_in_place(const std::vector<fs::path>& files) {
        json paths = json::array();
        for (const auto& file : files) paths.push_back(file.string());
        // A fatal assertion leaves just this helper, not the test that called it: after a failed
        // import the test goes on with a library that lacks the photos.
        ASSERT_TRUE(app.run("library.import", {{"paths", paths}, {"mode", "add"}}));
    }
};

TEST(SyncDialog, TheStartupDiskIsRefusedAndNoDialogOpens) {
    SyncLibrary f;
    // A value returned from open is the reason for refusing; an empty result means the dialog is
    // open and its scan has begun. That is why the other tests assert false on this call.
    const auto refused = sync::open(f.app, "/", "Macintosh HD", false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "choose a folder, not the whole startup disk");
    EXPECT_FALSE(f.app.state().dialog);
    EXPECT_FALSE(sync::scanning(f.app));
}

TEST(SyncDialog, AScanThatFindsNothingShowsFourDisabledBoxes) {
    SyncLibrary f;
    const auto files = f.jpegs("shoot", 2);
    f.add_in_place(files);
    const std::string folder = (f.photos / "shoot").string();
    ASSERT_FALSE(sync::open(f.app, folder, "shoot", false));
    ASSERT_NE(f.dialog(), nullptr);
    // No frame has been stepped since open, so the dialog is up but has no result yet. Confirming
    // in this state must be refused with a reason instead of running on missing counts.
    EXPECT_FALSE(f.dialog()->scan);
    EXPECT_TRUE(f.has_activity("Looking for changes"));
    const auto early = sync::confirm(f.app, *f.dialog());
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), "the folder is still being scanned");

    ASSERT_TRUE(f.scanned());
    ASSERT_NE(f.dialog(), nullptr);
    ASSERT_TRUE(f.dialog()->scan);
    EXPECT_FALSE(f.has_activity("Looking for changes"));
    // Draws the dialog's body by itself, without its host, so the widgets can be looked up
    // afterwards.
    Alone alone(600, 400);
    alone.frame(f.app, [&](kit::Ui& ui) { sync::body(f.app, ui, *f.dialog()); });
    for (const auto* label : {"Import new photos (0)", "Relink photos whose file was renamed or moved (0)",
                              "Remove missing photos from the library (0)", "Read metadata updates from XMP sidecars (0)"}) {
        // The count is part of the label, so finding the widget already proves the zero. The null
        // check has to be fatal because the next line reads through the pointer.
        const auto* box = f.app.kit().widget(label);
        ASSERT_NE(box, nullptr) << label;
        EXPECT_FALSE(box->enabled) << label;
    }
    for (const auto* name : {"syncImportNew", "syncRelinkMoved", "syncRemoveMissing", "syncReadMetadata"})
        EXPECT_NE(alone.find(name), nullptr) << name;
    // The same sentence that the outcome text gives for a run with nothing to report.
    EXPECT_NE(f.app.kit().widget("The library is up to date with this folder."), nullptr);
}

TEST(SyncDialog, ClosingWhileScanningStopsTheScan) {
    SyncLibrary f;
    f.add_in_place(f.jpegs("shoot", 2));
    ASSERT_FALSE(sync::open(f.app, (f.photos / "shoot").string(), "shoot", false));
    EXPECT_TRUE(f.has_activity("Looking for changes"));
    // Clears the state directly, without telling the sync code. The next frame has to notice that
    // the dialog is gone, end the scan and take its activity entry away.
    f.app.state().dialog.reset();
    f.frame();
    EXPECT_FALSE(sync::scanning(f.app));
    EXPECT_FALSE(f.has_activity("Looking for changes"));
    // Kept scans are asked for by folder path. A closed dialog must leave none behind that a later
    // confirmation could pick up.
    EXPECT_FALSE(engine::KeptScan{f.app.session()}.take((f.photos / "shoot").string())) << "nothing kept";
}

TEST(SyncDialog, ARunImportsAndRelinksThenToldInAToastWithNoFileTouched) {
    SyncLibrary f;
    const auto files = f.jpegs("shoot", 2);
    f.add_in_place(files);
    // One file renamed, three new ones (each with bytes of its own).
    fs::rename(files[0], f.photos / "shoot" / "renamed.jpg");
    for (int i = 0; i < 3; ++i) testing_support::write_jpeg(f.photos / "shoot" / fmt::format("NEW_{}.jpg", i), fmt::format("new {}", i));
    const std::string folder = (f.photos / "shoot").string();
    // The manifest comparison at the end depends on this setting, since sidecars written for the
    // imported photos would show up as new files.
    ASSERT_FALSE(f.app.session().library.prefs.auto_xmp) << "automatic XMP writing is off by default";
    ASSERT_FALSE(sync::open(f.app, folder, "shoot", false));
    ASSERT_TRUE(f.scanned());
    ASSERT_TRUE(f.dialog() && f.dialog()->scan);
    const auto counts = *f.dialog()->scan;
    EXPECT_EQ(counts.new_files, 3u);
    // The folder now holds five files. The renamed one counts as moved and not also as new, so the
    // new files are three, not four.
    EXPECT_EQ(counts.moved, 1u);
    // Taken after the test's own rename and writes and before the run, so a difference later can
    // come just from the run.
    const auto before = testing_support::manifest(f.photos);

    // A copy, because the reset below destroys the dialog while confirm still needs its choices
    // and scan.
    const Folder confirmed = *f.dialog();
    f.app.state().dialog.reset();  // the host closes it on success
    const auto started = sync::confirm(f.app, confirmed);
    ASSERT_TRUE(started) << started.error();
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(*started, (json{{"started", true}}));
    EXPECT_TRUE(f.has_activity("Synchronizing folder"));
    // No frame is stepped between the two calls, so the first run is still under way and the
    // second must be refused without disturbing it.
    const auto again = sync::confirm(f.app, confirmed);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "A folder is already being synchronized");
    ASSERT_TRUE(f.ran());
    EXPECT_FALSE(f.has_activity("Synchronizing folder"));
    EXPECT_EQ(f.toast(), "shoot: Imported 3 \u00b7 Relinked 1");
    EXPECT_NEAR(f.toast_seconds(), 1.4, 0.05);
    // Two photos from before plus three imported. Relinking changes where an existing photo points
    // and adds none.
    EXPECT_EQ(f.photo_count(), 5u);
    EXPECT_EQ(testing_support::manifest(f.photos), before) << "the run moves, renames, writes and removes nothing";
    EXPECT_FALSE(engine::KeptScan{f.app.session()}.take(folder)) << "the scan was used";
}

TEST(SyncDialog, ARunCancelledAfterItsFirstBatchKeepsThatBatchAndSaysStopped) {
    SyncLibrary f;
    f.add_in_place(f.jpegs("shoot", 1));
    // Taken from the engine so the test follows its batch size. Five extra files force a second,
    // short batch: with a batch of 10, the 15 files would go as 10 and 5.
    const std::size_t batch = engine::import::batch_size();
    std::set<std::string> fresh;
    for (std::size_t i = 0; i < batch + 5; ++i)
        fresh.insert(testing_support::write_jpeg(f.photos / "shoot" / fmt::format("NEW_{:03}.jpg", i), fmt::format("new {}", i))
                         .string());
    const std::string folder = (f.photos / "shoot").string();
    ASSERT_FALSE(sync::open(f.app, folder, "shoot", false));
    ASSERT_TRUE(f.scanned());
    ASSERT_TRUE(f.dialog() && f.dialog()->scan);
    ASSERT_EQ(f.dialog()->scan->new_files, batch + 5);
    const auto before = testing_support::manifest(f.photos);

    // The run's thread wakes the UI after sending each step: here every wake-up waits until
    // the test lets it go, so the cancel lands between the first batch and the second.
    auto release = std::make_shared<std::atomic<bool>>(false);
    f.app.app_tasks().tasks.wake = [release] {
        // The time limit keeps a failed assertion from hanging the test: if release is never set,
        // the waiting thread still goes on after a minute. The flag is shared by ownership, so it
        // also outlives the test body.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!release->load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const Folder confirmed = *f.dialog();
    f.app.state().dialog.reset();
    ASSERT_TRUE(sync::confirm(f.app, confirmed));
    // One photo was there before, so the first batch brings the count to 1 + batch. It cannot pass
    // that value here, because the run's thread is held in the wake-up.
    const bool first_batch = f.frames_until([&] { return f.photo_count() == 1 + batch; });
    ASSERT_TRUE(first_batch);
    // Cancelling needs the entry's id, which is found through its label in the list.
    std::optional<std::uint64_t> entry;
    for (const auto& row : f.app.session().activity.list())
        if (row.label == "Synchronizing folder") entry = row.id;
    ASSERT_TRUE(entry);
    ASSERT_TRUE(f.app.session().activity.cancel(*entry)) << "from the activity list";
    f.frame();
    // Let go last. Releasing before the cancel would let the thread send the second batch, and the
    // count below would depend on timing.
    release->store(true);
    ASSERT_TRUE(f.ran());

    EXPECT_EQ(f.toast(), fmt::format("shoot: Stopped \u00b7 Imported {}", batch));
    EXPECT_FALSE(f.has_activity("Synchronizing folder"));
    std::set<std::string> imported;
    // Matches imported photos by path against the files written above, so the photo that was there
    // before is left out; photos whose source is not a file are skipped.
    for (const auto& [id, photo] : f.app.session().library.catalog.photos())
        if (const auto* file = photo->source.as_file(); file && fresh.contains(file->path)) imported.insert(file->path);
    EXPECT_EQ(imported.size(), batch) << "the first batch, and nothing of the second";
    EXPECT_EQ(f.photo_count(), 1 + batch);
    EXPECT_EQ(testing_support::manifest(f.photos), before);
}

// A reading that ran ahead of the commits hands the frame one step at a time: a frame that
// applied every waiting step held the window for all of them (each writes the journal).
TEST(SyncDialog, AFrameAppliesOneWaitingStepAndTheRestFollowInTheNextFrames) {
    SyncLibrary f;
    f.add_in_place(f.jpegs("shoot", 1));
    const std::size_t batch = engine::import::batch_size();
    // Exactly three full batches, so the run sends three steps and then ends, which gives the four
    // wake-ups waited for below.
    for (std::size_t i = 0; i < 3 * batch; ++i)
        testing_support::write_jpeg(f.photos / "shoot" / fmt::format("NEW_{:03}.jpg", i), fmt::format("new {}", i));
    ASSERT_FALSE(sync::open(f.app, (f.photos / "shoot").string(), "shoot", false));
    ASSERT_TRUE(f.scanned());
    ASSERT_TRUE(f.dialog() && f.dialog()->scan);

    // The run's thread wakes the UI after each step it sends and once when it ends.
    auto wakes = std::make_shared<std::atomic<int>>(0);
    f.app.app_tasks().tasks.wake = [wakes] { ++*wakes; };
    const Folder confirmed = *f.dialog();
    f.app.state().dialog.reset();
    ASSERT_TRUE(sync::confirm(f.app, confirmed));
    // Waits without stepping frames, so all three steps pile up unapplied. Stepping frames here
    // would apply them as they came and there would be nothing left to test.
    ASSERT_TRUE(zorva_test::wait_until([&] { return wakes->load() >= 4; })) << "three batches sent and the end";
    // A frame that emptied the queue would show 1 + 3 * batch here instead of 1 + batch.
    f.frame();
    EXPECT_EQ(f.photo_count(), 1 + batch) << "one batch in the first frame";
    ASSERT_TRUE(f.ran());
    EXPECT_EQ(f.photo_count(), 1 + 3 * batch);
    EXPECT_EQ(f.toast(), fmt::format("shoot: Imported {}", 3 * batch));
}

TEST(SyncDialog, AChangeAfterTheScanReopensTheDialogWithTheChoicesKept) {
    SyncLibrary f;
    f.add_in_place(f.jpegs("shoot", 2));
    for (int i = 0; i < 3; ++i) testing_support::write_jpeg(f.photos / "shoot" / fmt::format("NEW_{}.jpg", i), fmt::format("new {}", i));
    const std::string folder = (f.photos / "shoot").string();
    ASSERT_FALSE(sync::open(f.app, folder, "shoot", false));
    ASSERT_TRUE(f.scanned());
    ASSERT_TRUE(f.dialog() && f.dialog()->scan);
    // Two choices are set by hand and relinking is left as it was, so the checks below can tell
    // kept choices from a dialog filled with defaults.
    f.dialog()->import_new = false;
    f.dialog()->remove_missing = true;
    const auto first = f.app.session().library.catalog.photos().begin()->first;
    // Rating a photo changes the library and no file in the folder, yet it is enough to make the
    // scan stale.
    ASSERT_TRUE(f.app.run("photo.rate", {{"ids", {first.value}}, {"rating", 4}}));

    // The dialog stays open this time. Confirm works from a copy, so its argument stays valid when
    // it puts a new dialog in the state.
    const Folder confirmed = *f.dialog();
    const auto refused = sync::confirm(f.app, confirmed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), folder + " changed since it was scanned: scan again");
    ASSERT_NE(f.dialog(), nullptr);
    EXPECT_FALSE(f.dialog()->scan) << "a fresh scan runs";
    EXPECT_TRUE(sync::scanning(f.app));
    EXPECT_FALSE(f.dialog()->import_new);
    EXPECT_TRUE(f.dialog()->remove_missing);
    EXPECT_TRUE(f.dialog()->relink_moved);
    ASSERT_TRUE(f.scanned());
    // No file changed, so the second scan finds the same three new files.
    EXPECT_EQ(f.dialog()->scan->new_files, 3u);
}

}  // namespace
}  // namespace zorva::ui
