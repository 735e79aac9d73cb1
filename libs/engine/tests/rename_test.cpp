/*
 * Runs moves, folder changes and sidecar repairs through RealFs on actual files in a temporary
 * folder, so that the results are those of the real file system. Each test walks one folder
 * through a chain of states, and later steps build on what earlier ones left behind. Both refusals
 * and successes are checked, by the message returned and by what is on disk afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shared_tools.h"
#include "zorva/engine/cmd/view/browse.h"
#include "zorva/engine/files/rename.h"

namespace {

namespace fs = std::filesystem;
using zorva::engine::rename::FileMove;
using zorva::engine::rename::RealFs;
using zorva::engine::rename::SidecarMove;
using zorva::engine::cmd::browse::folder_on_disk;
using zorva::engine::rename::apply_repair;
using zorva::engine::rename::move_all;

// The stream is a temporary and closes at once, so the content can be read by the next statement.
// An existing file is emptied first.
void touch(const fs::path& p, const std::string& content = "x") { std::ofstream(p) << content; }

// A file that can't be opened reads as an empty string, the same as an empty file; checks for
// absence use fs::exists instead.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RealFs, MovesFilesAndPutsThemBackWhenOneIsRefused) {
    const zorva_test::TempDir t;
    fs::create_directory(t / "to");
    touch(t / "a.jpg", "a");
    touch(t / "b.jpg", "b");
    touch(t / "to/b.jpg", "someone else's");
    RealFs disk;

    // The order matters: a.jpg moves first and b.jpg is then refused, so there is a finished move
    // to take back. The other way round nothing would have to be undone.
    const std::vector<FileMove> two{{(t / "a.jpg").string(), (t / "to/a.jpg").string()},
                                    {(t / "b.jpg").string(), (t / "to/b.jpg").string()}};
    auto r = move_all(disk, two);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, (t / "to/b.jpg").string() + " already exists");
    // No file is left at its new place, so the same list can be run again once the obstacle is
    // removed.
    EXPECT_TRUE(r.error().stuck.empty());
    EXPECT_EQ(read(t / "a.jpg"), "a");  // back where it was
    EXPECT_EQ(read(t / "to/b.jpg"), "someone else's");  // never replaced
    EXPECT_FALSE(fs::exists(t / "to/a.jpg"));

    fs::remove(t / "to/b.jpg");
    ASSERT_TRUE(move_all(disk, two));
    EXPECT_EQ(read(t / "to/a.jpg"), "a");
    EXPECT_EQ(read(t / "to/b.jpg"), "b");
}

TEST(RealFs, FolderChangesAndSidecarRepairs) {
    const zorva_test::TempDir t;
    RealFs disk;
    const auto a = (t / "A").string(), b = (t / "B").string();
    // The two paths choose the action: an empty first one creates the second, two paths rename,
    // and an empty second one removes the first. No value means success; otherwise the cause is
    // returned.
    EXPECT_EQ(folder_on_disk(disk, "", a), std::nullopt);
    EXPECT_TRUE(fs::is_directory(a));
    using zorva::base::ErrorCause, zorva::base::ErrorKind;
    EXPECT_EQ(folder_on_disk(disk, "", a), (ErrorCause{ErrorKind::Invalid, a + " already exists"}));
    EXPECT_EQ(folder_on_disk(disk, a, b), std::nullopt);
    EXPECT_TRUE(fs::is_directory(b));
    touch(t / "B/photo.jpg");
    EXPECT_TRUE(folder_on_disk(disk, b, "").has_value());  // not empty: stays
    EXPECT_EQ(folder_on_disk(disk, (t / "B/photo.jpg").string(), ""),
              (ErrorCause{ErrorKind::Invalid, (t / "B/photo.jpg").string() + " is not a folder"}));
    EXPECT_EQ(folder_on_disk(disk, (t / "gone").string(), ""),
              (ErrorCause{ErrorKind::NotFound, (t / "gone").string() + " is not a folder"}));
    fs::remove(t / "B/photo.jpg");
    EXPECT_EQ(folder_on_disk(disk, b, ""), std::nullopt);
    EXPECT_FALSE(fs::exists(b));

    touch(t / "1.xmp");
    touch(t / "taken.xmp");
    const SidecarMove fine{(t / "1.xmp").string(), (t / "2.xmp").string()};
    EXPECT_EQ(fine.validate_repair(disk), false);  // moved, not copied
    EXPECT_EQ((SidecarMove{(t / "1.xmp").string(), (t / "taken.xmp").string()}.validate_repair(disk)).error().message,
              (t / "taken.xmp").string() + " already exists while repairing " + (t / "1.xmp").string() + " → " +
                  (t / "taken.xmp").string());
    // The first move can be done and the second has no source. After the first is erased, index 0
    // means the second, so the same call now fails and leaves its entry for another try.
    std::vector<SidecarMove> moves{fine, {(t / "gone.xmp").string(), (t / "4.xmp").string()}};
    EXPECT_TRUE(apply_repair(disk, moves, 0));
    ASSERT_EQ(moves.size(), 1u);  // the completed one is off the list
    EXPECT_TRUE(fs::exists(t / "2.xmp"));
    EXPECT_FALSE(apply_repair(disk, moves, 0));  // its source is gone: it stays
    EXPECT_EQ(moves.size(), 1u);
}

}  // namespace
