/*
 * Runs FsStore against real files in a temporary folder and checks the outcome on disk as well as
 * the returned values. Reads have three outcomes: an error, a success holding nothing when the
 * name is missing, and a success holding the bytes. Whole-file writes go through a staging file
 * beside the target, so the tests look at the folder's names afterwards to see that none is left.
 * Appends keep a file open between calls, which makes the order of append, replace, truncate and
 * remove matter.
 */
#include "zorva/catalog/store/fs_store.h"

#include <unistd.h>

#include "temp_folder.h"

namespace {

using zorva::catalog::store::FsStore;
using zorva::catalog::store::IoResult;
using zorva::catalog::store::OutStream;
namespace fs = std::filesystem;

using FsStoreTest = zorva_test::TempFolder;
using Names = std::vector<std::string>;

TEST_F(FsStoreTest, MissingFilesReadAsNoneAndAreNotCreatedByTruncate) {
    FsStore store(dir);
    auto r = store.read("catalog.log");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_value());
    // Cutting a missing file succeeds without doing anything; the empty folder below shows that no
    // empty log was made.
    ASSERT_TRUE(store.truncate("catalog.log", 0));
    EXPECT_EQ(names(), Names{});
    EXPECT_EQ(store.describe(), dir.string());
}

// Reading lands the bytes straight in the result's buffer: every size around its first
// fill and beyond gives back the file exactly, and so do large files, read in slices on
// several threads (the last slice a short one).
TEST_F(FsStoreTest, ReadGivesBackEveryByteWhateverTheSize) {
    FsStore store(dir);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                   std::size_t{65537}, std::size_t{1} << 20, (std::size_t{3} << 20) + 7,
                                   std::size_t{32} << 20, (std::size_t{41} << 20) + 13}) {
        std::string bytes(size, '\0');
        // The pattern repeats every 251 bytes, a prime, so slices of a power of two put in the
        // wrong place would not match. Adding the size shifts the pattern from one file to the
        // next.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + size) % 251);
        ASSERT_TRUE(store.write_atomic("catalog.snap", bytes));
        auto r = store.read("catalog.snap");
        ASSERT_TRUE(r && r->has_value()) << size;
        EXPECT_EQ(**r, bytes) << size;
    }
}

// Read in place, small files and large ones: the bytes are the file's, and the padding after
// them reads as zeros, also where the file ends on a page boundary.
TEST_F(FsStoreTest, ReadInPlaceGivesTheBytesAndZeroPaddingSmallOrLarge) {
    FsStore store(dir);
    constexpr std::size_t PADDING = 64;
    // A file of exactly one page has its padding start on the next page, beyond what a plain
    // mapping of the file covers.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct Case {
        std::size_t size;
    };
    // The last size ends 30 bytes before a MiB boundary, so its 64 bytes of padding cross it: 30
    // before and 34 after.
    for (const Case k : {Case{0}, Case{1}, Case{page}, Case{(std::size_t{32} << 20) - 1}, Case{std::size_t{32} << 20},
                         Case{(std::size_t{33} << 20) + 7}, Case{(std::size_t{33} << 20) - 30}}) {
        std::string bytes(k.size, '\0');
        // The added 1 keeps every byte between 1 and 251, so a zero after the text can only be
        // padding and not file content.
        for (std::size_t i = 0; i < k.size; ++i) bytes[i] = static_cast<char>((i * 131 + k.size) % 251 + 1);
        ASSERT_TRUE(store.write_atomic("catalog.snap", bytes));
        auto r = store.read_in_place("catalog.snap", PADDING);
        ASSERT_TRUE(r && r->has_value()) << k.size;
        const auto& held = **r;
        ASSERT_EQ(held.text().size(), k.size);
        EXPECT_TRUE(held.text() == bytes) << k.size;
        // This view looks past the end of text() on purpose; that is only allowed because the same
        // PADDING was asked of read_in_place.
        const std::string_view after(held.text().data() + k.size, PADDING);
        EXPECT_EQ(after, std::string(PADDING, '\0')) << k.size;
    }
    // Moved, the bytes stay readable where the view says; let go, the view is empty.
    auto r = store.read_in_place("catalog.snap", PADDING);
    ASSERT_TRUE(r && r->has_value());
    zorva::catalog::store::HeldBytes moved = std::move(**r);
    // The view is taken again from the new owner, since one taken before the move need not stay
    // valid. The file here is the last, large one of the loop.
    EXPECT_EQ(moved.text().substr(0, 3), get(dir / "catalog.snap").substr(0, 3));
    moved.release();
    EXPECT_TRUE(moved.text().empty());
    auto missing = store.read_in_place("catalog.log", PADDING);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST_F(FsStoreTest, AppendKeepsTheFileOpenUntilTheNameIsReplacedOrCut) {
    FsStore store(dir);
    ASSERT_TRUE(store.append("catalog.log", "one\n"));
    ASSERT_TRUE(store.append("catalog.log", "two\n"));
    EXPECT_EQ(get(dir / "catalog.log"), "one\ntwo\n");

    // Replacing the file must make the next append write into the new one.
    ASSERT_TRUE(store.write_atomic("catalog.log", ""));
    // Written through the descriptor of the replaced file, this line would land in a file without
    // a name and the folder's log would stay empty.
    ASSERT_TRUE(store.append("catalog.log", "three\n"));
    EXPECT_EQ(get(dir / "catalog.log"), "three\n");

    // Cutting "three\n" to 2 bytes leaves "th", and the next append has to start right there:
    // "th!\n". Writing on at the old offset 6 would leave a gap of zeros.
    ASSERT_TRUE(store.truncate("catalog.log", 2));
    ASSERT_TRUE(store.append("catalog.log", "!\n"));
    EXPECT_EQ(get(dir / "catalog.log"), "th!\n");

    // The held file is reused: an append after the name vanished goes to the open file.
    fs::remove(dir / "catalog.log");
    ASSERT_TRUE(store.append("catalog.log", "lost\n"));
    EXPECT_FALSE(fs::exists(dir / "catalog.log"));
    EXPECT_EQ(names(), Names{});
}

TEST_F(FsStoreTest, WriteAtomicRemovesAStaleStagingFileAndNeverFollowsALinkThere) {
    put(dir / "outside", "keep me");
    // The link sits at the staging name. Opening it for writing as it stands would overwrite
    // "outside", so its unchanged content shows that the link itself was removed.
    fs::create_symlink(dir / "outside", dir / "catalog.snap.tmp");
    FsStore store(dir);
    ASSERT_TRUE(store.write_atomic("catalog.snap", "new"));
    EXPECT_EQ(get(dir / "catalog.snap"), "new");
    EXPECT_EQ(get(dir / "outside"), "keep me");
    EXPECT_EQ(names(), (Names{"catalog.snap", "outside"}));

    put(dir / "catalog.snap.tmp", "left by a crash");
    auto n = store.write_atomic_with("catalog.snap", [](OutStream& out) { return out.write("newer"); });
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 5u);
    EXPECT_EQ(get(dir / "catalog.snap"), "newer");
    EXPECT_EQ(names(), (Names{"catalog.snap", "outside"}));
}

TEST_F(FsStoreTest, AFailingStreamedWriteLeavesTheTargetAndNoStagingFile) {
    put(dir / "catalog.snap", "old");
    FsStore store(dir);
    // The writer fails after handing over 3 MiB, when a staging file may already hold data. Its
    // own error must reach the caller unchanged, and the old target must survive.
    auto r = store.write_atomic_with("catalog.snap", [](OutStream& out) -> IoResult<void> {
        (void)out.write(std::string(3 << 20, 'x'));
        return std::unexpected(zorva::fsx::IoError::make(zorva::fsx::IoKind::Other, "writer gave up"));
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "writer gave up");
    EXPECT_EQ(get(dir / "catalog.snap"), "old");
    EXPECT_EQ(names(), Names{"catalog.snap"});
}

TEST_F(FsStoreTest, StreamedWriteCountsEveryByteAcrossTheBuffer) {
    FsStore store(dir);
    // The 17 odd bytes keep the writes from lining up with a buffer of a round size. The total is
    // 3 * 1048593 + 4 = 3145783 bytes.
    const std::string big((1 << 20) + 17, 'a');
    auto n = store.write_atomic_with("big", [&](OutStream& out) -> IoResult<void> {
        for (int i = 0; i < 3; ++i)
            if (auto r = out.write(big); !r) return r;
        return out.write("tail");
    });
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 3 * big.size() + 4);
    EXPECT_EQ(fs::file_size(dir / "big"), *n);
}

TEST_F(FsStoreTest, BackgroundWriterWritesTheSnapshotWhileTheFirstStoreAppends) {
    FsStore store(dir);
    ASSERT_TRUE(store.append("catalog.log", "a\n"));
    auto writer = store.background_writer();
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write_atomic("catalog.snap", "snap"));
    // The log was opened before the background writer was made, so this append shows that the
    // first store's open file still works after the other's write.
    ASSERT_TRUE(store.append("catalog.log", "b\n"));
    EXPECT_EQ(get(dir / "catalog.log"), "a\nb\n");
    EXPECT_EQ(get(dir / "catalog.snap"), "snap");
}

TEST_F(FsStoreTest, UnreadableFilesAreErrorsNotAbsence) {
    // A directory under the file's name exists but can't be read as a file. An empty result would
    // mean that nothing is there, so this has to be an error, and one that names the file.
    fs::create_directory(dir / "catalog.snap");
    FsStore store(dir);
    auto r = store.read("catalog.snap");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("catalog.snap"), std::string::npos);
}

}  // namespace
