/*
 * Exercises single moves, moves of a photo together with its .xmp sidecars, and batches, above all
 * what is left on disk when a step fails. A test puts files on a fake disk that ignores letter
 * case, sets failing to the numbers of the changes to be refused, runs one move, then compares the
 * remaining names and the error. Changes count from 0 and a refused one uses up its number, so {1,
 * 2} hits the second step and the first attempt to undo. These numbers depend on the order of
 * steps inside the moves: reorder those and the sets here must follow. Only the last test uses the
 * real file system, because it needs a symbolic link.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "folding_disk.h"
#include "shared_tools.h"
#include "zorva/engine/files/rename.h"

namespace {

namespace fs = std::filesystem;
namespace rn = zorva::engine::rename;
using zorva_test::FoldingDisk;


TEST(MoveOne, ARespellingGoesThroughAHiddenNameAndEndsWithTheNewSpelling) {
    FoldingDisk disk;
    disk.put("/p/IMG.CR3", "raw");
    EXPECT_TRUE(rn::is_respelling(disk, "/p/IMG.CR3", "/p/img.CR3"));
    // The same spelling reached through a different path is no respelling: only the letter case of
    // the name counts here.
    EXPECT_FALSE(rn::is_respelling(disk, "/p/IMG.CR3", "/p/./IMG.CR3"));
    EXPECT_FALSE(rn::is_respelling(disk, "/p/IMG.CR3", "/p/other.CR3"));
    ASSERT_TRUE(rn::move_one(disk, "/p/IMG.CR3", "/p/img.CR3"));
    EXPECT_EQ(disk.names(), std::vector<std::string>{"/p/img.CR3"});
    EXPECT_EQ(disk.changes, 2);  // away to the hidden name, then to the new spelling
}

TEST(MoveOne, NoFreeTemporaryNameAndAFailedSecondStepPutTheFileBack) {
    FoldingDisk disk;
    disk.put("/p/IMG.CR3", "raw");
    // Takes the numbers 0 to 999 under this process's id, so the search for a hidden name must
    // give up with an error instead of trying further. The id is part of the name, hence getpid()
    // here.
    for (int i = 0; i < 1000; ++i) disk.put("/p/.bn-rename-" + std::to_string(::getpid()) + "-" + std::to_string(i), "");
    auto full = rn::move_one(disk, "/p/IMG.CR3", "/p/img.CR3");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(), "no free temporary name");

    FoldingDisk second;
    second.put("/p/IMG.CR3", "raw");
    // Change 0 hides the file, change 1 (giving it the new spelling) is refused, and change 2
    // gives it the old name back. The caller sees only the first error, since nothing is left to
    // clean up.
    second.failing = {1};
    auto failed = rn::move_one(second, "/p/IMG.CR3", "/p/img.CR3");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "injected failure");
    EXPECT_EQ(second.names(), std::vector<std::string>{"/p/IMG.CR3"});

    FoldingDisk stuck;
    stuck.put("/p/IMG.CR3", "raw");
    // Now the way back, change 2, is refused too. The file stays under its hidden name, so the
    // message has to name that path or the user could not find the photo.
    stuck.failing = {1, 2};
    auto hidden = rn::move_one(stuck, "/p/IMG.CR3", "/p/img.CR3");
    ASSERT_FALSE(hidden);
    // The suffix is 0 because no hidden name is taken on this disk, so the first candidate is
    // used.
    const auto temporary = "/p/.bn-rename-" + std::to_string(::getpid()) + "-0";
    EXPECT_EQ(hidden.error().message(),
              "injected failure; it could not be given its old name back either (injected failure): it is now " + temporary);
    EXPECT_EQ(stuck.names(), std::vector<std::string>{temporary});
}

// One row of the table below: the disk before, the move asked for, and the full listing and error
// expected after it.
struct SidecarCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // path, bytes
    // Handed to the disk as its claims. With /p/A.CR3 listed, A.xmp counts as belonging to another
    // file and stays put, while A.CR3.xmp still moves.
    std::vector<std::string> claims;
    std::string from, to;
    // Must be in the order names() returns, where upper case sorts before lower case, because the
    // lists are compared element by element.
    std::vector<std::string> after;  // the listing afterwards
    std::string error;               // part of the message, empty for success
};

TEST(MoveFileWith, CarriesTheSidecarsAlongOrRefusesBeforeMovingAnything) {
    // A stem sidecar that a JPEG shares is copied, so both photos keep one. From A.TIF to A.tiff
    // the stem stays A, so A.xmp already fits and must not move. In the case clash, B.CR3 is taken
    // because this disk treats b.cr3 as the same name, yet that is a different file from A.CR3, so
    // the respelling route must not overwrite it.
    const std::vector<SidecarCase> cases = {
        {"stem sidecar", {{"/p/A.CR3", "a"}, {"/p/A.xmp", "x"}}, {}, "/p/A.CR3", "/q/B.CR3",
         {"/q/B.CR3", "/q/B.xmp"}, ""},
        {"full-name and upper-case sidecars", {{"/p/A.CR3", "a"}, {"/p/A.CR3.xmp", "f"}, {"/p/A.XMP", "u"}}, {},
         "/p/A.CR3", "/p/B.CR3", {"/p/B.CR3", "/p/B.CR3.xmp", "/p/B.XMP"}, ""},
        {"respelling with its sidecar", {{"/p/IMG.CR3", "a"}, {"/p/IMG.xmp", "x"}}, {}, "/p/IMG.CR3", "/p/img.CR3",
         {"/p/img.CR3", "/p/img.xmp"}, ""},
        {"stem claimed by a JPEG: only the full-name sidecar moves",
         {{"/p/A.CR3", "a"}, {"/p/A.JPG", "j"}, {"/p/A.xmp", "s"}, {"/p/A.CR3.xmp", "f"}}, {"/p/A.CR3"}, "/p/A.CR3",
         "/p/B.CR3", {"/p/A.JPG", "/p/A.xmp", "/p/B.CR3", "/p/B.CR3.xmp"}, ""},
        {"shared stem sidecar is copied", {{"/p/A.CR3", "a"}, {"/p/A.JPG", "j"}, {"/p/A.xmp", "s"}}, {}, "/p/A.CR3",
         "/p/B.CR3", {"/p/A.JPG", "/p/A.xmp", "/p/B.CR3", "/p/B.xmp"}, ""},
        {"identical sidecar at the target: the source goes", {{"/p/A.CR3", "a"}, {"/p/A.xmp", "x"}, {"/q/B.xmp", "x"}},
         {}, "/p/A.CR3", "/q/B.CR3", {"/q/B.CR3", "/q/B.xmp"}, ""},
        {"only the extension changes: the stem sidecar stays", {{"/p/A.TIF", "a"}, {"/p/A.xmp", "x"}}, {}, "/p/A.TIF",
         "/p/A.tiff", {"/p/A.tiff", "/p/A.xmp"}, ""},
        {"different sidecar at the target", {{"/p/A.CR3", "a"}, {"/p/A.xmp", "x"}, {"/q/B.xmp", "other"}}, {},
         "/p/A.CR3", "/q/B.CR3", {"/p/A.CR3", "/p/A.xmp", "/q/B.xmp"},
         "/q/B.xmp already exists: the sidecar /p/A.xmp can't go there"},
        {"photo target taken", {{"/p/A.CR3", "a"}, {"/q/B.CR3", "b"}}, {}, "/p/A.CR3", "/q/B.CR3",
         {"/p/A.CR3", "/q/B.CR3"}, "/q/B.CR3 already exists"},
        {"a case clash is taken, not a respelling", {{"/p/A.CR3", "a"}, {"/p/b.cr3", "b"}}, {}, "/p/A.CR3", "/p/B.CR3",
         {"/p/A.CR3", "/p/b.cr3"}, "/p/B.CR3 already exists"},
    };
    for (const auto& c : cases) {
        FoldingDisk disk;
        for (const auto& [p, bytes] : c.files) disk.put(p, bytes);
        disk.claims = c.claims;
        auto moved = rn::move_file_with(disk, c.from, c.to);
        // Checked before the branch, so a refused move is also shown to have left the disk as it
        // was.
        EXPECT_EQ(disk.names(), c.after) << c.name;
        if (c.error.empty()) {
            EXPECT_TRUE(moved) << c.name << ": " << moved.error().message;
        } else {
            // Stops the test here, because error() below may only be read from a failed result.
            ASSERT_FALSE(moved) << c.name;
            EXPECT_EQ(moved.error().message, c.error) << c.name;
            EXPECT_FALSE(moved.error().moved) << c.name;
            EXPECT_TRUE(moved.error().sidecars.empty()) << c.name;
        }
    }
}

// The first move copies A.xmp to B.xmp, as A.JPG needs the original. On the way back the target
// A.xmp holds the same bytes, so B.xmp is removed instead of being reported as a clash.
TEST(MoveFileWith, UndoingACopiedSharedSidecarRemovesTheCopy) {
    FoldingDisk disk;
    for (auto p : {"/p/A.CR3", "/p/A.JPG", "/p/A.xmp"}) disk.put(p, p);
    ASSERT_TRUE(rn::move_file_with(disk, "/p/A.CR3", "/p/B.CR3"));
    ASSERT_TRUE(rn::move_file_with(disk, "/p/B.CR3", "/p/A.CR3"));
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"/p/A.CR3", "/p/A.JPG", "/p/A.xmp"}));
}

// A sidecar that can't be moved once the photo has: the photo goes back, or, when it can't,
// the failure says where everything is and lists what is left to do.
TEST(MoveFileWith, ASidecarThatWontMoveSendsThePhotoBackOrIsRecorded) {
    FoldingDisk disk;
    disk.put("/p/A.CR3", "a");
    disk.put("/p/A.xmp", "x");
    disk.put("/p/A.CR3.xmp", "f");
    disk.failing = {2};  // the photo, the stem sidecar, then the full-name one fails
    auto back = rn::move_file_with(disk, "/p/A.CR3", "/q/B.CR3");
    ASSERT_FALSE(back);
    EXPECT_FALSE(back.error().moved);
    EXPECT_TRUE(back.error().sidecars.empty());
    EXPECT_EQ(back.error().message, "rename /p/A.CR3.xmp: injected failure");
    // The stem sidecar had already moved in change 1, so the rollback must return it as well as
    // the photo.
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"/p/A.CR3", "/p/A.CR3.xmp", "/p/A.xmp"}));

    FoldingDisk stuck;
    stuck.put("/p/A.CR3", "a");
    stuck.put("/p/A.xmp", "x");
    stuck.put("/p/A.CR3.xmp", "f");
    stuck.failing = {1, 2};  // the stem sidecar fails, and so does the photo's way back
    auto left = rn::move_file_with(stuck, "/p/A.CR3", "/q/B.CR3");
    ASSERT_FALSE(left);
    EXPECT_TRUE(left.error().moved);
    EXPECT_EQ(left.error().message,
              "rename /p/A.xmp: injected failure; /p/A.CR3 could not be moved back (injected failure): it is now /q/B.CR3");
    // Both sidecars are recorded, the one that failed and the one after it, since the photo is now
    // at the new place and each still has to follow it.
    ASSERT_EQ(left.error().sidecars.size(), 2u);
    EXPECT_EQ(left.error().sidecars[0].from, "/p/A.xmp");
    EXPECT_EQ(left.error().sidecars[0].to, "/q/B.xmp");
    EXPECT_EQ(left.error().sidecars[1].from, "/p/A.CR3.xmp");
    EXPECT_EQ(left.error().sidecars[1].to, "/q/B.CR3.xmp");
    // Each pending move carries the packets of both sidecars, so the repair can prove them.
    for (const auto& move : left.error().sidecars) EXPECT_EQ(move.packets.size(), 2u);
    // apply_repair takes a finished move off the list, so index 0 is always the next one. The
    // check on i ends the loop if the list ever stops shrinking.
    for (std::size_t i = 0; !left.error().sidecars.empty(); ++i) {
        ASSERT_LT(i, 2u);
        ASSERT_TRUE(rn::apply_repair(stuck, left.error().sidecars, 0));
    }
    EXPECT_EQ(stuck.names(), (std::vector<std::string>{"/q/B.CR3", "/q/B.CR3.xmp", "/q/B.xmp"}));
}

// Going back must recreate A.xmp yet leave B.xmp, which was at the target before the move began.
// Simply renaming B.xmp back would lose the target's own file.
TEST(MoveFileWith, WhenTheTargetHeldTheSameSidecarItIsRestoredOnTheWayBack) {
    FoldingDisk disk;
    disk.put("/p/A.CR3", "a");
    disk.put("/p/A.xmp", "x");
    disk.put("/p/A.CR3.xmp", "f");
    disk.put("/q/B.xmp", "x");
    disk.failing = {2};  // photo moved, A.xmp removed as a copy of B.xmp, A.CR3.xmp fails
    auto back = rn::move_file_with(disk, "/p/A.CR3", "/q/B.CR3");
    ASSERT_FALSE(back);
    EXPECT_FALSE(back.error().moved);
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"/p/A.CR3", "/p/A.CR3.xmp", "/p/A.xmp", "/q/B.xmp"}));
}

// Every change failing in turn: nothing is lost or doubled, the photo is at one end, each
// sidecar is beside it or recorded, and the recorded moves finish the job.
TEST(MoveFileWith, EveryChangeFailingInTurnLeavesAWholeOrRecordedMove) {
    // Builds a fresh disk for each run, so the change count starts at 0 again. A.xmp is shared
    // with A.JPG and gets copied; A.XMP.xmp is no sidecar of A.CR3 and must never be touched.
    const auto start = [] {
        FoldingDisk disk;
        disk.put("/p/A.CR3", "raw");
        disk.put("/p/A.JPG", "jpeg");
        disk.put("/p/A.xmp", "stem");
        disk.put("/p/A.CR3.xmp", "full");
        disk.put("/p/A.XMP.xmp", "unrelated");
        return disk;
    };
    auto clean = start();
    ASSERT_TRUE(rn::move_file_with(clean, "/p/A.CR3", "/p/b.CR3"));
    // An undisturbed run tells how many changes there are, so the loop keeps covering each of them
    // if the number of steps changes.
    const int total = clean.changes;
    for (int k = 0; k < total; ++k) {
        // No change has the number -1, so that round fails only change k. The other two also
        // refuse the first or second change after it, which may be part of the rollback.
        for (int also : {-1, k + 1, k + 2}) {
            auto disk = start();
            disk.failing = {k, also};
            auto moved = rn::move_file_with(disk, "/p/A.CR3", "/p/b.CR3");
            const std::string where = "k=" + std::to_string(k) + " also=" + std::to_string(also);
            ASSERT_FALSE(moved) << where;
            // The count may grow by one only when the shared sidecar exists at both ends: five
            // files at the start, six if the copy b.xmp is left beside A.xmp.
            EXPECT_EQ(disk.contents().size(), start().contents().size() + (disk.at("/p/b.xmp") && disk.at("/p/A.xmp")))
                << where;
            const bool there = disk.at("/p/b.CR3") != nullptr;
            // Exactly one end holds the photo, never both and never neither.
            EXPECT_NE(there, disk.at("/p/A.CR3") != nullptr) << where;
            EXPECT_EQ(there, moved.error().moved) << where;
            // Lets the repairs below succeed; otherwise a number not yet reached could refuse one
            // of them.
            disk.failing.clear();
            auto pending = moved.error().sidecars;
            while (!pending.empty()) ASSERT_TRUE(rn::apply_repair(disk, pending, 0)) << where;
            const auto& photo = there ? "/p/b.CR3" : "/p/A.CR3";
            const auto full = std::string(photo) + ".xmp";
            // A missing sidecar compares as an empty string, so it shows up as a failed check and
            // not as a null dereference.
            EXPECT_EQ(disk.at(full) ? disk.at(full)->bytes : "", "full") << where;
            EXPECT_EQ(disk.at("/p/A.xmp")->bytes, "stem") << where;  // the JPEG's too
            EXPECT_EQ(disk.at("/p/A.XMP.xmp")->bytes, "unrelated") << where;
        }
    }
}

// One batch run: the changes refused, the listing afterwards, and the moves that could not be
// undone, written in their original direction from old to new.
struct BatchCase {
    std::string name;
    std::set<int> failing;
    std::vector<std::string> after;
    std::vector<rn::FileMove> stuck;
    std::string error;
};

TEST(MoveAll, AFailureMovesTheEarlierOnesBackNewestFirst) {
    // With {2, 3} refused, changes 0 and 1 move the first two files and change 2 fails on the
    // third. Change 3, taking 2.jpg back, fails too, but change 4 still returns 1.jpg: one stuck
    // file does not end the rollback.
    const std::vector<rn::FileMove> three = {{"/p/1.jpg", "/q/1.jpg"}, {"/p/2.jpg", "/q/2.jpg"}, {"/p/3.jpg", "/q/3.jpg"}};
    const std::vector<BatchCase> cases = {
        {"all moved", {}, {"/q/1.jpg", "/q/2.jpg", "/q/3.jpg"}, {}, ""},
        {"third refused", {2}, {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"}, {}, "rename /p/3.jpg: injected failure"},
        {"third refused, second won't go back", {2, 3}, {"/p/1.jpg", "/p/3.jpg", "/q/2.jpg"}, {{"/p/2.jpg", "/q/2.jpg"}},
         "rename /p/3.jpg: injected failure; /q/2.jpg could not be moved back to /p/2.jpg: rename /q/2.jpg: injected failure"},
    };
    for (const auto& c : cases) {
        FoldingDisk disk;
        for (const auto& [from, to] : three) disk.put(from, from);
        disk.failing = c.failing;
        auto moved = rn::move_all(disk, three);
        EXPECT_EQ(disk.names(), c.after) << c.name;
        if (c.error.empty()) {
            EXPECT_TRUE(moved) << c.name;
            continue;
        }
        ASSERT_FALSE(moved) << c.name;
        EXPECT_EQ(moved.error().message, c.error) << c.name;
        EXPECT_EQ(moved.error().stuck, c.stuck) << c.name;
    }
    FoldingDisk empty;
    // A batch with no moves is a success, not an error.
    EXPECT_TRUE(rn::move_all(empty, {}));
}

// A sidecar at the target that is a link to the source is not a copy of it: removing the
// source would leave the link dangling.
TEST(MoveFileWith, ALinkToTheSidecarAtItsTargetCountsAsTaken) {
    const zorva_test::TempDir t;
    // The temporary stream closes at the end of the statement, so the bytes are written before the
    // move reads them.
    std::ofstream(t / "A.jpg") << "photo";
    std::ofstream(t / "A.xmp") << "packet";
    // Read through the link, B.xmp has the same bytes as A.xmp, so comparing contents alone would
    // take it for a copy and delete the only real file.
    fs::create_symlink(t / "A.xmp", t / "B.xmp");
    rn::RealFs disk;
    auto moved = rn::move_file_with(disk, (t / "A.jpg").string(), (t / "B.jpg").string());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message,
              (t / "B.xmp").string() + " already exists: the sidecar " + (t / "A.xmp").string() + " can't go there");
    EXPECT_TRUE(fs::is_regular_file(t / "A.xmp"));
    // The photo is still at its old name, so the clash was found before anything moved.
    EXPECT_TRUE(fs::exists(t / "A.jpg"));
}

}  // namespace
