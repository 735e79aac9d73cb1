// Applying a synchronisation's steps to the library: the counts, the failures, the undo steps
// folded into one "Synchronize Folder" step, and what happens when another library is opened
// or the user undoes something while the steps arrive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync_samples.h"
#include "zorva/engine/files/sync.h"
#include "zorva/engine/files/sync_job.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/library/opening.h"

using zorva::engine::UndoSteps;

namespace sync_commit {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zs = zorva::engine::sync;
using nlohmann::json;

// Oldest step first, since new steps go to the back of the stack.
std::vector<std::string> labels(const zorva::engine::Session& s) {
    std::vector<std::string> out;
    for (const auto& step : s.library.stacks.undo) out.push_back(step.label);
    return out;
}

// Six photos imported; then twenty new files, two photos renamed and two gone.
struct Changed {
    sync_samples::Desk desk;
    zorva::catalog::Catalog before;

    Changed() {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
            desk.put(name, std::string("bytes of ") + name);
        desk.import_all();
        // Drops the import's own step, so the labels the tests expect are those made after this
        // point.
        desk.s.library.stacks.undo.clear();
        // Taken before the files change. Changes on disk don't reach the catalog until a
        // synchronisation, so this is the state an undo has to restore.
        before = desk.s.library.catalog;
        // Each file has its own content, and there are enough of them to fill more than one import
        // batch.
        for (int i = 0; i < 20; ++i) desk.put("new/n" + std::to_string(i) + ".jpg", "new " + std::to_string(i));
        fs::create_directories(desk.at("moved"));
        // One photo moves to another folder, the other gets a new name in the same one; both must
        // count as relinked.
        fs::rename(desk.at("a.jpg"), desk.at("moved/a-renamed.jpg"));
        fs::rename(desk.at("b.jpg"), desk.at("b-renamed.jpg"));
        fs::remove(desk.at("c.jpg"));
        fs::remove(desk.at("d.jpg"));
    }
    // On failure the expectation records the error and an empty set of changes is returned, so the
    // caller goes on with nothing to do.
    zs::FolderChanges scan() {
        auto changes = zs::scan(desk.s, desk.folder(), false);
        EXPECT_TRUE(changes) << (changes ? "" : changes.error().message());
        return changes ? std::move(*changes) : zs::FolderChanges{};
    }
    // Uses up the work and collects its steps in order without applying them, so that a test can
    // let something happen between two steps.
    std::vector<zs::SyncStep> steps(zs::SyncWork work) {
        std::vector<zs::SyncStep> out;
        zs::SyncProgress progress;
        std::move(work).run(progress, [&](zs::SyncStep step) {
            out.push_back(std::move(step));
            return true;
        });
        return out;
    }
};

TEST(SyncCommit, CountsAndOneFoldedStep) {
    struct Row {
        const char* name;
        zs::SyncOptions options;
        std::uint64_t imported, relinked, removed;
        std::vector<std::string> undo;
    };
    // The four flags stand for import, relink, remove and read metadata, in that order. The last
    // row turns on reading too, but this tree has no sidecars, so its counts are just the other
    // three.
    const std::vector<Row> rows{
        {"all_off", {false, false, false, false}, 0, 0, 0, {}},
        {"relink_only", {false, true, false, false}, 0, 2, 0, {"Synchronize Folder"}},
        {"import_and_remove", {true, false, true, false}, 20, 0, 2, {"Synchronize Folder"}},
        {"everything", {true, true, true, true}, 20, 2, 2, {"Synchronize Folder"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Changed c;
        const std::uint64_t commits = c.desk.s.library.stacks.commit_count;
        auto report = zs::synchronize(c.desk.s, c.scan(), row.options);
        ASSERT_TRUE(report) << report.error().message();
        EXPECT_TRUE(report->failed.empty()) << zorva::json::dump_text(report->to_json());
        EXPECT_EQ(report->imported, row.imported);
        EXPECT_EQ(report->relinked, row.relinked);
        EXPECT_EQ(report->removed, row.removed);
        EXPECT_EQ(labels(c.desk.s), row.undo);
        // With no work there must be no commit at all, not merely no visible undo step.
        if (row.undo.empty()) {
            EXPECT_EQ(c.desk.s.library.stacks.commit_count, commits);
            continue;
        }
        // In the last row this one undo takes back 20 imports, 2 relinks and 2 removals.
        EXPECT_EQ(UndoSteps{c.desk.s}.undo().value_or("?"), "Synchronize Folder");
        // Without an import the catalog must come back exactly, next id included; after one, the
        // next id is left out of the comparison.
        if (row.imported == 0)
            EXPECT_TRUE(c.desk.s.library.catalog == c.before);
        else
            EXPECT_EQ(sync_samples::catalog_but_next_id(c.desk.s.library.catalog),
                      sync_samples::catalog_but_next_id(c.before));
    }
}

TEST(SyncCommit, DeletedAndLocalPhotosAreNotRemoved) {
    Changed c;
    auto changes = c.scan();
    ASSERT_EQ(changes.missing.size(), 2u);
    const auto deleted = changes.missing[0].id;
    const auto local = changes.missing[1].id;
    // Both changes come after the scan has listed the photos as missing, so the removal has to
    // look at the catalog as it is when it works. apply_system leaves no undo step, which the
    // empty stack at the end relies on.
    ASSERT_TRUE(c.desk.s.apply_system(zorva::catalog::ops::SetDeleted{deleted, true}));
    ASSERT_TRUE(c.desk.s.apply_system(zorva::catalog::ops::SetLocal{local, true}));
    auto report = zs::synchronize(c.desk.s, std::move(changes), {false, false, true, false});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->removed, 0u);
    EXPECT_TRUE(c.desk.s.library.stacks.undo.empty());
}

TEST(SyncCommit, AVanishedSidecarFailsAloneAndTheOthersAreRead) {
    sync_samples::Desk desk;
    for (const char* name : {"a.jpg", "b.jpg"}) desk.put(name, name);
    desk.import_all();
    // The sidecars appear after the import, so the scan lists both photos as having metadata to
    // read.
    for (const char* name : {"a.xmp", "b.xmp"}) {
        zorva_test::write_text(desk.at(name), sync_samples::packet("<xmp:Rating>5</xmp:Rating>"));
        sync_samples::touch_at(desk.at(name), "2026-10-01 00:00:00");
    }
    auto changes = zs::scan(desk.s, desk.folder(), false);
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->metadata.size(), 2u);
    // Gone between scan and work: the scan's list still names a.jpg.
    fs::remove(desk.at("a.xmp"));
    auto report = zs::synchronize(desk.s, std::move(*changes), {false, false, false, true});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->metadata, 1u);
    // A failure is a pair of path and reason, and the path is the photo's, not the sidecar's.
    EXPECT_EQ(report->to_json()["failed"], json::array({json::array({desk.at("a.jpg"), "no XMP sidecar"})}));
    EXPECT_EQ(desk.s.library.catalog.find_photo(desk.must_id("b.jpg"))->rating, 5);
    // The import's step is still there because this test doesn't clear the stack. One failed photo
    // doesn't keep the other's change from becoming a step.
    EXPECT_EQ(labels(desk.s), (std::vector<std::string>{"Add 2 Photos", "Synchronize Folder"}));
}

TEST(SyncCommit, AnotherLibraryOpenedMidwayDropsTheRestOnce) {
    Changed c;
    auto job = zs::SyncJob::start(c.desk.s, c.scan(), {true, true, true, false});
    ASSERT_TRUE(job);
    auto steps = c.steps(std::move(job->work));
    // Four or more means that at least three steps are left to drop after the first is applied,
    // which gives the single failure entry below its meaning.
    ASSERT_GE(steps.size(), 4u);  // import batches, relink, remove
    job->commit.apply(c.desk.s, std::move(steps[0]));
    zorva_test::TempDir other;
    // Opened in the same session, so the remaining steps arrive at a library they weren't made
    // for.
    ASSERT_TRUE(zorva::engine::LibraryFiles{c.desk.s}.open_library(other / "Other Library", false));
    for (std::size_t i = 1; i < steps.size(); ++i) job->commit.apply(c.desk.s, std::move(steps[i]));
    const auto report = std::move(job->commit).finish(c.desk.s);
    // One entry with an empty path, however many steps were dropped.
    EXPECT_EQ(report.to_json()["failed"],
              json::array({json::array({"", "another library was opened: the rest of the synchronize was dropped"})}));
    // The first step was a full import batch and had reached the first library, so it still
    // counts.
    EXPECT_EQ(report.imported, zorva::engine::import::batch_size());
    EXPECT_EQ(report.relinked + report.removed, 0u);
    // This is the new library's stack: no folded step may be put there.
    EXPECT_TRUE(c.desk.s.library.stacks.undo.empty());
}

TEST(SyncCommit, AnUndoMidwayLeavesEveryStepItsOwnLabel) {
    Changed c;
    // A step from before the job, which the folding must leave alone.
    ASSERT_TRUE(c.desk.s.commit("Set Rating", zorva::catalog::ops::SetRating{c.desk.must_id("e.jpg"), 3}));
    auto job = zs::SyncJob::start(c.desk.s, c.scan(), {false, true, true, false});
    ASSERT_TRUE(job);
    auto steps = c.steps(std::move(job->work));
    // Importing is off, so there is one step for the relinks and one for the removals.
    ASSERT_EQ(steps.size(), 2u);
    job->commit.apply(c.desk.s, std::move(steps[0]));
    // Until the job finishes, a step carries its own label; folding comes at the end.
    ASSERT_EQ(UndoSteps{c.desk.s}.undo().value_or("?"), "Relink Moved Photos");
    job->commit.apply(c.desk.s, std::move(steps[1]));
    const auto report = std::move(job->commit).finish(c.desk.s);
    // The report counts what was applied, even though the user has since undone the relink.
    EXPECT_EQ(report.relinked, 2u);
    EXPECT_EQ(report.removed, 2u);
    // With one of its steps undone the job no longer folds, and the removal keeps its own label.
    EXPECT_EQ(labels(c.desk.s), (std::vector<std::string>{"Set Rating", "Remove Missing Photos"}));
}

TEST(SyncCommit, AnOfflineScanDoesNotStart) {
    sync_samples::Desk desk;
    // Filled in by hand: the flag alone has to stop the start, before any work exists.
    zs::FolderChanges changes;
    changes.path = "/nowhere";
    changes.offline = true;
    const auto job = zs::SyncJob::start(desk.s, std::move(changes), {});
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error().message(), "/nowhere is not there (moved, renamed, or on a disk that isn't connected)");
}

}  // namespace
}  // namespace sync_commit
