/*
 * Exercises the session's undo history from three sides: what a commit adds to the stacks, the
 * queue and the commit count, what undo, redo and merge do with those steps, and how files and
 * folders follow a step that moves photos. Most tests build a session with a few sample photos,
 * commit or plant steps on the stack, run UndoSteps and compare the stacks, queue and catalog
 * afterwards. The file tests swap the session's disk for an in-memory one whose renames can be
 * made to fail, so each stage of an undo can be stopped on its own. The last test repeats a
 * successful move on the real disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/engine/session.h"

using zorva::engine::UndoSteps;

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace rename = zorva::engine::rename;
namespace fs = std::filesystem;
namespace fsx = zorva::fsx;
using zorva::engine::EngineError;
using zorva::engine::FolderMove;
using zorva::engine::Session;
using zorva::engine::UndoEntry;

zo::Op rating(std::uint64_t id, std::uint8_t r) { return zo::SetRating{zm::PhotoId{id}, r}; }

// Adding the samples must leave the stacks, the queue and the commit count at zero, because the
// tests below compare them with exact numbers and in one case compare the whole queue.
Session with_photos(std::initializer_list<std::uint64_t> ids) {
    Session s;
    for (auto id : ids) samples::add(s, samples::photo(id));
    return s;
}

std::string no_such_photo(std::uint64_t id) {
    return zorva::catalog::CatalogError::no_such_photo(zm::PhotoId{id}).message();
}

// The journal's text for a change holding a number that is not finite.
std::string not_storable() {
    // Dereferencing gives a copy of the settings, so the infinity goes into this document alone
    // and not into the sample it came from.
    auto doc = *samples::photo(1).develop;
    doc.light.exposure = std::numeric_limits<double>::infinity();
    auto r = zorva::catalog::journal::Journal::check_storable(
        zo::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(doc), "Exposure", std::nullopt});
    // A gtest ASSERT needs a function that returns void, so this helper, which returns a string,
    // has to use EXPECT and carries on after a mismatch.
    EXPECT_NE(r.error().message().find("the change holds a number that isn't finite (NaN or infinity), so it can't be saved"),
              std::string::npos);
    return r.error().message();
}

// The lookup result is dereferenced unchecked, so the photo must be in the catalog.
std::uint8_t rating_of(const Session& s, std::uint64_t id) {
    return s.library.catalog.find_photo(zm::PhotoId{id})->rating;
}

TEST(Commit, OneStepQueuedAndCountedRedoEmptied) {
    auto s = with_photos({1});
    ASSERT_TRUE(s.commit("Rating", rating(1, 3)));
    ASSERT_TRUE(s.commit("Rating", rating(1, 4)));
    // Undo hands back the label of the step it took, which the tests use to tell which step moved.
    ASSERT_EQ(UndoSteps{s}.undo().value(), "Rating");
    ASSERT_EQ(s.library.stacks.redo.size(), 1u);
    const auto queued_before = s.library.queued.size();
    // A commit that changes nothing visible still empties the redo stack.
    ASSERT_TRUE(s.commit("Rating", rating(1, 3)));
    EXPECT_TRUE(s.library.stacks.redo.empty());
    // Two commits, one undo and one more commit leave 2 - 1 + 1 = 2 steps. The commit count is 3
    // because undoing does not lower it.
    EXPECT_EQ(s.library.stacks.undo.size(), 2u);
    EXPECT_EQ(s.library.stacks.commit_count, 3u);
    // The undo queued an operation of its own, so the queue is measured after it. The last commit
    // may then add exactly one entry, even though the photo's rating does not change from 3.
    EXPECT_EQ(s.library.queued.size(), queued_before + 1);
    EXPECT_EQ(s.library.queued.back(), rating(1, 3));
}

// The setup ends with an empty undo stack, one step on the redo stack and a count of 2. The redo
// step matters: a successful commit empties that stack, so a refused one that cleared it too early
// would show here.
TEST(Commit, RefusedChangesNeitherStackQueueNorCount) {
    auto s = with_photos({1});
    ASSERT_TRUE(s.commit("Rating", rating(1, 3)));
    ASSERT_TRUE(UndoSteps{s}.undo());
    ASSERT_TRUE(s.commit("Rating", rating(1, 2)));
    ASSERT_TRUE(UndoSteps{s}.undo());
    const auto undo = s.library.stacks.undo.size();
    const auto redo = s.library.stacks.redo.size();
    const auto queued = s.library.queued;
    const auto count = s.library.stacks.commit_count;

    auto not_finite = samples::photo(1).develop;
    // A separate copy takes the NaN, which leaves the catalog's own settings out of the setup and
    // lets the last check prove that they still read 0.
    auto doc = *not_finite;
    doc.light.exposure = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        zo::Op op;
        std::string message;
    };
    const Case cases[] = {
        {"UnknownPhoto", rating(9, 1), no_such_photo(9)},
        {"NotStorable", zo::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(doc), "Exposure", std::nullopt},
         not_storable()},
    };
    // The refusals run one after another on the same session, so a side effect of the first would
    // also show in the second. The catalog's own text must come through unchanged under the
    // engine's Catalog code.
    for (const auto& c : cases) {
        auto r = s.commit("Edit", c.op);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        EXPECT_EQ(r.error().code(), EngineError::Code::Catalog) << c.name;
        EXPECT_EQ(s.library.stacks.undo.size(), undo) << c.name;
        EXPECT_EQ(s.library.stacks.redo.size(), redo) << c.name;
        EXPECT_EQ(s.library.queued, queued) << c.name;
        EXPECT_EQ(s.library.stacks.commit_count, count) << c.name;
    }
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{1})->develop->light.exposure == 0.0);
}

// The undo stack holds at most 1000 steps. Commit 1001 pushes out "Step 0", so "Step 1" becomes
// the oldest, while the commit count goes on to 1001.
TEST(Commit, ThousandAndFirstDropsTheOldestKeepingItsSidecarMoves) {
    auto s = with_photos({1});
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(s.commit("Step " + std::to_string(i), rating(1, i % 6)));
    // The moves are planted by hand on the step about to be dropped, as a rating commit has none
    // of its own. They must end up in pending_sidecars, or the files they name would be forgotten
    // along with the step.
    s.library.stacks.undo.front().sidecars = {{"/p/1.xmp", "/q/1.xmp"}};
    ASSERT_EQ(s.library.stacks.undo.size(), 1000u);
    ASSERT_TRUE(s.commit("Step 1000", rating(1, 2)));
    EXPECT_EQ(s.library.stacks.undo.size(), 1000u);
    EXPECT_EQ(s.library.stacks.undo.front().label, "Step 1");
    EXPECT_EQ(s.library.stacks.undo.back().label, "Step 1000");
    EXPECT_EQ(s.pending_sidecars, (std::vector<rename::SidecarMove>{{"/p/1.xmp", "/q/1.xmp"}}));
    EXPECT_EQ(s.library.stacks.commit_count, 1001u);
    // Steps going back from the redo stack are not capped again.
    ASSERT_TRUE(UndoSteps{s}.undo());
    ASSERT_TRUE(UndoSteps{s}.redo());
    // The undo takes the stack from 1000 to 999 and the redo brings it back to 1000, with no
    // commit counted for either.
    EXPECT_EQ(s.library.stacks.undo.size(), 1000u);
    EXPECT_EQ(s.library.stacks.commit_count, 1001u);
}

// A new commit throws the redo steps away, but not the sidecar moves they still hold. B was undone
// first and lies at index 0, A at index 1, and the moves are handed over in that stack order.
TEST(Commit, DiscardedRedoStepsHandOverTheirSidecarMoves) {
    auto s = with_photos({1});
    ASSERT_TRUE(s.commit("A", rating(1, 1)));
    ASSERT_TRUE(s.commit("B", rating(1, 2)));
    ASSERT_TRUE(UndoSteps{s}.undo());
    ASSERT_TRUE(UndoSteps{s}.undo());
    s.library.stacks.redo[0].sidecars = {{"a", "b"}};
    s.library.stacks.redo[1].sidecars = {{"c", "d"}};
    ASSERT_TRUE(s.commit("C", rating(1, 3)));
    EXPECT_EQ(s.pending_sidecars, (std::vector<rename::SidecarMove>{{"a", "b"}, {"c", "d"}}));
}

// The folder change is stored in the direction undo will take: after a rename from /a to /b the
// step holds /b to /a. Photo 7 does not exist, so the second commit is refused and its folder
// change must not reach the stack.
TEST(Commit, WithFolderCarriesTheFolderChangeOnlyWhenItSucceeds) {
    auto s = with_photos({1});
    ASSERT_TRUE(s.commit_with_folder("Rename Folder", rating(1, 2), FolderMove{"/b", "/a"}));
    EXPECT_EQ(s.library.stacks.undo.back().folder, (FolderMove{"/b", "/a"}));
    ASSERT_FALSE(s.commit_with_folder("Rename Folder", rating(7, 2), FolderMove{"/c", "/b"}));
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
}

// A system change is applied and queued but is no step of the user's: it cannot be undone, keeps
// the redo stack as it was and does not count as a commit.
TEST(ApplySystem, QueuesWithoutAStepAndRefusesWhatCannotBeStored) {
    auto s = with_photos({1});
    ASSERT_TRUE(s.commit("A", rating(1, 1)));
    ASSERT_TRUE(UndoSteps{s}.undo());
    ASSERT_TRUE(s.apply_system(zo::SetAsShotWb{zm::PhotoId{1}, std::pair{5200.0, 3.0}}));
    EXPECT_EQ(s.library.queued.back(), (zo::Op(zo::SetAsShotWb{zm::PhotoId{1}, std::pair{5200.0, 3.0}})));
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_EQ(s.library.stacks.redo.size(), 1u);
    EXPECT_EQ(s.library.stacks.commit_count, 1u);

    // A finding that would not read back is never queued: the next opening replays the log.
    const auto queued = s.library.queued.size();
    // The operation count shows whether the catalog itself was touched. A refusal has to come
    // before the change is applied, or the catalog would hold something the queue lacks.
    const auto op_count = s.library.catalog.op_count();
    auto r = s.apply_system(zo::SetAsShotWb{zm::PhotoId{1}, std::pair{std::numeric_limits<double>::infinity(), 0.0}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), not_storable());
    EXPECT_EQ(s.library.queued.size(), queued);
    EXPECT_EQ(s.library.catalog.op_count(), op_count);
    // A change the catalog refuses, here for the missing photo 5, must stay out of the queue as
    // well.
    EXPECT_FALSE(s.apply_system(rating(5, 1)));
    EXPECT_EQ(s.library.queued.size(), queued);
}

// An undo is recorded as a further operation instead of taking the earlier one out of the queue.
// Rating 4, undone and redone, therefore queues 4, 0, 4, and replaying those in order ends at the
// same rating as the session.
TEST(UndoRedo, EmptyStacksAndTheJournalHoldingBothWays) {
    auto s = with_photos({1});
    EXPECT_EQ(UndoSteps{s}.undo().error().message(), "nothing to undo");
    EXPECT_EQ(UndoSteps{s}.redo().error().message(), "nothing to redo");
    ASSERT_TRUE(s.commit("Rating", rating(1, 4)));
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_EQ(rating_of(s, 1), 0);
    ASSERT_EQ(UndoSteps{s}.redo().value(), "Rating");
    EXPECT_EQ(rating_of(s, 1), 4);
    EXPECT_EQ(s.library.queued, (std::vector<zo::Op>{rating(1, 4), rating(1, 0), rating(1, 4)}));
}

// Merging turns the newest n steps into one. It reports no error when it may not do so, which is
// why the refusals are recognised by a stack that keeps its size and its top label.
TEST(MergeUndo, FoldsNewestFirstAndRefusesWhatItMayNot) {
    auto s = with_photos({1, 2});
    ASSERT_TRUE(s.commit("A", rating(1, 1)));
    ASSERT_TRUE(s.commit("B", rating(2, 2)));
    ASSERT_TRUE(s.commit("C", rating(1, 3)));
    const auto stacks_before = s.library.stacks.undo.size();

    struct Refusal {
        const char* name;
        std::size_t n;
        // Runs after the stacks are copied and plants whatever should block the merge on one step.
        void (*prepare)(Session&);
    };
    // With three steps on the stack, n = 2 reaches indexes 1 and 2 and n = 3 also reaches index 0.
    // Each planted obstacle lies inside that range, and the plain cases use counts below two or
    // above the stack's size.
    const Refusal refusals[] = {
        {"One", 1, [](Session&) {}},
        {"Zero", 0, [](Session&) {}},
        {"MoreThanTheStack", 4, [](Session&) {}},
        {"ReachesAFolderChange", 2, [](Session& x) { x.library.stacks.undo[1].folder = FolderMove{"/a", "/b"}; }},
        {"ReachesSidecarMoves", 3, [](Session& x) { x.library.stacks.undo[0].sidecars = {{"/a.xmp", "/b.xmp"}}; }},
        {"ReachesFollowOps", 2, [](Session& x) { x.library.stacks.undo[2].follow_ops = {rating(1, 0)}; }},
    };
    for (const auto& r : refusals) {
        auto copy = s.library.stacks;
        r.prepare(s);
        // Taken after the preparation, so the comparison is with the stack as merge received it.
        const auto prepared = s.library.stacks.undo;
        UndoSteps{s}.merge(r.n, "Merged");
        EXPECT_EQ(s.library.stacks.undo.size(), stacks_before) << r.name;
        EXPECT_EQ(s.library.stacks.undo.back().label, prepared.back().label) << r.name;
        // Without restoring the stacks, an obstacle planted for one case would still block the
        // merge in the following ones.
        s.library.stacks = copy;
    }

    // D is committed and undone only to leave a step on the redo stack, which the merge must keep.
    // It also brings the commit count to 4.
    ASSERT_TRUE(s.commit("D", rating(2, 4)));
    ASSERT_TRUE(UndoSteps{s}.undo());
    const auto queued = s.library.queued.size();
    UndoSteps{s}.merge(3, "Synchronize");
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo[0].label, "Synchronize");
    // The inverses run from the newest step to the oldest: C gives photo 1 its 1 back, B clears
    // photo 2, A clears photo 1. Photo 1 goes from 3 to 1 to 0; in the opposite order it would end
    // at 1.
    EXPECT_EQ(s.library.stacks.undo[0].inverse, zo::Op(zo::Batch{{rating(1, 1), rating(2, 0), rating(1, 0)}}));
    EXPECT_EQ(s.library.stacks.redo.size(), 1u);
    // Merging only regroups steps already taken, so it queues nothing and leaves the commit count
    // alone.
    EXPECT_EQ(s.library.queued.size(), queued);
    EXPECT_EQ(s.library.stacks.commit_count, 4u);
    ASSERT_EQ(UndoSteps{s}.undo().value(), "Synchronize");
    EXPECT_EQ(rating_of(s, 1), 0);
    EXPECT_EQ(rating_of(s, 2), 0);
}

// A step concerns a single photo only if every operation in it is of a recognised kind and names
// the same photo. Removing or deleting a photo gives no answer although the operation names one,
// and a single such entry spoils a whole batch.
TEST(SinglePhoto, WhichPhotoAStepConcerns) {
    using zorva::engine::single_photo;
    zo::Op nested = rating(3, 1);
    // Eight batches around the rating are still searched. The ninth, added below, goes past the
    // depth limit and gives no photo, even though the same rating lies inside.
    for (int i = 0; i < 8; ++i) nested = zo::Batch{{nested}};
    zo::Op too_deep = zo::Batch{{nested}};
    struct Case {
        const char* name;
        zo::Op op;
        std::optional<std::uint64_t> photo;
    };
    const Case cases[] = {
        {"Rating", rating(3, 1), 3},
        {"Label", zo::SetLabel{zm::PhotoId{4}, std::nullopt}, 4},
        {"HistoryCursor", zo::SetHistoryCursor{zm::PhotoId{5}, 2}, 5},
        {"BatchOfOnePhoto", zo::Batch{{rating(3, 1), zo::SetFlag{zm::PhotoId{3}, zm::Flag::Pick}}}, 3},
        {"BatchOverTwoPhotos", zo::Batch{{rating(3, 1), rating(4, 1)}}, std::nullopt},
        {"EmptyBatch", zo::Batch{}, std::nullopt},
        {"EightBatchesDeep", nested, 3},
        {"NineBatchesDeep", too_deep, std::nullopt},
        {"RemovePhoto", zo::RemovePhoto{zm::PhotoId{3}}, std::nullopt},
        {"BatchWithAnUnlistedOperation", zo::Batch{{rating(3, 1), zo::SetDeleted{zm::PhotoId{3}, true}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The second argument is the nesting depth to start from, zero for an outermost operation.
        auto got = single_photo(c.op, 0);
        EXPECT_EQ(got ? std::optional(got->value) : std::nullopt, c.photo) << c.name;
    }
}

// After an undo the view moves to the photo concerned, if the step concerns just one and the
// current list shows it. An unselected photo replaces the selection, while a selected one becomes
// active and the selection stays.
TEST(ShowUndone, BringsTheUndonePhotoIntoView) {
    struct Case {
        const char* name;
        zo::Op change;
        std::vector<std::uint64_t> selection;
        std::optional<std::uint64_t> active;
        std::vector<std::uint64_t> want_selection;
        std::optional<std::uint64_t> want_active;
    };
    const Case cases[] = {
        {"VisibleUnselectedBecomesTheSelection", rating(2, 5), {1, 3}, 1, {2}, 2},
        {"SelectedBecomesActiveSelectionKept", rating(3, 5), {1, 3}, 1, {1, 3}, 3},
        {"AlreadyActiveChangesNothing", rating(1, 5), {1, 3}, 1, {1, 3}, 1},
        {"OutsideTheListChangesNothing", rating(4, 5), {1}, 1, {1}, 1},
        {"BatchOverTwoPhotosBringsNothing", zo::Batch{{rating(2, 5), rating(3, 5)}}, {1}, 1, {1}, 1},
        {"EmptyBatchBringsNothing", zo::Batch{}, {1}, 1, {1}, 1},
    };
    for (const auto& c : cases) {
        auto s = with_photos({1, 2, 3, 4});
        // The list shows picks only. Photos 1 to 3 get the flag and photo 4 does not, which puts
        // it outside the list. The flags go straight to the catalog, so they add no undo steps.
        s.library.view.source = zorva::engine::view::LibrarySource::of(zorva::engine::view::LibrarySource::Kind::Picks);
        for (auto id : {1, 2, 3})
            ASSERT_TRUE(s.library.catalog.apply(zo::SetFlag{zm::PhotoId{std::uint64_t(id)}, zm::Flag::Pick}));
        ASSERT_TRUE(s.commit("Change", c.change)) << c.name;
        // The view is set after the commit, so that only the undo can account for a difference in
        // it.
        s.library.view.selection.clear();
        for (auto id : c.selection) s.library.view.selection.push_back(zm::PhotoId{id});
        s.library.view.active = zm::PhotoId{*c.active};
        // Any values would do here. They have to be cleared when another photo becomes active and
        // kept when the active photo stays the same.
        s.library.active_mask = 3;
        s.library.active_spot = 2;
        ASSERT_TRUE(UndoSteps{s}.undo()) << c.name;
        std::vector<std::uint64_t> selection;
        for (auto id : s.library.view.selection) selection.push_back(id.value);
        EXPECT_EQ(selection, c.want_selection) << c.name;
        EXPECT_EQ(s.library.view.active->value, *c.want_active) << c.name;
        const bool moved = c.want_active != c.active;
        EXPECT_EQ(s.library.active_mask, moved ? std::nullopt : std::optional<std::uint32_t>(3)) << c.name;
        EXPECT_EQ(s.library.active_spot.has_value(), !moved) << c.name;
    }
}

// A disk that keeps its files and folders in sets and fails renames on demand.
class FakeRenameDisk final : public rename::MoveFs {
public:
    // Paths are plain strings with no tree behind them: a file can exist without its folder being
    // listed, and renaming a folder does not rename the entries below it.
    std::set<std::string> files;
    std::set<std::string> folders;
    std::map<std::string, std::string> fail_from;  // a rename from this path fails with the text
    std::vector<rename::FileMove> renames;         // every rename asked for, in order

    bool exists(const fs::path& p) override { return files.contains(p.string()) || folders.contains(p.string()); }
    bool is_file(const fs::path& p) override { return files.contains(p.string()); }
    // Paths are compared as written, so two different spellings never count as one file.
    bool same_file(const fs::path& a, const fs::path& b) override { return a == b; }
    // The checks run in a fixed order: a planned failure first, then a taken target, then a
    // missing source. The messages expected by the tests depend on it, for example when both the
    // folder and its target exist.
    fsx::IoResult<void> rename_no_replace(const fs::path& from, const fs::path& to) override {
        // Recorded before any check, so refused attempts are in the list too.
        renames.emplace_back(from.string(), to.string());
        if (auto it = fail_from.find(from.string()); it != fail_from.end()) {
            // The text is copied out first because erasing the entry destroys the string it refers
            // to.
            const auto text = it->second;
            // Each planned failure is used up by the first attempt, which lets a retry of the same
            // rename succeed.
            fail_from.erase(it);
            return std::unexpected(fsx::IoError::make(fsx::IoKind::Other, text));
        }
        if (exists(to)) return std::unexpected(fsx::IoError::make(fsx::IoKind::AlreadyExists, to.string() + " already exists"));
        // The entry is put back into the set it came from, so a file stays a file and a folder a
        // folder.
        for (auto* set : {&files, &folders})
            if (set->erase(from.string())) {
                set->insert(to.string());
                return {};
            }
        return std::unexpected(fsx::IoError::make(fsx::IoKind::NotFound, from.string() + " is not there"));
    }
    // Refusing copies means that a move can succeed here only as a rename.
    fsx::IoResult<void> copy_no_replace(const fs::path&, const fs::path&) override {
        return std::unexpected(fsx::IoError::make(fsx::IoKind::Unsupported, "no copies here"));
    }
    fsx::IoResult<void> remove_file(const fs::path& p) override {
        if (!files.erase(p.string())) return std::unexpected(fsx::IoError::make(fsx::IoKind::NotFound, p.string()));
        return {};
    }
    std::optional<std::string> stem_sibling(const fs::path&) override { return std::nullopt; }
    bool stem_claimed(const fs::path&) override { return false; }
    bool same_content(const fs::path& a, const fs::path& b) override { return a == b; }
    bool listed(const fs::path& p) override { return exists(p); }
    fsx::IoResult<rename::PacketVersion> packet_version(const fs::path& p) override {
        return std::unexpected(fsx::IoError::make(fsx::IoKind::NotFound, p.string()));
    }
    bool is_dir(const fs::path& p) override { return folders.contains(p.string()); }
    // Gives the names of direct children only. An unknown folder yields an empty list, not an
    // error.
    fsx::IoResult<std::vector<std::string>> list(const fs::path& folder) override {
        std::vector<std::string> out;
        for (const auto* set : {&files, &folders})
            for (const auto& entry : *set)
                if (fs::path(entry).parent_path() == folder) out.push_back(fs::path(entry).filename().string());
        return out;
    }
    // Adds the folder and its parents but not the root: /a/b adds /a/b and /a. Folders already
    // present are no error, unlike in make_dir.
    fsx::IoResult<void> make_dirs(const fs::path& p) override {
        for (fs::path at = p; !at.empty() && at != at.root_path(); at = at.parent_path()) folders.insert(at.string());
        return {};
    }
    fsx::IoResult<void> make_dir(const fs::path& p) override {
        if (exists(p)) return std::unexpected(fsx::IoError::make(fsx::IoKind::AlreadyExists, p.string()));
        folders.insert(p.string());
        return {};
    }
    // Succeeds even when the folder is absent or still has entries below it.
    fsx::IoResult<void> remove_dir(const fs::path& p) override {
        folders.erase(p.string());
        return {};
    }
    // Folder renames share the file path's record and planned failures.
    fsx::IoResult<void> rename_dir(const fs::path& from, const fs::path& to) override {
        return rename_no_replace(from, to);
    }
    fsx::IoResult<void> rename_plain(const fs::path& from, const fs::path& to) override {
        return rename_no_replace(from, to);
    }

    // The renames of photo files (the .jpg ones) asked for, in order.
    std::vector<rename::FileMove> photo_renames() const {
        std::vector<rename::FileMove> out;
        for (const auto& move : renames)
            if (move.first.ends_with(".jpg")) out.push_back(move);
        return out;
    }
};

// The session owns the fake disk, and the raw pointer only borrows it for planting and checking.
// It stays valid as long as the session keeps this disk, and has to be taken before the owner is
// moved away.
struct FileCase {
    Session s = with_photos({1, 2});
    FakeRenameDisk* disk = nullptr;

    FileCase() {
        auto fake = std::make_unique<FakeRenameDisk>();
        disk = fake.get();
        disk->files = {"/p/1.jpg", "/p/2.jpg"};
        s.files = std::move(fake);
    }
    // An undo step that moves photo 1 to `to`, with `more` after it in the same batch.
    void push_move(std::string to, std::vector<zo::Op> more = {}) {
        zo::Batch batch;
        // The file move comes first, so an operation in `more` that the catalog refuses stands
        // behind a valid one.
        batch.ops.push_back(zo::SetFile{zm::PhotoId{1}, "1.jpg", zm::Source::file(std::move(to))});
        for (auto& op : more) batch.ops.push_back(std::move(op));
        // Planted directly on the stack instead of committed: the catalog and the files still
        // stand at the old path, and undoing is what moves them.
        s.library.stacks.undo.push_back(UndoEntry{zo::Op(std::move(batch)), "Move Photos"});
    }
    std::string path_of(std::uint64_t id) const {
        return s.library.catalog.find_photo(zm::PhotoId{id})->source.as_file()->path;
    }
};

// The catalog and the disk must name the same path after each direction. The redo needs no setup,
// since the undo left a step with the opposite move on the redo stack.
TEST(UndoWithFiles, MovesThePhotoFileThenTheCatalog) {
    FileCase f;
    f.push_move("/q/1.jpg");
    ASSERT_EQ(UndoSteps{f.s}.undo().value(), "Move Photos");
    EXPECT_EQ(f.path_of(1), "/q/1.jpg");
    EXPECT_EQ(f.disk->files, (std::set<std::string>{"/q/1.jpg", "/p/2.jpg"}));
    ASSERT_TRUE(UndoSteps{f.s}.redo());
    EXPECT_EQ(f.path_of(1), "/p/1.jpg");
    EXPECT_EQ(f.disk->files, (std::set<std::string>{"/p/1.jpg", "/p/2.jpg"}));
}

// Each case stops the undo at a different stage. Whichever it is, the step must remain the only
// one on the undo stack, nothing may reach the redo stack and the catalog must keep the old path.
TEST(UndoWithFiles, EveryFailureLeavesTheStepOnTopWithItsText) {
    struct Case {
        const char* name;
        void (*prepare)(FileCase&);
        std::string message;
    };
    const Case cases[] = {
        {"SidecarNoLongerMatches",
         [](FileCase& f) {
             f.s.library.stacks.undo.back().sidecars = {{"/p/1.xmp", "/q/1.xmp"}};  // and no /p/1.xmp
         },
         "can't move the files back: rename /p/1.xmp → /q/1.xmp: /p/1.xmp is not there"},
        {"PendingSidecarsCannotBeCompleted",
         [](FileCase& f) {
             f.s.pending_sidecars = {{"/o/3.xmp", "/r/3.xmp"}};
             // The sidecar is really there, so the error can come only from the planned failure
             // and not from a missing source.
             f.disk->files.insert("/o/3.xmp");
             f.disk->fail_from["/o/3.xmp"] = "disk full";
         },
         "can't move the files back: rename /o/3.xmp → /r/3.xmp: disk full"},
        {"StepSidecarsCannotBeCompleted",
         [](FileCase& f) {
             f.s.library.stacks.undo.back().sidecars = {{"/p/1.xmp", "/q/1.xmp"}};
             f.disk->files.insert("/p/1.xmp");
             f.disk->fail_from["/p/1.xmp"] = "read-only volume";
         },
         "can't move the files back: rename /p/1.xmp → /q/1.xmp: read-only volume"},
        {"FolderChangeFails",
         [](FileCase& f) {
             f.s.library.stacks.undo.back().folder = FolderMove{"/p", "/q"};
             // The target folder already exists, and a rename never replaces anything, so the
             // folder change fails without a planned failure.
             f.disk->folders = {"/p", "/q"};
         },
         "can't move the folder back: /q already exists"},
        {"PhotoFileMoveFails",
         [](FileCase& f) { f.disk->fail_from["/p/1.jpg"] = "busy"; },
         "can't move the files back: rename /p/1.jpg: busy"},
        {"CatalogRefusesAndTheFilesGoBack", [](FileCase&) {}, no_such_photo(9)},
        {"CatalogRefusesAndTheFilesStay",
         [](FileCase& f) { f.disk->fail_from["/q/1.jpg"] = "gone"; },
         no_such_photo(9) + "; the files could not all be moved back: rename /q/1.jpg: gone"},
    };
    for (const auto& c : cases) {
        FileCase f;
        // The case name decides whether the batch gets a rating for the missing photo 9. A renamed
        // or added case must keep this prefix if it needs the catalog to refuse.
        const bool refused = std::string(c.name).starts_with("CatalogRefuses");
        f.push_move("/q/1.jpg", refused ? std::vector<zo::Op>{rating(9, 1)} : std::vector<zo::Op>{});
        c.prepare(f);
        const auto label = f.s.library.stacks.undo.back().label;
        auto r = UndoSteps{f.s}.undo();
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        ASSERT_EQ(f.s.library.stacks.undo.size(), 1u) << c.name;
        EXPECT_EQ(f.s.library.stacks.undo.back().label, label) << c.name;
        EXPECT_TRUE(f.s.library.stacks.redo.empty()) << c.name;
        EXPECT_EQ(f.path_of(1), "/p/1.jpg") << c.name;
    }
}

// The files are moved before the catalog is asked, so a refusal has to be answered by moving them
// back. The rating for photo 9 provokes it after the folder was made and the photo moved.
TEST(UndoWithFiles, RefusedCatalogPutsTheMovedFilesBackAndTheFolderToo) {
    FileCase f;
    // The folder is made through the disk like the files are.
    const zorva_test::TempDir temp;
    const auto made = (temp / "q").string();
    f.push_move("/q/1.jpg", {rating(9, 1)});
    f.s.library.stacks.undo.back().folder = FolderMove{"", made};
    ASSERT_FALSE(UndoSteps{f.s}.undo());
    // Over and back, in that order: the end state alone would look the same if the file had never
    // moved.
    EXPECT_EQ(f.disk->photo_renames(), (std::vector<rename::FileMove>{{"/p/1.jpg", "/q/1.jpg"}, {"/q/1.jpg", "/p/1.jpg"}}));
    EXPECT_EQ(f.disk->files, (std::set<std::string>{"/p/1.jpg", "/p/2.jpg"}));
    EXPECT_FALSE(f.disk->folders.contains(made)) << "the folder made for the step is removed again";
    // The path lies in a real temporary folder, so this also shows that nothing was left on the
    // real disk while the session used the fake one.
    EXPECT_FALSE(fs::exists(made));
}

// When a file can be moved neither onward nor back, the catalog has to follow it, or the library
// would point at a path where nothing is. The step remembers how to reverse that correction.
TEST(UndoWithFiles, FilesThatStayMovedArePointedAtAndFollowedOnTheRetry) {
    FileCase f;
    zo::Batch two{{zo::SetFile{zm::PhotoId{1}, "1.jpg", zm::Source::file("/q/1.jpg")},
                   zo::SetFile{zm::PhotoId{2}, "2.jpg", zm::Source::file("/q/2.jpg")}}};
    f.s.library.stacks.undo.push_back(UndoEntry{zo::Op(two), "Move Photos"});
    // Photo 1's file goes over and can't come back; photo 2's never moves.
    f.disk->fail_from["/p/2.jpg"] = "busy";
    // This failure hits the way back: photo 1 reaches /q, photo 2 then fails, and returning photo
    // 1 to /p fails as well.
    f.disk->fail_from["/q/1.jpg"] = "busy";
    auto r = UndoSteps{f.s}.undo();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "can't move the files back: rename /p/2.jpg: busy; /q/1.jpg could not be moved back to /p/1.jpg: "
              "rename /q/1.jpg: busy. 1 file could not be moved back and kept the new name; the library now points "
              "there: /p/1.jpg \u2192 /q/1.jpg");
    EXPECT_EQ(f.disk->files, (std::set<std::string>{"/q/1.jpg", "/p/2.jpg"}));
    EXPECT_EQ(f.path_of(1), "/q/1.jpg");
    EXPECT_EQ(f.path_of(2), "/p/2.jpg");
    // The correction is queued like any other change and names only photo 1, the one whose file
    // stayed at the new path.
    EXPECT_EQ(f.s.library.queued.back(),
              (zo::Op(zo::Batch{{zo::SetFile{zm::PhotoId{1}, "1.jpg", zm::Source::file("/q/1.jpg")}}})));
    const auto& step = f.s.library.stacks.undo.back();
    ASSERT_EQ(step.follow_ops.size(), 1u);
    // Holds the opposite of the correction. At the retry the catalog already has photo 1 at
    // /q/1.jpg, so an inverse worked out then would no longer lead to /p/1.jpg. This operation
    // keeps the original path for the redo.
    EXPECT_EQ(step.follow_ops[0], (zo::Op(zo::SetFile{zm::PhotoId{1}, "1.jpg", zm::Source::file("/p/1.jpg")})));

    // The retry moves only what is left and folds the follow-up in.
    ASSERT_TRUE(UndoSteps{f.s}.undo());
    EXPECT_EQ(f.disk->photo_renames().back(), (rename::FileMove{"/p/2.jpg", "/q/2.jpg"}));
    EXPECT_EQ(f.path_of(1), "/q/1.jpg");
    EXPECT_EQ(f.path_of(2), "/q/2.jpg");
    // Photo 1 returns to /p only because the follow-up was folded into the redo step.
    ASSERT_TRUE(UndoSteps{f.s}.redo());
    EXPECT_EQ(f.path_of(1), "/p/1.jpg");
    EXPECT_EQ(f.path_of(2), "/p/2.jpg");
}

// The sidecars a failed batch moved are kept on the step and completed on the retry.
TEST(UndoWithFiles, SidecarsOfAFailedBatchAreCompletedOnTheRetry) {
    FileCase f;
    f.push_move("/q/1.jpg");
    f.s.library.stacks.undo.back().sidecars = {{"/p/1.xmp", "/q/1.xmp"}};
    f.disk->files.insert("/p/1.xmp");
    // Only the photo's rename fails. The sidecar is moved before it and stays at the new path.
    f.disk->fail_from["/p/1.jpg"] = "busy";
    ASSERT_FALSE(UndoSteps{f.s}.undo());
    EXPECT_EQ(f.disk->files, (std::set<std::string>{"/p/1.jpg", "/p/2.jpg", "/q/1.xmp"}))
        << "the sidecar went ahead of its photo";
    // The sidecar is no longer at its old path but already at its target, and the retry has to
    // accept that as done instead of reporting a missing file.
    ASSERT_TRUE(UndoSteps{f.s}.undo());
    EXPECT_EQ(f.disk->files, (std::set<std::string>{"/q/1.jpg", "/p/2.jpg", "/q/1.xmp"}));
    EXPECT_EQ(f.path_of(1), "/q/1.jpg");
}

// A step holds the folder move that taking it will make, so the direction is turned round each
// time it changes stacks: B to A on the undo stack becomes A to B on the redo stack.
TEST(UndoWithFiles, FolderChangeSwapsAtEachMoveBetweenTheStacks) {
    FileCase f;
    f.s.library.stacks.undo.push_back(UndoEntry{rating(1, 0), "Rename Folder", {}, {}, FolderMove{"/lib/B", "/lib/A"}});
    // The browsed folder lies below the renamed one. Its path must follow with the rest kept, from
    // /lib/B/day to /lib/A/day, or the view would stay on a folder that is gone.
    f.s.library.view.browse = zorva::engine::view::Browse{"/lib/B/day", true};
    f.disk->folders = {"/lib", "/lib/B"};
    ASSERT_TRUE(UndoSteps{f.s}.undo());
    EXPECT_EQ(f.disk->folders, (std::set<std::string>{"/lib", "/lib/A"}));
    EXPECT_EQ(f.s.library.stacks.redo.back().folder, (FolderMove{"/lib/A", "/lib/B"}));
    EXPECT_EQ(f.s.library.view.browse->path, "/lib/A/day");
    ASSERT_TRUE(UndoSteps{f.s}.redo());
    EXPECT_EQ(f.disk->folders, (std::set<std::string>{"/lib", "/lib/B"}));
    EXPECT_EQ(f.s.library.stacks.undo.back().folder, (FolderMove{"/lib/B", "/lib/A"}));
    EXPECT_EQ(f.s.library.view.browse->path, "/lib/B/day");
}

}  // namespace

namespace {

// Binary mode keeps the bytes as they are. A missing file reads as an empty string, so comparing
// with the expected content also proves that the file exists.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The same undo and redo on the real disk, in a folder the test made, through the session's
// own file calls: the sidecar a failed batch left behind and the photo file go over, and back.
TEST(UndoWithFiles, OnTheRealDiskTheFilesGoOverAndBack) {
    const zorva_test::TempDir temp;
    const auto p = temp / "p", q = temp / "q";
    fs::create_directories(p);
    fs::create_directories(q);
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the undo moves the file.
    std::ofstream(p / "1.jpg", std::ios::binary) << "the photo";
    std::ofstream(p / "1.xmp", std::ios::binary) << "<x:xmpmeta/>";
    Session s;
    auto photo = samples::photo(1);
    photo.source = zm::Source::file((p / "1.jpg").string());
    samples::add(s, photo);
    // The test would prove nothing about the real disk if a new session came with another
    // implementation.
    ASSERT_NE(dynamic_cast<rename::RealFs*>(s.files.get()), nullptr) << "the real disk, not a stand-in";

    zo::Batch batch{{zo::SetFile{zm::PhotoId{1}, "1.jpg", zm::Source::file((q / "1.jpg").string())}}};
    UndoEntry step{zo::Op(std::move(batch)), "Move Photos"};
    step.sidecars = {{(p / "1.xmp").string(), (q / "1.xmp").string()}};
    s.library.stacks.undo.push_back(std::move(step));
    ASSERT_EQ(UndoSteps{s}.undo().value(), "Move Photos");
    // Looks the photo up afresh on each call, because undo and redo change its path in between.
    const auto path_now = [&] { return s.library.catalog.find_photo(zm::PhotoId{1})->source.as_file()->path; };
    EXPECT_EQ(path_now(), (q / "1.jpg").string());
    EXPECT_EQ(read_all(q / "1.jpg"), "the photo");
    EXPECT_EQ(read_all(q / "1.xmp"), "<x:xmpmeta/>");
    EXPECT_FALSE(fs::exists(p / "1.jpg"));
    EXPECT_FALSE(fs::exists(p / "1.xmp"));

    ASSERT_TRUE(UndoSteps{s}.redo());
    EXPECT_EQ(path_now(), (p / "1.jpg").string());
    EXPECT_EQ(read_all(p / "1.jpg"), "the photo");
    EXPECT_EQ(read_all(p / "1.xmp"), "<x:xmpmeta/>") << "the sidecar goes with its photo";
    // Nothing may stay behind in the target folder, neither a copy nor a leftover sidecar.
    EXPECT_TRUE(fs::is_empty(q));
}

}  // namespace
