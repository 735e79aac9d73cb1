// Imports run from the UI on a library in a temporary folder with the engine's own import:
// the options the confirmed dialog gives, batches committed frame by frame and folded into
// one undo step, a cancel after the first batch, a replaced or quit move import that leaves
// no placed file and every original as it was, and the selection an import leaves alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "fixtures/import_library.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/library/opening.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::ImportLibrary;

// The fixtures hand out paths while the import calls take strings. The order is kept, and the
// tests rely on it to know which files are in the first batch.
std::vector<std::string> texts(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.string());
    return out;
}

// Holds the probing of files from `from_name` on (or below it) until it is opened or the app
// closes.
struct ProbeGate {
    // Guards `open` and `entered`, which the probing thread and the test thread both use.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false, entered = false;

    // Wraps whatever prober is in place, so two gates can be installed one over the other. The
    // wrapper keeps a pointer to this gate, so the gate has to outlive each probe that goes
    // through it.
    void install(ZorvaApp& app, std::string from_name, bool below = false) {
        auto real = app.session().media.prober;
        // Lets a closing app free a held probe without release(). Nothing here signals `changed`
        // when this flag turns, which is why the wait below wakes every 5 ms to look at it.
        auto closing = app.bridge().closing();
        app.session().media.prober = std::make_shared<engine::files::Prober>(engine::files::Prober{
            [this, real, closing, from_name, below](const std::string& path) {
                // Names are compared as text, which matches their number as long as they have the
                // same number of digits. With "IMG_1016.jpg", IMG_1016 and later names are held
                // and IMG_1015 passes. With `below` the test is turned round: IMG_1015 is held and
                // IMG_1016 passes.
                if ((fs::path(path).filename().string() >= from_name) != below) {
                    std::unique_lock hold(lock);
                    entered = true;
                    changed.notify_all();
                    while (!open && !closing->load()) changed.wait_for(hold, std::chrono::milliseconds(5));
                }
                // Runs after the lock's block has ended, so the real probing is not done while
                // holding the lock.
                return real->call(path);
            }});
    }
    void release() {
        // The flag is set under the lock, so it can't change between a waiting probe's check of it
        // and its going to sleep. Once open, the gate stays open for later probes.
        const std::lock_guard hold(lock);
        open = true;
        changed.notify_all();
    }
    bool wait_entered() {
        std::unique_lock hold(lock);
        // Returns at once if a probe got here before the call, and returns false after 60 seconds,
        // so a stuck import fails the test instead of hanging it.
        return changed.wait_for(hold, std::chrono::seconds(60), [&] { return entered; });
    }
};

import::ImportTask task_of(ImportLibrary& f, const std::vector<fs::path>& files, json options) {
    auto task = import::ImportTask::create(texts(files), std::move(options), import::undo_depth(f.app), false);
    // With 16 files to a batch, 40 files make batches of 16, 16 and 8. Names start at IMG_1000, so
    // IMG_1016 is the first file of the second batch, which is where the gates are set.
    task.batch_files = 16;
    return task;
}

TEST(ImportStart, TheDialogsChoicesBecomeTheOptions) {
    struct Case {
        const char* name;
        bool transfer, move;
        bool dng;
        std::string rename, destination;
        json want;
    };
    const json keywords = json::array({"a", "b"});
    // An add leaves out the destination, organise, rename and DNG values even though the dialog
    // holds them. A copy sends them trimmed, so " {seq:3} " becomes "{seq:3}", and a rename brings
    // "renameStart" with it. A blank rename and an empty destination are left out, and a move
    // sends no "dng" although the box is ticked.
    const std::vector<Case> cases{
        {"add_sends_no_transfer_options", false, false, true, "{seq}", "/d",
         {{"mode", "add"}, {"keywords", keywords}, {"onDeleted", "restore"}}},
        {"copy_with_dng_and_rename", true, false, true, " {seq:3} ", " /dest ",
         {{"mode", "copy"}, {"keywords", keywords}, {"onDeleted", "restore"}, {"destination", "/dest"}, {"organize", "month"},
          {"rename", "{seq:3}"}, {"renameStart", 1}, {"dng", true}}},
        {"move_never_dng_blank_rename", true, true, true, "  ", "",
         {{"mode", "move"}, {"keywords", keywords}, {"onDeleted", "restore"}, {"organize", "month"}}},
    };
    for (const auto& c : cases) {
        ImportLibrary f;
        auto d = import::ImportDialog::create({});
        engine::import::ImportCandidate one;
        one.path = "/in/a.jpg";
        d = import::ImportDialog::create({one});
        d.keywords = "a, b";
        d.transfer = c.transfer;
        d.move_files = c.move;
        d.dng = c.dng;
        d.rename = c.rename;
        d.destination = c.destination;
        d.organize = "month";
        // No frame is run after this, so the task is examined as start() left it.
        const auto started = import::start(f.app, d);
        ASSERT_TRUE(started) << c.name << ": " << started.error();
        EXPECT_EQ(*started, (json{{"importing", 1}})) << c.name;
        ASSERT_TRUE(f.app.app_tasks().imports.task) << c.name;
        EXPECT_EQ(static_cast<const json&>(f.app.app_tasks().imports.task->options), c.want) << c.name;
        EXPECT_EQ(f.app.app_tasks().imports.task->paths, std::vector<std::string>{"/in/a.jpg"});
    }
}

TEST(ImportStart, RefusalsAndTheAlbumMadeFirst) {
    ImportLibrary f;
    engine::import::ImportCandidate one;
    one.path = "/in/a.jpg";
    auto d = import::ImportDialog::create({one});
    d.check_none();
    // With no ticks the import is refused, which is the first of three refusals here: nothing
    // selected, a blank folder template, and a scan still going on.
    EXPECT_EQ(import::start(f.app, d).error(), "no photos selected");

    d.check_all();
    d.album_name = "  Trip ";
    d.transfer = true;
    d.organize = "custom";
    // A blank template under "custom" makes organize_param() fail. The transfer switch is on
    // because an add sends no organise value.
    d.folder_template = " ";
    const auto refused = import::start(f.app, d);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
    EXPECT_FALSE(f.app.app_tasks().imports.task);
    const auto& albums = f.app.session().library.catalog.albums();
    ASSERT_EQ(albums.size(), 1u) << "the album is made before the template is looked at";
    EXPECT_EQ(albums.begin()->second.name, "Trip");

    d.folder_template = "Trips";
    const auto album = albums.begin()->first.value;
    // The id is given while the album name is still filled in, and the options have to carry this
    // id.
    d.album = album;
    ASSERT_TRUE(import::start(f.app, d));
    EXPECT_EQ(static_cast<const json&>(f.app.app_tasks().imports.task->options).at("album"), album);
    EXPECT_EQ(static_cast<const json&>(f.app.app_tasks().imports.task->options).at("organize"), "Trips/");

    // Comes last because start() is refused from here on, as long as the scan is going.
    ASSERT_TRUE(import::scan(f.app, {"/in"}, false, false));
    EXPECT_EQ(import::start(f.app, d).error(), "still scanning the source; import when the photos are listed");
}

TEST(ImportRun, FortyFilesInThreeBatchesFoldIntoOneUndoStep) {
    ImportLibrary f;
    const auto files = f.jpegs("card", 40);
    // Taken before the task exists, so steps() below counts just the undo steps this import adds.
    const auto mark = import::undo_depth(f.app);
    import::replace_task(f.app, task_of(f, files, json{{"mode", "copy"}, {"destination", (f.temp / "dest").string()}}));
    const auto steps = [&] { return import::undo_depth(f.app) - mark; };
    std::uint64_t total_seen = 0;
    ASSERT_TRUE(f.frames_until([&] {
        // The largest total is noted on the way, because the task and its numbers are gone once
        // the import has finished.
        if (f.app.app_tasks().imports.task) total_seen = std::max(total_seen, f.app.app_tasks().imports.task->total);
        // Stops in the frame where the third step appears. The batches can be seen as separate
        // steps at this point only, before the finish folds them; a missing task ends the wait
        // early and fails the check below.
        return steps() == 3 || !f.app.app_tasks().imports.task;
    }));
    ASSERT_TRUE(f.app.app_tasks().imports.task) << "the task finishes a frame after its last batch";
    std::vector<std::string> labels;
    // The last three entries are read oldest first. Stepping back by three is possible because the
    // wait above ended with the task still there, and so with three steps.
    for (auto it = f.app.session().library.stacks.undo.end() - 3; it != f.app.session().library.stacks.undo.end(); ++it)
        labels.push_back(it->label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Add 16 Photos", "Add 16 Photos", "Add 8 Photos"}));
    const auto rows = f.app.session().activity.list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "Importing");
    EXPECT_EQ(rows[0].total, 40u);
    EXPECT_EQ(f.app.app_tasks().imports.task->status(), (json{{"done", 40}, {"total", 40}, {"imported", 40}, {"cancelled", false}}));

    ASSERT_TRUE(f.import_done());
    EXPECT_EQ(total_seen, 40u);
    // The three steps of 16, 16 and 8 have become one whose label carries the sum.
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(f.app.session().library.stacks.undo.back().label, "Add 40 Photos");
    EXPECT_EQ(f.toast(), "Imported 40 photos");
    EXPECT_NEAR(f.toast_seconds(), 1.4, 1e-9);
    EXPECT_EQ(f.photo_count(), 40u);
    EXPECT_TRUE(f.app.session().activity.list().empty());
    ASSERT_EQ(f.app.session().library.view.selection.size(), 1u) << "the first new photo is selected";
}

// Copies the destination refuses (a file stands where its folder goes): the report names the
// files, says why in words and what to do, and stays to be read.
TEST(ImportRun, FilesThatFailAreNamedWithWhyOnScreen) {
    ImportLibrary f;
    const auto files = f.jpegs("card", 2);
    // A plain file stands at the destination path, so no folder can be made there and both copies
    // fail for the same reason. The toast gives that reason beside each name and the advice once,
    // at the end.
    zorva_test::write_text(f.temp / "blocked", "a file where the folder goes");
    import::replace_task(f.app, task_of(f, files, json{{"mode", "copy"}, {"destination", (f.temp / "blocked").string()}}));
    ASSERT_TRUE(f.import_done());
    EXPECT_EQ(f.photo_count(), 0u);
    EXPECT_EQ(f.toast(), "Imported 0 photos \u00b7 2 files weren't imported: “IMG_1000.jpg” (a part of its path isn't a "
                         "folder), “IMG_1001.jpg” (a part of its path isn't a folder). Check that it wasn't moved, renamed "
                         "or deleted, and that its disk is connected.");
    EXPECT_NEAR(f.toast_seconds(), 8.0, 1e-9);
}

TEST(ImportRun, ACancelAfterTheFirstBatchKeepsIt) {
    ImportLibrary f;
    const auto files = f.jpegs("card", 40);
    ProbeGate gate;
    // The worker is held at the seventeenth file, so the second batch can't be sent until the gate
    // is released.
    gate.install(f.app, "IMG_1016.jpg");
    import::replace_task(f.app, task_of(f, files, json{{"mode", "copy"}, {"destination", (f.temp / "dest").string()}}));
    ASSERT_TRUE(f.frames_until([&] { return f.app.app_tasks().imports.task && f.app.app_tasks().imports.task->imported == 16; }));
    const auto rows = f.app.session().activity.list();
    ASSERT_EQ(rows.size(), 1u);
    // The cancel has to come before the release. The other way round, the worker could send the
    // second batch first and the count of 16 would no longer be certain.
    ASSERT_TRUE(f.app.session().activity.cancel(rows[0].id));
    gate.release();
    ASSERT_TRUE(f.import_done());
    EXPECT_EQ(f.toast(), "Import cancelled \u00b7 16 photos added");
    EXPECT_EQ(f.photo_count(), 16u);
}

// Batches that arrive after a switch name the library left: none lands in the new one, and
// the copies they placed are taken back.
TEST(ImportRun, BatchesThatArriveAfterALibrarySwitchAreDropped) {
    ImportLibrary f;
    const auto files = f.jpegs("card", 40);
    ProbeGate gate;
    gate.install(f.app, "IMG_1016.jpg");
    const fs::path dest = f.temp / "dest";
    import::replace_task(f.app, task_of(f, files, json{{"mode", "copy"}, {"destination", dest.string()}}));
    ASSERT_TRUE(f.frames_until([&] { return f.app.app_tasks().imports.task && f.app.app_tasks().imports.task->imported == 16; }));
    // The flag is fetched while the task exists; the shared pointer keeps it readable after the
    // task has gone.
    const auto ended = f.app.app_tasks().imports.task->worker_ended();
    // Records the 16 copies of the committed batch. The same record has to be found at the end,
    // which shows both that later copies were taken back and that these were not.
    const auto placed = testing_support::manifest(dest);
    ASSERT_EQ(placed.size(), 16u);
    // The switch is made while the worker is held in its second batch, so what it sends afterwards
    // belongs to a library that is no longer open.
    ASSERT_TRUE(engine::LibraryFiles{f.app.session()}.switch_library(f.temp / "Other"));
    ASSERT_EQ(f.photo_count(), 0u);
    gate.release();
    ASSERT_TRUE(f.import_done());
    // The end of the task in the UI doesn't mean that the worker has stopped, and it may still be
    // taking copies back. The destination is therefore read only after the worker's own flag is
    // set, with a limit of 60 seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended->load() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_TRUE(ended->load());
    EXPECT_EQ(f.photo_count(), 0u) << "nothing of the import lands in the library opened since";
    EXPECT_EQ(testing_support::manifest(dest), placed) << "only the copies the first library took stay";
    EXPECT_TRUE(f.app.session().activity.list().empty());
}

// A move import whose first batch was sent and not committed when its task goes.
struct MoveUnderway {
    ImportLibrary f;
    std::vector<fs::path> files = f.jpegs("card", 40);
    // Members are built in the order they are declared, so this record is taken after the 40 files
    // are written and before the import can touch them.
    std::map<std::string, std::string> before = testing_support::manifest(f.photos);
    ProbeGate first_batch, gate;
    std::shared_ptr<const std::atomic<bool>> ended;

    MoveUnderway() {
        gate.install(f.app, "IMG_1016.jpg");
        // Laid over the first gate: this one holds names below IMG_1016 and the other holds the
        // rest. The worker thus can't send anything before its flag has been fetched.
        first_batch.install(f.app, "IMG_1016.jpg", true);
        import::replace_task(f.app, task_of(f, files, json{{"mode", "move"}, {"destination", (f.temp / "dest").string()}}));
        f.frame();  // starts the worker; nothing can have come yet
        // EXPECT is used because an ASSERT returns from the function it stands in, which a
        // constructor doesn't allow.
        EXPECT_TRUE(f.app.app_tasks().imports.task);
        ended = f.app.app_tasks().imports.task->worker_ended();
        // Lets the first 16 files through to the second gate. No frame is run from here on, so the
        // batch they make is sent but not committed.
        first_batch.release();
        EXPECT_TRUE(gate.wait_entered()) << "the first batch is sent and the worker is at the second";
    }
    void expect_nothing_left() {
        // Looked at first, because the folders and the photo count are final only when the worker
        // has ended.
        EXPECT_TRUE(ended && ended->load());
        EXPECT_EQ(testing_support::manifest(f.temp / "dest"), (std::map<std::string, std::string>{}));
        EXPECT_EQ(testing_support::manifest(f.photos), before) << "every original as it was";
        EXPECT_EQ(f.photo_count(), 0u);
    }
};

TEST(ImportRun, AReplacedMoveImportTakesBackItsWaitingBatches) {
    MoveUnderway m;
    import::replace_task(m.f.app, import::ImportTask::create({}, json{{"mode", "add"}}, 0, false));
    // Released after the task was replaced, so the worker goes on into an import that has already
    // been given up.
    m.gate.release();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!m.ended->load() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    m.expect_nothing_left();
}

TEST(ImportRun, QuittingDuringAMoveImportLeavesNothingPlaced) {
    MoveUnderway m;
    // The gate is not released here. The held probe goes on because the app's closing flag ends
    // its wait, and shutdown() is expected to finish within the time given.
    EXPECT_TRUE(m.f.app.shutdown(std::chrono::seconds(60)));
    EXPECT_FALSE(m.f.app.app_tasks().imports.task);
    m.expect_nothing_left();
}

TEST(ImportRun, AnAutoImportAndATouchedViewKeepTheSelection) {
    ImportLibrary f;
    const auto first = f.jpegs("one", 1);
    // An ordinary import first, to have a selection that the automatic one could disturb.
    ASSERT_TRUE(import::start_paths(f.app, texts(first)));
    ASSERT_TRUE(f.import_done());
    const auto mine = f.app.session().library.view.selection;
    ASSERT_EQ(mine.size(), 1u);

    auto automatic = task_of(f, f.jpegs("auto", 20), json{{"mode", "add"}});
    automatic.is_auto = true;
    import::replace_task(f.app, std::move(automatic));
    ASSERT_TRUE(f.frames_until([&] {
        // Checked inside the wait, so a selection that moves for a frame and comes back is caught
        // as well as one that is wrong at the end.
        EXPECT_EQ(f.app.session().library.view.selection, mine) << "after every batch";
        return !f.app.app_tasks().imports.task;
    }));
    EXPECT_EQ(f.photo_count(), 21u);
    EXPECT_EQ(f.toast(), "Auto Import: added 20 photos");

    auto later = task_of(f, f.jpegs("later", 20), json{{"mode", "add"}});
    // A batch size above the 20 files makes a single batch. The count then reaches 20 in one go, a
    // frame before the task finishes, which leaves room for the change of selection below.
    later.batch_files = 40;
    import::replace_task(f.app, std::move(later));
    ASSERT_TRUE(f.frames_until([&] { return f.app.app_tasks().imports.task && f.app.app_tasks().imports.task->imported == 20; }));
    f.app.session().library.view.selection.clear();  // the user clears the selection meanwhile
    ASSERT_TRUE(f.import_done());
    EXPECT_TRUE(f.app.session().library.view.selection.empty()) << "the import does not move a touched selection";
}

// Counts the versions flagged as automatic. The id must name a photo in the catalog, as the result
// of the lookup is dereferenced directly.
std::size_t automatic_versions(const ZorvaApp& app, catalog::model::PhotoId id) {
    const auto& versions = app.session().library.catalog.find_photo(id)->versions;
    return static_cast<std::size_t>(std::count_if(versions.begin(), versions.end(), [](const auto& v) { return v.automatic; }));
}

// An automatic import's batches put the user's selection back within their own command: the
// edited photo the user stays on gets no automatic version, and Undo takes the import back
// with the view still on that photo.
TEST(ImportRun, AnAutoImportLeavesTheEditedPhotoTheUserIsOnAlone) {
    ImportLibrary f;
    ASSERT_TRUE(import::start_paths(f.app, texts(f.jpegs("one", 1))));
    ASSERT_TRUE(f.import_done());
    const auto mine = f.app.session().library.view.active;
    ASSERT_TRUE(mine);
    // The photo has to carry an edit, since the test is about an edited photo getting an automatic
    // version when the user leaves it.
    ASSERT_TRUE(f.app.session().execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));
    // Counted after the edit and before the import, so a version added by either of the two
    // batches, 16 and 4 files, would show as a difference.
    const std::size_t versions = automatic_versions(f.app, *mine);

    // Into an album: each batch's command selects its new photos there.
    auto automatic = task_of(f, f.jpegs("auto", 20), json{{"mode", "add"}, {"albumName", "Card"}});
    automatic.is_auto = true;
    import::replace_task(f.app, std::move(automatic));
    ASSERT_TRUE(f.import_done());
    EXPECT_EQ(f.photo_count(), 21u);
    EXPECT_EQ(f.app.session().library.view.active, mine);
    EXPECT_EQ(automatic_versions(f.app, *mine), versions) << "the user never left the photo";
    // The selection moves to the new photos and back inside the command; this shows that the move
    // was not recorded as leaving the user's photo.
    EXPECT_NE(f.app.session().library.last_photo_left, mine);

    // One undo takes back all 20 photos, so the count goes from 21 to 1.
    ASSERT_TRUE(f.app.run_typed("edit.undo", json::object()));
    EXPECT_EQ(f.photo_count(), 1u);
    EXPECT_EQ(f.app.session().library.view.active, mine);
    EXPECT_EQ(automatic_versions(f.app, *mine), versions);
}

// An automatic import into an album moves the selection to each batch's photos and back within
// the batch's command: a slider drag the user holds meanwhile goes on, and a photo the user
// picks between two batches stays picked.
TEST(ImportRun, AnAutoImportLeavesAnOpenDragAndAPickMadeMeanwhile) {
    ImportLibrary f;
    ASSERT_TRUE(import::start_paths(f.app, texts(f.jpegs("two", 2))));
    ASSERT_TRUE(f.import_done());
    auto& session = f.app.session();
    const auto mine = session.library.view.active;
    ASSERT_TRUE(mine);
    const auto other = std::find_if(session.library.catalog.photos().begin(), session.library.catalog.photos().end(),
                                    [&](const auto& p) { return p.first != *mine; });
    ASSERT_NE(other, session.library.catalog.photos().end());
    // The id is copied out before the import adds photos, so nothing later depends on the
    // iterator.
    const catalog::model::PhotoId picked = other->first;
    // No call ends this interaction, so the drag is still open when the first batch is committed.
    ASSERT_TRUE(session.execute("develop.beginInteraction", json{{"label", "Exposure"}}));
    ASSERT_TRUE(session.execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));

    ProbeGate gate;
    // Given without an extension, this still holds "IMG_1016.jpg", since a longer name with the
    // same beginning compares as greater.
    gate.install(f.app, "IMG_1016");
    auto automatic = task_of(f, f.jpegs("auto", 40), json{{"mode", "add"}, {"albumName", "Card"}});
    automatic.is_auto = true;
    import::replace_task(f.app, std::move(automatic));
    ASSERT_TRUE(f.frames_until([&] { return f.app.app_tasks().imports.task && f.app.app_tasks().imports.task->imported == 16; }));
    ASSERT_TRUE(session.library.interaction) << "the drag goes on";
    // An open drag is not enough: it must still belong to the photo the user was on, and not to
    // one the batch selected for a moment.
    EXPECT_EQ(session.library.interaction->photo, *mine);
    EXPECT_EQ(session.library.view.active, mine);

    // The pick falls between two batches for certain, because the worker is held until the gate is
    // released on the next line.
    ASSERT_TRUE(f.app.run_typed("library.select", json{{"ids", json::array({picked.value})}}));
    gate.release();
    ASSERT_TRUE(f.import_done());
    EXPECT_EQ(f.photo_count(), 42u);
    // The two batches that follow have to put back the new pick and not the photo that was active
    // when the import began.
    EXPECT_EQ(session.library.view.selection, std::vector{picked});
    EXPECT_EQ(session.library.view.active, picked);
}

}  // namespace
}  // namespace zorva::ui
