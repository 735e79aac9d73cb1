/*
 * Runs renames from the plan to undo and redo on a disk in memory, and then the repair of sidecar
 * moves that were left unfinished. A PlanCase puts the files on the disk and the matching photos
 * in the catalog; its plans go to apply_rename, with chosen renames made to fail by number. What
 * cannot be moved back is kept as sidecar moves, on an undo or redo step or on the session, and
 * the repair tests fill those lists by hand to check their order and what a failure leaves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "folding_disk.h"
#include "zorva/engine/files/rename/plan.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/file_moves.h"

using zorva::engine::UndoSteps;

namespace {

using zorva::engine::SidecarRepairs;

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace rn = zorva::engine::rename;
using zorva::engine::Session;
using zorva::engine::FileMoves;
using zorva_test::FoldingDisk;

// The file name is what follows the last slash. Without a slash, rfind gives npos, and adding 1
// wraps to 0, so the whole path becomes the name.
zm::Photo plan_case_photo(std::uint64_t id, const std::string& path) {
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path), path.substr(path.rfind('/') + 1), "JPG", 60, 40,
                             "2026-09-28T09:30:00");
}

// A session whose files lie on a disk in memory.
struct PlanCase {
    Session s;
    FoldingDisk* disk = nullptr;

    // Photos get the ids 1, 2, 3 in the order of the paths. They go straight into the catalog, so
    // the undo stack is empty when a test starts.
    explicit PlanCase(const std::vector<std::string>& paths) {
        auto fake = std::make_unique<FoldingDisk>();
        disk = fake.get();
        s.files = std::move(fake);
        std::uint64_t id = 1;
        for (const auto& p : paths) {
            disk->put(p, "photo " + p);
            EXPECT_TRUE(s.library.catalog.apply(zo::AddPhoto{plan_case_photo(id++, p)}));
        }
    }
    // Takes the catalog's photos as they are at the call, virtual copies included; folding copies
    // that share a file is left to plan_rename.
    std::vector<zm::PhotoId> all() const {
        std::vector<zm::PhotoId> out;
        for (const auto& [id, p] : s.library.catalog.photos()) out.push_back(id);
        return out;
    }
    std::string path_of(std::uint64_t id) const {
        return s.library.catalog.find_photo(zm::PhotoId{id})->source.as_file()->path;
    }
    std::vector<rn::RenamePlan> plans(const char* name_template) { return FileMoves{s}.plan_rename(all(), name_template, 1); }
};

TEST(ApplyFilePlans, UnchangedNamesMoveNothingAndMakeNoStep) {
    PlanCase c({"/a/1.jpg", "/a/2.jpg"});
    auto done = FileMoves{c.s}.apply_rename(*c.disk, c.plans("{name}"));
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(*done, 0u);
    EXPECT_TRUE(c.s.library.stacks.undo.empty());
    // Placing files with put() does not count as a change, so 0 means that the rename did not
    // touch the disk.
    EXPECT_EQ(c.disk->changes, 0);
}

// The count in the label and in the result is of catalog records, not of files: a master and its
// virtual copy share one file, which moves once, yet both records get the new path.
TEST(ApplyFilePlans, LabelsCountThePhotosWhoseRecordChanged) {
    struct Case {
        const char* name;
        bool copy;
        std::size_t photos;
        const char* label;
    };
    const Case cases[] = {{"OnePhoto", false, 1, "Rename 1 Photo"}, {"MasterAndVirtualCopy", true, 2, "Rename 2 Photos"}};
    for (const auto& k : cases) {
        PlanCase c({"/a/IMG_1.jpg"});
        c.disk->put("/a/IMG_1.xmp", "sidecar");
        if (k.copy) {
            // The copy has the master's path, so no second file is put on the disk.
            auto copy = plan_case_photo(2, "/a/IMG_1.jpg");
            copy.copy_of = zm::PhotoId{1};
            ASSERT_TRUE(c.s.library.catalog.apply(zo::AddPhoto{copy}));
        }
        const auto plans = c.plans("X");
        ASSERT_EQ(plans.size(), 1u) << k.name << ": the shared file is planned once";
        auto done = FileMoves{c.s}.apply_rename(*c.disk, plans);
        ASSERT_TRUE(done) << k.name << ": " << done.error().message();
        EXPECT_EQ(*done, k.photos) << k.name;
        ASSERT_EQ(c.s.library.stacks.undo.size(), 1u) << k.name;
        EXPECT_EQ(c.s.library.stacks.undo.back().label, k.label) << k.name;
        EXPECT_EQ(c.disk->names(), (std::vector<std::string>{"/a/X.jpg", "/a/X.xmp"})) << k.name;
        for (std::uint64_t id = 1; id <= k.photos; ++id) EXPECT_EQ(c.path_of(id), "/a/X.jpg") << k.name;

        // Undo moves the files back as well as the records, and the sidecar goes with its photo.
        ASSERT_TRUE(UndoSteps{c.s}.undo()) << k.name;
        EXPECT_EQ(c.disk->names(), (std::vector<std::string>{"/a/IMG_1.jpg", "/a/IMG_1.xmp"})) << k.name;
        EXPECT_EQ(c.path_of(1), "/a/IMG_1.jpg") << k.name;
        ASSERT_TRUE(UndoSteps{c.s}.redo()) << k.name;
        EXPECT_EQ(c.path_of(1), "/a/X.jpg") << k.name;
    }
}

// Three outcomes: everything goes back and no step is made; the photo is stuck and the library
// follows it; or the photo is back and a sidecar alone is stuck, which still needs a step so that
// it can be mended.
TEST(ApplyFilePlans, FailuresRollBackOrLeaveAStepThatFollowsTheFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> photos;
        std::vector<std::string> sidecars;
        std::set<int> failing;
        std::string message;
        std::optional<std::string> label;  // the step made, if any
        std::vector<std::string> left;     // the disk afterwards
        std::size_t pending = 0;           // sidecar moves the step holds
    };
    // Renames count from 0. In the last case 0 and 1 move the photo and /a/1.xmp, 2 fails on
    // /a/1.jpg.xmp, 3 brings the photo back, and 4 fails to bring back the first sidecar. That one
    // stays at /a/X.xmp and is the single pending move.
    const Case cases[] = {
        {"ThirdFailsFirstTwoRollBack",
         {"/a/1.jpg", "/a/2.jpg", "/a/3.jpg"},
         {},
         {2},
         "rename /a/3.jpg: injected failure",
         std::nullopt,
         {"/a/1.jpg", "/a/2.jpg", "/a/3.jpg"}},
        {"AFileThatCannotComeBackIsFollowed",
         {"/a/1.jpg"},
         {"/a/1.xmp"},
         {1, 2},
         "rename /a/1.xmp: injected failure; /a/1.jpg could not be moved back (injected failure): it is now "
         "/a/X.jpg. 1 file could not be moved back and kept the new name; the library now points there: /a/1.jpg "
         "\u2192 /a/X.jpg",
         "Rename 1 Photo (partly)",
         {"/a/1.xmp", "/a/X.jpg"},
         1},
        {"OnlySidecarsLeftGiveARepairStep",
         {"/a/1.jpg"},
         {"/a/1.xmp", "/a/1.jpg.xmp"},
         {2, 4},
         "rename /a/1.jpg.xmp: injected failure; sidecar /a/1.xmp could not be moved back (injected failure): it is "
         "now /a/X.xmp",
         "Repair Rename Sidecars",
         {"/a/1.jpg", "/a/1.jpg.xmp", "/a/X.xmp"},
         1},
    };
    for (const auto& k : cases) {
        PlanCase c(k.photos);
        for (const auto& p : k.sidecars) c.disk->put(p, "sidecar " + p);
        // Compared again after the rename, when some files may bear other names, so it has to tell
        // what the files hold and not what they are called.
        const auto before = c.disk->contents();
        const auto plans = c.plans("X");
        c.disk->failing = k.failing;
        auto done = FileMoves{c.s}.apply_rename(*c.disk, plans);
        ASSERT_FALSE(done) << k.name;
        EXPECT_EQ(done.error().message(), k.message) << k.name;
        EXPECT_EQ(c.disk->names(), k.left) << k.name;
        EXPECT_EQ(c.disk->contents(), before) << k.name << ": nothing lost or doubled";
        // Everything went back, so there is nothing to undo and the checks on the step do not
        // apply.
        if (!k.label) {
            EXPECT_TRUE(c.s.library.stacks.undo.empty()) << k.name;
            continue;
        }
        ASSERT_EQ(c.s.library.stacks.undo.size(), 1u) << k.name;
        EXPECT_EQ(c.s.library.stacks.undo.back().label, *k.label) << k.name;
        // Here the sidecar moves travel with the undo step, because the catalog did record one.
        EXPECT_EQ(c.s.library.stacks.undo.back().sidecars.size(), k.pending) << k.name;
        for (const auto& [id, photo] : c.s.library.catalog.photos())
            EXPECT_TRUE(c.disk->exists(photo->source.as_file()->path)) << k.name << ": the library points at the file";
        // The step's undo first finishes its sidecars, then gives every name back.
        c.disk->failing.clear();
        ASSERT_TRUE(UndoSteps{c.s}.undo()) << k.name;
        EXPECT_TRUE(c.s.library.stacks.undo.empty()) << k.name;
        for (const auto& p : k.photos) EXPECT_TRUE(c.disk->exists(p)) << k.name << " " << p;
        EXPECT_EQ(c.disk->contents(), before) << k.name;
    }
}

// Earlier sidecar moves come before a new rename. When one of them cannot be done, the rename must
// not start, or more files would move on top of an unsettled state.
TEST(ApplyFilePlans, AnEarlierSidecarMoveThatNoLongerFitsStopsEverything) {
    PlanCase c({"/a/1.jpg"});
    c.disk->put("/a/s.xmp", "left");
    // The recorded target is occupied by other bytes, and moving onto it would lose them.
    c.disk->put("/b/s.xmp", "taken since");
    c.s.pending_sidecars = {{"/a/s.xmp", "/b/s.xmp"}};
    auto done = FileMoves{c.s}.apply_rename(*c.disk, c.plans("X"));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "/b/s.xmp already exists while repairing /a/s.xmp \u2192 /b/s.xmp");
    EXPECT_EQ(c.disk->changes, 0);
    EXPECT_EQ(c.path_of(1), "/a/1.jpg");
}

// With no move recorded, repairing, validating and noting a write all succeed without a change to
// the disk.
TEST(SidecarRepair, NothingRecordedTouchesNothing) {
    PlanCase c({"/a/1.jpg"});
    EXPECT_TRUE(SidecarRepairs{c.s}.repair_sidecars_with(*c.disk));
    const std::string paths[] = {"/a/1.xmp"};
    EXPECT_TRUE(SidecarRepairs{c.s}.validate_sidecar_packets_for_paths(paths));
    SidecarRepairs{c.s}.note_sidecar_write("/a/1.xmp", "x");
    EXPECT_EQ(c.disk->changes, 0);
}

// The sidecar goes from /a to /b by the undo step and from /b to /c by the redo step. Taken the
// other way round, the redo move would find nothing at /b/x.xmp.
TEST(SidecarRepair, UndoStepsBeforeRedoStepsOldestFirst) {
    PlanCase c({"/a/1.jpg"});
    c.disk->put("/a/x.xmp", "x");
    c.disk->put("/p/y.xmp", "y");
    // The steps carry empty batches, since the repair works on their sidecar lists and not on
    // their operations.
    zorva::engine::UndoEntry undo{zo::Op(zo::Batch{}), "Undo"}, redo{zo::Op(zo::Batch{}), "Redo"};
    undo.sidecars = {{"/a/x.xmp", "/b/x.xmp"}};
    redo.sidecars = {{"/b/x.xmp", "/c/x.xmp"}};  // only possible after the undo step's move
    c.s.library.stacks.undo.push_back(std::move(undo));
    c.s.library.stacks.redo.push_back(std::move(redo));
    // The session's own list is worked off in the same call as the lists on the steps.
    c.s.pending_sidecars = {{"/p/y.xmp", "/q/y.xmp"}};
    ASSERT_TRUE(SidecarRepairs{c.s}.repair_sidecars_with(*c.disk));
    EXPECT_EQ(c.disk->names(), (std::vector<std::string>{"/a/1.jpg", "/c/x.xmp", "/q/y.xmp"}));
    EXPECT_TRUE(c.s.pending_sidecars.empty());
    EXPECT_TRUE(c.s.library.stacks.redo.back().sidecars.empty());
}

TEST(SidecarRepair, AFailureInTheSecondPassKeepsWhatIsLeft) {
    PlanCase c({"/a/1.jpg"});
    c.disk->put("/a/x.xmp", "x");
    c.disk->put("/a/y.xmp", "y");
    c.s.pending_sidecars = {{"/a/x.xmp", "/b/x.xmp"}, {"/a/y.xmp", "/b/y.xmp"}};
    // Rename 0 moves x.xmp and rename 1 fails on y.xmp, so the failure comes when part of the work
    // is done.
    c.disk->failing = {1};
    auto r = SidecarRepairs{c.s}.repair_sidecars_with(*c.disk);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "rename /a/y.xmp \u2192 /b/y.xmp: injected failure");
    // The finished move has left the list. Otherwise a second call would look for /a/x.xmp, which
    // is no longer there.
    ASSERT_EQ(c.s.pending_sidecars.size(), 1u);
    EXPECT_EQ(c.s.pending_sidecars[0].from, "/a/y.xmp");
    // The failing set is not cleared: failed tries are counted too, so this retry is rename 2 and
    // goes through.
    ASSERT_TRUE(SidecarRepairs{c.s}.repair_sidecars_with(*c.disk)) << "the call can be repeated";
    EXPECT_EQ(c.disk->names(), (std::vector<std::string>{"/a/1.jpg", "/b/x.xmp", "/b/y.xmp"}));
}

}  // namespace
