/*
 * Drives sidecar repair and the notes about retained packets against a FoldingDisk, whose state
 * the tests set up and read back directly. A note pairs a path with the content version seen when
 * it was taken. A repair compares its move's notes with the disk, carries out the move and takes
 * it off the list, or refuses and keeps it there. The notes have to follow files that move, or a
 * later repair would look for a packet at a place it has left. Every test therefore sets up the
 * disk first, takes its notes, and only then changes anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folding_disk.h"
#include "zorva/engine/files/rename.h"

namespace {

namespace rn = zorva::engine::rename;
using zorva_test::FoldingDisk;

// Takes the note from the disk as it is at this call, so it belongs after the put and before any
// change the repair should notice. A version that can't be read becomes an empty optional, which a
// repair refuses to accept as proof.
rn::RetainedPacket retained(FoldingDisk& disk, const std::string& path) {
    auto version = disk.packet_version(path);
    return {version ? std::optional(*version) : std::nullopt, path};
}

// One row of the repair table. arrange runs after the notes are taken, so whatever it does counts
// as a change made since the partial move. kind is compared only when error is not empty.
struct RepairCase {
    std::string name;
    std::function<void(FoldingDisk&, rn::SidecarMove&)> arrange;
    std::string error;  // empty: the repair succeeds
    zorva::base::ErrorKind kind = zorva::base::ErrorKind::Internal;
};

// The kind tells a packet someone changed (to be resolved, never retried as it is) from a
// file gone and a name taken.
TEST(SidecarRepair, RefusesUntilEveryRetainedPacketIsAsNoted) {
    using K = zorva::base::ErrorKind;
    // In each move packets[0] is the source /p/A.xmp and packets[1] its companion /q/B.CR3.xmp.
    // Changing either one blocks the repair, though only the source is to be moved.
    const std::vector<RepairCase> cases = {
        {"unchanged", [](FoldingDisk&, rn::SidecarMove&) {}, ""},
        {"changed by another program", [](FoldingDisk& d, rn::SidecarMove&) { d.put("/p/A.xmp", "edited"); },
         "retained XMP /p/A.xmp changed since the partial move; packet ownership must be resolved before retrying",
         K::Corrupt},
        {"a companion changed", [](FoldingDisk& d, rn::SidecarMove&) { d.put("/q/B.CR3.xmp", "edited"); },
         "retained XMP /q/B.CR3.xmp changed since the partial move; packet ownership must be resolved before retrying",
         K::Corrupt},
        {"unreadable when noted", [](FoldingDisk&, rn::SidecarMove& m) { m.packets[0].version.reset(); },
         "can't verify retained XMP /p/A.xmp: its content was unreadable when the partial move was recorded", K::Io},
        {"gone since", [](FoldingDisk& d, rn::SidecarMove&) { d.entries.erase(FoldingDisk::key("/p/A.xmp")); },
         "can't verify retained XMP /p/A.xmp: /p/A.xmp not found", K::NotFound},
        {"destination appeared", [](FoldingDisk& d, rn::SidecarMove&) { d.put("/q/B.xmp", "new"); },
         "/q/B.xmp already exists while repairing /p/A.xmp → /q/B.xmp", K::Io},
        {"shared, destination appeared",
         [](FoldingDisk& d, rn::SidecarMove& m) {
             // A shared move copies instead of renaming, but it gets no leave to overwrite: the
             // error is the same as for a plain move.
             m.shared = true;
             d.put("/q/B.xmp", "new");
         },
         "/q/B.xmp already exists while repairing /p/A.xmp → /q/B.xmp", K::Io},
    };
    for (const auto& c : cases) {
        FoldingDisk disk;
        disk.put("/q/B.CR3", "raw");
        disk.put("/q/B.CR3.xmp", "full");
        disk.put("/p/A.xmp", "stem");
        // Both versions are read here, ahead of arrange. Read afterwards, they would match the
        // edited bytes and the two "changed" cases would succeed.
        std::vector<rn::SidecarMove> moves{{"/p/A.xmp", "/q/B.xmp", {retained(disk, "/p/A.xmp"), retained(disk, "/q/B.CR3.xmp")}}};
        c.arrange(disk, moves[0]);
        // Listed after arrange, so the comparison below covers only what apply_repair itself did
        // to the names.
        const auto before = disk.names();
        auto repaired = rn::apply_repair(disk, moves, 0);
        if (c.error.empty()) {
            EXPECT_TRUE(repaired) << c.name << ": " << repaired.error();
            EXPECT_TRUE(moves.empty()) << c.name;
            EXPECT_EQ(disk.at("/q/B.xmp")->bytes, "stem") << c.name;
        } else {
            // A failed ASSERT leaves the whole test, so later rows don't run; the row's name tells
            // where it stopped.
            ASSERT_FALSE(repaired) << c.name;
            EXPECT_EQ(repaired.error(), (zorva::base::ErrorCause{c.kind, c.error})) << c.name;
            EXPECT_EQ(moves.size(), 1u) << c.name;
            EXPECT_EQ(disk.names(), before) << c.name;
        }
    }
}

TEST(SidecarRepair, TwoMovesOfOnePhotoFollowEachOther) {
    FoldingDisk disk;
    disk.put("/p/A.xmp", "stem");
    disk.put("/p/A.CR3.xmp", "full");
    std::vector<rn::RetainedPacket> packets{retained(disk, "/p/A.xmp"), retained(disk, "/p/A.CR3.xmp")};
    std::vector<rn::SidecarMove> moves{{"/p/A.xmp", "/q/B.xmp"}, {"/p/A.CR3.xmp", "/q/B.CR3.xmp"}};
    // Hands the loose notes over to the moves and empties the list. Each sidecar then counts as a
    // companion of the other's move, which is why the remaining move holds two notes below.
    rn::note_companions(moves, packets);
    EXPECT_TRUE(packets.empty());
    ASSERT_TRUE(rn::apply_repair(disk, moves, 0));
    ASSERT_EQ(moves.size(), 1u);
    // The second move's note of the first sidecar now points at its new place.
    EXPECT_EQ(moves[0].packets.size(), 2u);
    // With the old path /p/A.xmp still noted here, the second repair would end in "not found",
    // since the first one moved that file away.
    EXPECT_EQ(moves[0].packets[1].path, "/q/B.xmp");
    EXPECT_TRUE(rn::apply_repair(disk, moves, 5));  // past the end: nothing
    // Index 0 again: the finished move was erased, so the second one has slid to the front.
    ASSERT_TRUE(rn::apply_repair(disk, moves, 0));
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"/q/B.CR3.xmp", "/q/B.xmp"}));
}

TEST(SidecarRepair, ASharedMoveCopiesAndKeepsTheOldNote) {
    FoldingDisk disk;
    disk.put("/p/A.JPG", "jpeg");
    disk.put("/p/A.xmp", "stem");
    std::vector<rn::SidecarMove> moves{{"/p/A.xmp", "/p/B.xmp", {retained(disk, "/p/A.xmp")}, true}};
    // The value says how the repair will be done: true for a copy, false for a move. It is
    // separate from refusal, which comes back as an error.
    EXPECT_EQ(moves[0].validate_repair(disk), true);
    ASSERT_TRUE(rn::apply_repair(disk, moves, 0));
    // The source stays beside A.JPG, which still has the same stem; a rename would have taken the
    // sidecar from it.
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"/p/A.JPG", "/p/A.xmp", "/p/B.xmp"}));
}

TEST(PacketNotes, AdvanceFollowsMovesAndKeepsCopies) {
    FoldingDisk disk;
    disk.put("/p/A.xmp", "stem");
    std::vector<rn::RetainedPacket> packets{retained(disk, "/p/A.xmp")};
    // The lookup goes by the disk's idea of one file, so another letter case finds the note. What
    // comes back is the path as noted, not as asked for.
    EXPECT_EQ(rn::packet_aliases(packets, "/p/a.XMP", disk), std::vector<std::string>{"/p/A.xmp"});
    EXPECT_TRUE(rn::packet_aliases(packets, "/p/other.xmp", disk).empty());

    ASSERT_TRUE(disk.copy_no_replace("/p/A.xmp", "/q/A.xmp"));
    // The flag says that the old place still holds its file. With true a second note is added for
    // /q/A.xmp carrying the same version; with false, as below, the note changes its path and the
    // count stays at 2.
    rn::advance_packets(packets, std::vector<std::string>{"/p/A.xmp"}, "/q/A.xmp", true, disk);
    ASSERT_EQ(packets.size(), 2u);  // a copy keeps the old note
    EXPECT_EQ(packets[1].version, packets[0].version);

    ASSERT_TRUE(disk.rename_no_replace("/q/A.xmp", "/r/A.xmp"));
    rn::advance_packets(packets, std::vector<std::string>{"/q/A.xmp"}, "/r/A.xmp", false, disk);
    ASSERT_EQ(packets.size(), 2u);  // the moved-away place is gone
    EXPECT_EQ(packets[1].path, "/r/A.xmp");

    rn::advance_packets(packets, std::vector<std::string>{"/r/A.xmp"}, "/r/./A.xmp", true, disk);
    EXPECT_EQ(packets.size(), 2u);  // already noted there
    // No note exists for the source, so there is no version to carry over and nothing is added for
    // /s/A.xmp.
    rn::advance_packets(packets, std::vector<std::string>{"/nowhere.xmp"}, "/s/A.xmp", false, disk);
    EXPECT_EQ(packets.size(), 2u);
}

TEST(SidecarRepair, WritingASidecarFinishesTheMovesTouchingItFirst) {
    FoldingDisk disk;
    disk.put("/p/A.xmp", "stem");
    disk.put("/p/C.xmp", "other");
    std::vector<rn::SidecarMove> moves{{"/p/A.xmp", "/q/B.xmp", {retained(disk, "/p/A.xmp")}},
                                       {"/p/C.xmp", "/q/D.xmp", {retained(disk, "/p/C.xmp")}}};
    // Gives the folder an entry of its own, so that /Q and /q can be recognised as one place while
    // B.xmp is still absent.
    disk.put("/q", "");
    EXPECT_TRUE(moves[0].touches("/Q/B.xmp", disk));  // not there yet, its folder spelled differently
    // The file isn't there to be compared, so its name has to match letter for letter; only the
    // folder may be spelled differently.
    EXPECT_FALSE(moves[0].touches("/q/b.xmp", disk));
    EXPECT_FALSE(moves[0].touches("/q/D.xmp", disk));

    ASSERT_TRUE(rn::retry_sidecars_for_paths(disk, moves, std::vector<std::string>{"/q/B.xmp"}));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].from, "/p/C.xmp");
    EXPECT_EQ(disk.at("/q/B.xmp")->bytes, "stem");

    // Some other file at the path being written: the write is refused and nothing moves.
    disk.put("/p/E.xmp", "stranger");
    // /q/D.xmp brings in the remaining move, whose own ends are fine. The refusal comes from
    // /p/E.xmp, a path in the same request that is occupied though no move names it, so the
    // message pairs that path with a move between two others.
    auto refused = rn::retry_sidecars_for_paths(disk, moves, std::vector<std::string>{"/p/E.xmp", "/q/D.xmp"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "/p/E.xmp already exists while repairing /p/C.xmp → /q/D.xmp");
    EXPECT_EQ(moves.size(), 1u);
    EXPECT_TRUE(disk.at("/p/C.xmp"));
}

}  // namespace
