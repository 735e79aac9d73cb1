// Scans of import sources on a library in a temporary folder with the engine's own scan: the
// dialog they open or refresh, a second scan refused, a cancel from the activity list, a scan
// thread that ends without a result; browsing a folder; paths from start-up on and off a card;
// newly connected cards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <nlohmann/json.hpp>

#include "fixtures/import_library.h"
#include "../../src/tasks/import_channel.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/import/devices.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::ImportLibrary;
using Ticks = std::vector<bool>;

// Imports the files in place and waits for it.
void add_in_place(ImportLibrary& f, const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> paths;
    for (const auto& p : files) paths.push_back(p.string());
    // A failed ASSERT returns only from this helper, as it would from any void function; the
    // calling test goes on, so callers check the photo count or the active photo themselves where
    // it matters.
    ASSERT_TRUE(import::start_paths(f.app, paths));
    ASSERT_TRUE(f.import_done());
}

// Walks the whole catalog and compares the stored path with the given one as plain text, so the
// path must be spelled as it was imported. Photos whose source is not a file are passed over, and
// no match gives nullopt.
std::optional<catalog::model::PhotoId> photo_at(ImportLibrary& f, const std::filesystem::path& path) {
    for (const auto& [id, photo] : f.app.session().library.catalog.photos())
        if (const auto* file = photo->source.as_file(); file && file->path == path.string()) return id;
    return std::nullopt;
}

// The three files stand for three states: the first is in the catalog, the second was imported and
// then deleted, the third was never imported. By index that gives the ticks false, true, true and
// the deleted marks false, true, false.
TEST(ImportScan, OpensTheDialogWithTicksAndRecentlyDeletedMarks) {
    ImportLibrary f;
    const auto files = f.jpegs("card", 3);
    add_in_place(f, {files[0], files[1]});
    ASSERT_EQ(f.photo_count(), 2u);
    const auto deleted = photo_at(f, files[1]);
    ASSERT_TRUE(deleted);
    ASSERT_TRUE(f.app.session().execute("photo.delete", json{{"ids", {deleted->value}}}));

    const auto started = import::scan(f.app, {(f.photos / "card").string()}, false, false);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(*started, (json{{"scanning", true}}));
    // No frame has run since the first scan started, so its task is still held here even if its
    // thread has already finished. The refusal is about that task, not about the path asked for.
    const auto second = import::scan(f.app, {"/elsewhere"}, false, false);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "a scan is already running");
    EXPECT_EQ(f.app.app_tasks().imports.scan->paths, std::vector<std::string>{(f.photos / "card").string()}) << "the first is untouched";
    // The dialog is looked at only after the scan has been waited for, because the scan's result
    // is what opens it.
    ASSERT_TRUE(f.scan_done());

    auto* d = f.dialog();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->candidates().size(), 3u);
    EXPECT_EQ(d->paths, std::vector<std::string>{(f.photos / "card").string()});
    EXPECT_FALSE(d->transfer) << "not a card: added in place";
    EXPECT_EQ(d->trashed(), (Ticks{false, true, false}));
    EXPECT_EQ(d->checked(), (Ticks{false, true, true})) << "the deleted photo's file is restored by default";
    EXPECT_FALSE(f.app.session().probe_cache.empty()) << "the scan's probes are the session's cache";
}

// "file.addPhotos" with paths ends where the dialog's own scan does: the Import dialog with
// the scanned photos, a link out of a chosen folder among them as a file that can't be taken,
// with its reason; nothing found is said on screen.
TEST(ImportScan, AddingPhotosByCommandEndsInTheDialogOrOnScreen) {
    ImportLibrary f;
    const auto files = f.jpegs("card", 2);
    f.jpegs("elsewhere", 1);
    // The link lies inside the scanned folder but leads to its sibling, so the photo behind it is
    // not offered. Two photos and the link itself make the three candidates below.
    std::filesystem::create_directory_symlink(f.photos / "elsewhere", f.photos / "card" / "link-out");
    const auto started =
        f.app.run_typed("file.addPhotos", json{{"paths", {(f.photos / "card").string()}}, {"album", 3}});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(*started, (json{{"scanning", true}}));
    ASSERT_TRUE(f.scan_done());
    auto* d = f.dialog();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->candidates().size(), 3u);
    // Comparing by index also fixes the order, the two photos first and then the link, which the
    // ticks checked further down rely on.
    EXPECT_EQ(d->candidates()[0].path, files[0].string());
    EXPECT_EQ(d->candidates()[1].path, files[1].string());
    EXPECT_EQ(d->candidates()[2].path, (f.photos / "card" / "link-out").string());
    ASSERT_TRUE(d->candidates()[2].error);
    // Only this part of the reason is compared, so the rest of its wording may change without
    // breaking the test.
    EXPECT_NE(d->candidates()[2].error->find("outside " + (f.photos / "card").string()), std::string::npos);
    EXPECT_EQ(d->checked(), (Ticks{true, true, false}));

    // The dialog of the first scan has to go, or the check that an empty folder opens none would
    // find the old one.
    f.app.state().dialog.reset();
    std::filesystem::create_directories(f.photos / "empty");
    ASSERT_TRUE(f.app.run_typed("file.addPhotos", json{{"paths", {(f.photos / "empty").string()}}}));
    ASSERT_TRUE(f.scan_done());
    EXPECT_FALSE(f.dialog());
    EXPECT_EQ(f.toast(), "No photos found");
}

TEST(ImportScan, RescansKeepReplaceOrSwitchSubfoldersAndKeepTheChoices) {
    ImportLibrary f;
    f.jpegs("one", 2);
    f.jpegs("two", 1);
    // This folder lies inside "one", so a scan of "one" with subfolders finds 2 + 2 = 4 photos and
    // one without them finds 2.
    f.jpegs("one/deeper", 2);
    const std::string one = (f.photos / "one").string(), two = (f.photos / "two").string();
    ASSERT_TRUE(import::scan(f.app, {one}, false, false));
    ASSERT_TRUE(f.scan_done());
    ASSERT_TRUE(f.dialog());
    EXPECT_EQ(f.dialog()->candidates().size(), 4u);
    // The two choices fare differently: the keywords must outlive each rescan, while the anchor
    // must be gone after the first one and stay gone, as it is set only here.
    f.dialog()->keywords = "trip";
    f.dialog()->anchor = 1;

    // The steps run on one dialog, each starting from the sources the step before it left, so
    // their order matters.
    struct Step {
        const char* name;
        bool keep;
        std::vector<std::string> paths;
        bool top_only;
        std::vector<std::string> want_paths;
        std::size_t want_candidates;
    };
    // From {one}, keeping the sources and adding {two, one} gives {one, two}: a source already
    // there is not listed twice, and 4 + 1 photos make 5. Replacing them by "two" leaves 1 photo,
    // and "one" without its subfolders gives 2.
    const std::vector<Step> steps{
        {"add_keeps_the_sources", true, {two, one}, false, {one, two}, 5},
        {"choose_replaces_them", false, {two}, false, {two}, 1},
        {"top_only_leaves_subfolders_out", false, {one}, true, {one}, 2},
    };
    for (const auto& step : steps) {
        // The subfolder choice is not an argument of rescan_open but is taken from the open
        // dialog, so it must be set before the call.
        f.dialog()->top_only = step.top_only;
        import::rescan_open(f.app, step.keep, step.paths);
        ASSERT_TRUE(f.app.app_tasks().imports.scan) << step.name;
        // This mark tells a scan that refreshes the open dialog from one that opens a new dialog.
        EXPECT_TRUE(f.app.app_tasks().imports.scan->into_dialog);
        ASSERT_TRUE(f.scan_done());
        auto* d = f.dialog();
        ASSERT_TRUE(d) << step.name;
        EXPECT_EQ(d->paths, step.want_paths) << step.name;
        EXPECT_EQ(d->candidates().size(), step.want_candidates) << step.name;
        // None of these photos has been imported, so every candidate of the new list starts
        // ticked, however many there are.
        EXPECT_EQ(d->checked(), Ticks(step.want_candidates, true)) << step.name;
        EXPECT_EQ(d->keywords, "trip") << step.name;
        EXPECT_FALSE(d->anchor) << step.name;
    }

    // An empty folder is a result too when the dialog is open: its list is emptied and the message
    // shown, whereas a first scan that finds nothing opens no dialog.
    std::filesystem::create_directories(f.photos / "empty");
    import::rescan_open(f.app, false, {(f.photos / "empty").string()});
    ASSERT_TRUE(f.scan_done());
    ASSERT_TRUE(f.dialog()) << "an empty rescan leaves the dialog open";
    EXPECT_TRUE(f.dialog()->candidates().empty());
    EXPECT_EQ(f.toast(), "No photos found");
    EXPECT_NEAR(f.toast_seconds(), 1.4, 1e-9);

    // A rescan needs the dialog to put its result in, so the call returns without starting a task.
    f.app.state().dialog = std::nullopt;
    import::rescan_open(f.app, true, {one});
    EXPECT_FALSE(f.app.app_tasks().imports.scan) << "without the dialog nothing is scanned";
}

TEST(ImportScan, ACancelledScanLeavesNoTraceAndALostThreadSaysSo) {
    ImportLibrary f;
    f.jpegs("card", 2);
    ASSERT_TRUE(import::scan(f.app, {(f.photos / "card").string()}, false, false));
    const auto rows = f.app.session().activity.list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "scan");
    EXPECT_EQ(rows[0].label, "Scanning folder");
    // The cancel goes through the row's id, as from the activity list, and not to the scan task
    // itself. The task is still wound up afterwards, which is why the test waits before it checks
    // for no dialog, no message and no row.
    ASSERT_TRUE(f.app.session().activity.cancel(rows[0].id));
    ASSERT_TRUE(f.scan_done());
    EXPECT_FALSE(f.app.state().dialog);
    EXPECT_EQ(f.toast(), "");
    EXPECT_TRUE(f.app.session().activity.list().empty());

    // A scan whose thread ended without sending anything.
    import::ScanTask lost;
    // No thread is started for this task. Closing the sending end with nothing sent leaves the
    // state a thread leaves when it ends early: the channel is closed and holds no result.
    lost.shared = std::make_shared<import::ScanShared>();
    lost.shared->output.close_sender();
    f.app.app_tasks().imports.scan = std::move(lost);
    // One frame is enough to notice the closed channel, drop the task and show the message. The
    // slot must be freed, as a task left in it would have later scans refused.
    f.frame();
    EXPECT_FALSE(f.app.app_tasks().imports.scan);
    EXPECT_EQ(f.toast(), "Scan failed");
    EXPECT_NEAR(f.toast_seconds(), 1.4, 1e-9);
}

TEST(ImportScan, TopLevelFilesAndSourceSummaries) {
    zorva_test::TempDir t;
    // The files hold a single letter, so they are picked by name and not by content. The
    // upper-case extension counts, the hidden file and the text file do not, and the result is
    // sorted although "b.jpg" was written first.
    for (const char* name : {"b.jpg", "a.CR3", ".hidden.jpg", "notes.txt"}) std::ofstream(t / name) << "x";
    // A folder whose name ends like a photo's must not be taken for one.
    std::filesystem::create_directories(t / "sub.jpg");
    EXPECT_EQ(import::top_level_files(t.path().string()),
              (std::vector<std::string>{(t / "a.CR3").string(), (t / "b.jpg").string()}));
    // A missing folder gives an empty list rather than an error, and a path that is itself a photo
    // gives a list of just that path.
    EXPECT_TRUE(import::top_level_files((t / "missing").string()).empty());
    EXPECT_EQ(import::top_level_files((t / "b.jpg").string()), std::vector<std::string>{(t / "b.jpg").string()});

    using S = import::SourceSummary;
    const std::string folder = t.path().string(), file = (t / "b.jpg").string();
    // No sources at all count as Several with zero files and zero folders. The flag passed in
    // comes back in Folder and Several, while File has no place for it.
    EXPECT_EQ(import::inspect_sources({}, true), (S{S::Several{0, 0, true}}));
    EXPECT_EQ(import::inspect_sources({folder}, false), (S{S::Folder{t.path().filename().string(), false}}));
    EXPECT_EQ(import::inspect_sources({file}, true), (S{S::File{"b.jpg"}}));
    // Files and folders are counted apart: two files and one folder give 2 and 1.
    EXPECT_EQ(import::inspect_sources({file, (t / "a.CR3").string(), folder}, true), (S{S::Several{2, 1, true}}));
}

TEST(ImportBrowse, RestartsOnlyForAnotherFolderOrFlagAndForgetsGoneLocalPhotos) {
    ImportLibrary f;
    const auto files = f.jpegs("walk", 3);
    f.jpegs("walk/sub", 1);
    const std::string folder = (f.photos / "walk").string();

    // Leaving the subfolders flag out is answered with false here, which is why the later call
    // with an explicit false counts as the same request.
    const auto first = import::browse(f.app, folder, std::nullopt);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, (json{{"path", folder}, {"subfolders", false}, {"scanning", true}}));
    ASSERT_TRUE(f.app.app_tasks().imports.scan && f.app.app_tasks().imports.scan->browse);
    // The view changes to the folder within the call itself, before any photo has been read.
    EXPECT_EQ(f.app.session().library.view.source.kind, engine::view::LibrarySource::Kind::Folder);
    // This shared pointer keeps the first scan's state alive after it is replaced, so its cancel
    // flag can still be read, and a new scan cannot turn up at the same address and pass for the
    // old one.
    const auto running = f.app.app_tasks().imports.scan->shared;
    ASSERT_TRUE(import::browse(f.app, folder, false));
    EXPECT_EQ(f.app.app_tasks().imports.scan->shared, running) << "the same folder is already being read";
    ASSERT_TRUE(import::browse(f.app, folder, true));
    EXPECT_NE(f.app.app_tasks().imports.scan->shared, running) << "another subfolders flag starts again";
    EXPECT_TRUE(running->progress.cancel->load()) << "the replaced scan was cancelled";

    // Browsing scans first and then imports what it found, so both slots must be empty before the
    // photos are counted: 3 in the folder and 1 in "sub".
    ASSERT_TRUE(f.frames_until([&] { return !f.app.app_tasks().imports.scan && !f.app.app_tasks().imports.task; }));
    EXPECT_FALSE(f.app.state().dialog) << "browsing opens no dialog";
    ASSERT_EQ(f.photo_count(), 4u);
    for (const auto& [id, photo] : f.app.session().library.catalog.photos()) EXPECT_TRUE(photo->local);

    // A file whose photo is not the one shown: that one is kept while it is in view.
    const auto& view = f.app.session().library.view;
    // The id is tested first, since a file without a photo gives nullopt and must not be
    // dereferenced. Both the active photo and the selected ones are ruled out, as either would be
    // kept.
    const auto gone = std::find_if(files.begin(), files.end(), [&](const auto& file) {
        const auto id = photo_at(f, file);
        return id && id != view.active && std::find(view.selection.begin(), view.selection.end(), *id) == view.selection.end();
    });
    ASSERT_NE(gone, files.end());
    std::filesystem::remove(*gone);
    // An undo step holds its photos: the import's is gone, as once the library is reopened.
    f.app.session().library.stacks.undo.clear();
    // The same folder and flag start a new scan this time, because none is running any more; the
    // missing file is noticed only by reading the folder again.
    ASSERT_TRUE(import::browse(f.app, folder, true));
    ASSERT_TRUE(f.frames_until([&] { return !f.app.app_tasks().imports.scan && !f.app.app_tasks().imports.task; }));
    EXPECT_EQ(f.photo_count(), 3u) << "the Local photo of the removed file is forgotten";
    EXPECT_FALSE(photo_at(f, *gone));

    struct Refusal {
        std::string path;
        std::string text;
    };
    // An empty path fails when it is made absolute, before the folder is looked at; the path of an
    // existing file gets as far as the folder check and is named in the message.
    for (const auto& r : {Refusal{"", "cannot make an empty path absolute"},
                          Refusal{(f.photos / "walk/sub/IMG_1000.jpg").string(), (f.photos / "walk/sub/IMG_1000.jpg").string() + ": not a folder"}}) {
        const auto refused = import::browse(f.app, r.path, std::nullopt);
        ASSERT_FALSE(refused) << r.path;
        EXPECT_EQ(refused.error().message, r.text);
    }
    // This scan is meant for the dialog, not for browsing. Browse replaces a scan of its own, but
    // refuses while one like this runs.
    ASSERT_TRUE(import::scan(f.app, {folder}, false, false));
    const auto busy = import::browse(f.app, folder, std::nullopt);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().message, "an import is running");
}

// Browsing shows another folder as a view command does: the edited photo the view leaves gets
// its automatic version and is the photo last left.
TEST(ImportBrowse, TheEditedPhotoTheViewLeavesGetsItsVersion) {
    ImportLibrary f;
    add_in_place(f, f.jpegs("mine", 1));
    // This is a copy, as browsing changes the view's active photo and the test needs to know which
    // one it was.
    const auto mine = f.app.session().library.view.active;
    ASSERT_TRUE(mine);
    ASSERT_TRUE(f.app.session().execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));
    // The photo is looked up anew on each call, so the count is taken from the catalog as it
    // stands then. Comparing before and after makes any earlier automatic version irrelevant.
    const auto automatic = [&] {
        const auto& versions = f.app.session().library.catalog.find_photo(*mine)->versions;
        return std::count_if(versions.begin(), versions.end(), [](const auto& v) { return v.automatic; });
    };
    const auto before = automatic();

    f.jpegs("walk", 2);
    ASSERT_TRUE(import::browse(f.app, (f.photos / "walk").string(), std::nullopt));
    // No frame has run since the browse call, so the new version and the last photo left must
    // already be set by the call itself.
    EXPECT_NE(f.app.session().library.view.active, mine);
    EXPECT_EQ(automatic(), before + 1);
    EXPECT_EQ(f.app.session().library.last_photo_left, mine);
    ASSERT_TRUE(f.frames_until([&] { return !f.app.app_tasks().imports.scan && !f.app.app_tasks().imports.task; }));
}

// Browsing another folder leaves the photo the user is dragging a slider on as a selection
// command leaves it: the drag ends as one undo step of its own, then the photo gets its
// automatic version.
TEST(ImportBrowse, LeavesADraggedPhotoAsTheSelectionCommandDoes) {
    struct Case {
        const char* how;
        std::function<void(ImportLibrary&)> leave;
    };
    // Both ways of leaving the photo go through the same checks below, which is what holds
    // browsing to the behaviour of the selection command. The empty id list leaves the photo by
    // selecting nothing.
    const Case cases[] = {
        {"the selection command",
         [](ImportLibrary& f) { ASSERT_TRUE(f.app.run_typed("library.select", json{{"ids", json::array()}})); }},
        {"browsing",
         [](ImportLibrary& f) {
             f.jpegs("walk", 2);
             ASSERT_TRUE(import::browse(f.app, (f.photos / "walk").string(), std::nullopt));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ImportLibrary f;
        add_in_place(f, f.jpegs("mine", 1));
        auto& session = f.app.session();
        const auto mine = session.library.view.active;
        ASSERT_TRUE(mine);
        const auto automatic = [&] {
            const auto& versions = session.library.catalog.find_photo(*mine)->versions;
            return std::count_if(versions.begin(), versions.end(), [](const auto& v) { return v.automatic; });
        };
        const auto versions = automatic();
        // Counted after the import, whose own undo step is therefore not mistaken for the drag's.
        const auto steps = session.library.stacks.undo.size();
        // The interaction is begun but not ended by the test, so leaving the photo has to end it.
        // The change inside it becomes a single undo step that carries the label given here.
        ASSERT_TRUE(session.execute("develop.beginInteraction", json{{"label", "Exposure"}}));
        ASSERT_TRUE(session.execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));

        c.leave(f);
        EXPECT_NE(session.library.view.active, mine);
        EXPECT_FALSE(session.library.interaction) << "the drag is over";
        // The count is asserted first because the next line reads the last step, which needs a
        // list that is not empty.
        ASSERT_EQ(session.library.stacks.undo.size(), steps + 1);
        EXPECT_EQ(session.library.stacks.undo.back().label, "Exposure");
        EXPECT_EQ(automatic(), versions + 1);
        EXPECT_EQ(session.library.last_photo_left, mine);
        ASSERT_TRUE(f.frames_until([&] { return !f.app.app_tasks().imports.scan && !f.app.app_tasks().imports.task; }));
    }
}

// ZORVA_DEVICE_ROOTS for the test's time.
struct DeviceRoots {
    // The variable belongs to the whole process, so the destructor removes it and later tests do
    // not see this folder as a place for cards.
    explicit DeviceRoots(const std::filesystem::path& root) { ::setenv("ZORVA_DEVICE_ROOTS", root.c_str(), 1); }
    ~DeviceRoots() { ::unsetenv("ZORVA_DEVICE_ROOTS"); }
};

TEST(ImportStartPaths, ACardOpensTheDialogInCopyModeOtherPathsAreAddedAtOnce) {
    ImportLibrary f;
    // The object needs a name: an unnamed temporary would be destroyed at the end of this line and
    // take the variable with it before the paths are looked at.
    const DeviceRoots roots(f.temp / "volumes");
    const auto on_card = testing_support::write_jpeg(f.temp / "volumes/CARD/DCIM/100TEST/IMG_0001.jpg", "card");
    const auto elsewhere = f.jpegs("home", 2);

    const auto scanned = import::start_paths(f.app, {on_card.string()});
    ASSERT_TRUE(scanned) << scanned.error();
    EXPECT_EQ(*scanned, (json{{"scanning", true}}));
    ASSERT_TRUE(f.app.app_tasks().imports.scan && f.app.app_tasks().imports.scan->from_card);
    ASSERT_TRUE(f.scan_done());
    ASSERT_TRUE(f.dialog());
    EXPECT_TRUE(f.dialog()->transfer) << "a card opens in Copy mode";
    // Nothing enters the catalog from a card before the dialog is confirmed, unlike the two files
    // further down, which are added without one.
    EXPECT_EQ(f.photo_count(), 0u);

    f.app.state().dialog = std::nullopt;
    const auto added = import::start_paths(f.app, {elsewhere[0].string(), elsewhere[1].string()});
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(*added, (json{{"importing", 2}}));
    // This has to come before the wait, while the import of the two files still runs; the refusal
    // does not depend on the file asked for.
    const auto again = import::start_paths(f.app, {elsewhere[0].string()});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "an import is running");
    ASSERT_TRUE(f.import_done());
    EXPECT_EQ(f.photo_count(), 2u);
    EXPECT_FALSE(f.app.state().dialog);
    EXPECT_TRUE(photo_at(f, elsewhere[0])) << "added where it lies";
}

TEST(ImportCards, OnlyNewCardsAreImportedAndOnlyWhileIdle) {
    ImportLibrary f;
    std::vector<json> asked;
    // The handler records the parameters and answers in place of the real command, so the paths of
    // the two cards need not exist. Other command ids get nullopt.
    testing_support::answer_commands(f.app, [&](std::string_view id,
                               const json& params) -> std::optional<std::expected<json, CommandError>> {
        if (id != "file.addFromDevice") return std::nullopt;
        asked.push_back(params);
        return json{{"scanning", true}};
    });
    using engine::devices::Device;
    const Device a{"A", "/v/A/DCIM", "/v/A"}, b{"B", "/v/B/DCIM", "/v/B"};

    import::cards_seen(f.app, {a});
    EXPECT_TRUE(asked.empty()) << "cards present at first are only remembered";
    // The list of seen cards holds each device's last value, "/v/A", while the import command is
    // given the middle one, the DCIM folder.
    EXPECT_EQ(f.app.app_tasks().seen_cards, (std::vector<std::string>{"/v/A"}));

    // The new card must not be noted as seen while the dialog is open, or it would be lost: the
    // same list, passed again once the dialog is closed, has to trigger its import.
    f.app.state().dialog = state::Dialog(state::dialogs::Import{});
    import::cards_seen(f.app, {a, b});
    EXPECT_TRUE(asked.empty()) << "not while a dialog is open";
    f.app.state().dialog = std::nullopt;
    import::cards_seen(f.app, {a, b});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (json{{"path", "/v/B/DCIM"}}));
    import::cards_seen(f.app, {a, b});
    EXPECT_EQ(asked.size(), 1u) << "imported once";

    import::cards_seen(f.app, {a});
    import::cards_seen(f.app, {a, b});
    // A card missing from one list is dropped from those seen, so its return counts as new and the
    // number of requests goes from 1 to 2.
    ASSERT_EQ(asked.size(), 2u) << "taken out and put back, it is new";

    f.app.session().library.prefs.import_defaults.show_on_card = false;
    import::watch_cards(f.app);
    // Without a list the state is that of the very first call, where the cards present are
    // remembered and not imported.
    EXPECT_FALSE(f.app.app_tasks().seen_cards) << "the preference off drops the list";
}

}  // namespace
}  // namespace zorva::ui
