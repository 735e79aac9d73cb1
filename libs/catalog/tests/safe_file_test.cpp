/*
 * Checks two ways of writing a file, in a real folder supplied by the fixture: the write_atomic
 * family, which replaces a target, and write_new_unique, which takes the first free name from a
 * source and must not overwrite. Besides the contents, many tests compare the complete folder
 * listing, so a leftover temporary file fails them. The WriteNewUnique tests repeat for several
 * kinds of volume by swapping the link and rename calls for failing ones, which reaches the
 * fallbacks whatever disk the tests run on.
 */
#include "zorva/catalog/safe_file/safe_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "temp_folder.h"

namespace {

namespace sf = zorva::catalog::safe_file;
namespace fs = std::filesystem;
using zorva::fsx::IoError;
using zorva::fsx::IoKind;
using zorva::fsx::IoResult;
using Names = std::vector<std::string>;

using SafeFile = zorva_test::TempFolder;

TEST_F(SafeFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    put(dir / "ui.json", "old");
    ASSERT_TRUE(sf::write_atomic(dir / "ui.json", "new"));
    EXPECT_EQ(get(dir / "ui.json"), "new");
    ASSERT_TRUE(sf::write_atomic_nosync(dir / "export.jpg", "pixels"));
    EXPECT_EQ(get(dir / "export.jpg"), "pixels");
    // The streaming form reports the number of bytes written, here the 8 of "streamed".
    auto n = sf::write_atomic_with(dir / "ui.json", [](sf::OutStream& out) { return out.write("streamed"); });
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 8u);
    EXPECT_EQ(names(), (Names{"export.jpg", "ui.json"}));
}

TEST_F(SafeFile, ATargetWithoutAFolderIsWrittenInTheCurrentFolder) {
    const fs::path before = fs::current_path();
    // A bare file name has an empty parent path, so the write has to fall back to the current
    // folder. That folder belongs to the whole process, so it is restored before the first
    // assertion can leave the test early.
    fs::current_path(dir);
    auto r = sf::write_atomic("plain.txt", "here");
    fs::current_path(before);
    ASSERT_TRUE(r);
    EXPECT_EQ(get(dir / "plain.txt"), "here");
    EXPECT_EQ(names(), Names{"plain.txt"});
}

TEST_F(SafeFile, APathWithoutAFileNameIsRefused) {
    // Joining an empty name leaves a trailing separator, so the path names the folder and has no
    // file name part.
    auto r = sf::write_atomic(dir / "", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason(), IoKind::InvalidInput);
    EXPECT_EQ(r.error().message(), (dir / "").native() + " is not a file path");
}

TEST_F(SafeFile, OnlyARegularFileIsReplacedAndItKeepsItsPermissions) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    auto piped = sf::write_atomic(dir / "pipe", "x");
    ASSERT_FALSE(piped);
    EXPECT_EQ(piped.error().message(), (dir / "pipe").native() + " is not a regular file");
    // A rename onto the pipe would have succeeded and turned it into an ordinary file, so the test
    // checks its type as well as the error.
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(sf::write_atomic(dir / "folder", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));

    put(dir / "kept", "old");
    // Replacing a file by renaming a new one over it would also bring the new file's mode, so the
    // old mode has to be carried across. chmod sets 0640 exactly, whatever the umask is.
    ASSERT_EQ(::chmod((dir / "kept").c_str(), 0640), 0);
    ASSERT_TRUE(sf::write_atomic(dir / "kept", "new"));
    EXPECT_EQ(get(dir / "kept"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The three are pipe, folder and kept.
    EXPECT_EQ(names().size(), 3u);  // no temporary file left
}

TEST_F(SafeFile, TemporaryNamesLeftByACrashAreSkipped) {
    // The counter is process-wide; claim every name it can reach in this test.
    for (int n = 0; n < 200; ++n) put(dir / fmt::format(".zorva-{}-{}.tmp", ::getpid(), n), "stale");
    ASSERT_TRUE(sf::write_atomic(dir / "target", "fresh"));
    EXPECT_EQ(get(dir / "target"), "fresh");
    // A taken name must be stepped over, not opened and truncated, so the stale file still has its
    // old content.
    EXPECT_EQ(get(dir / fmt::format(".zorva-{}-0.tmp", ::getpid())), "stale");
    EXPECT_EQ(names().size(), 201u);
}

TEST_F(SafeFile, AWriterThatFailsHalfWayLeavesTheTargetAndNoTemporaryFile) {
    put(dir / "target", "old");
    auto r = sf::write_atomic_with(dir / "target", [](sf::OutStream& out) -> IoResult<void> {
        (void)out.write(std::string(2 << 20, 'x'));
        // The writer's own error must reach the caller unchanged. It comes after 2 MiB has been
        // handed to the stream, whose result is ignored on purpose so that this error is the one
        // returned.
        return std::unexpected(IoError::make(IoKind::Other, "out of ideas"));
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "out of ideas");
    EXPECT_EQ(get(dir / "target"), "old");
    EXPECT_EQ(names(), Names{"target"});
}

TEST_F(SafeFile, SameFileFollowsLinksAndIsFalseForMissingPaths) {
    put(dir / "a", "x");
    put(dir / "b", "x");
    fs::create_symlink(dir / "a", dir / "link");
    EXPECT_TRUE(sf::same_file(dir / "a", dir / "link"));
    // The two files have equal content but are separate files, so identity is what counts.
    EXPECT_FALSE(sf::same_file(dir / "a", dir / "b"));
    EXPECT_FALSE(sf::same_file(dir / "a", dir / "missing"));
}

// Candidates "merged.dng", "merged-1.dng", ... up to `limit` of them.
sf::NameSource numbered(const fs::path& folder, int limit) {
    // The count lives inside the lambda, so each call moves on to the next candidate. With a limit
    // of 3 it gives merged.dng, merged-1.dng and merged-2.dng, then nothing.
    return [folder, limit, n = 0]() mutable -> std::optional<fs::path> {
        if (n >= limit) return std::nullopt;
        const int i = n++;
        return folder / (i == 0 ? std::string("merged.dng") : fmt::format("merged-{}.dng", i));
    };
}

IoResult<void> refuse(int err) { return std::unexpected(IoError::from_errno(err, "injected")); }

// What a file system can do. The name becomes part of the test name, so it may hold only letters,
// digits and underscores.
struct Volume {
    const char* name;
    bool links;
    bool exclusive_rename;
};

class WriteNewUnique : public zorva_test::TempFolder, public ::testing::WithParamInterface<Volume> {
protected:
    // Starts from the real system calls and replaces only those the volume lacks. EPERM is what
    // link reports on a file system without hard links.
    sf::PlaceCalls calls() const {
        sf::PlaceCalls c = sf::PlaceCalls::system();
        if (!GetParam().links) c.link = [](const fs::path&, const fs::path&) { return refuse(EPERM); };
        if (!GetParam().exclusive_rename)
            c.rename_no_replace = [](const fs::path&, const fs::path&) -> IoResult<void> {
                // The error is built by hand so that its kind is surely Unsupported, which tells a
                // missing feature from a name already taken.
                return std::unexpected(IoError{IoKind::Unsupported, EINVAL, "unsupported"});
            };
        return c;
    }
};

TEST_P(WriteNewUnique, NeverReplacesAnExistingFile) {
    put(dir / "merged.dng", "first");
    put(dir / "merged-1.dng", "second");
    // Two names are taken, so the third candidate must win on each volume, even where neither a
    // link nor an exclusive rename is there to detect the clash.
    auto r = sf::write_new_unique(numbered(dir, 10), "third", calls());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, dir / "merged-2.dng");
    EXPECT_EQ(get(dir / "merged.dng"), "first");
    EXPECT_EQ(get(dir / "merged-1.dng"), "second");
    EXPECT_EQ(get(dir / "merged-2.dng"), "third");
    EXPECT_EQ(names(), (Names{"merged-1.dng", "merged-2.dng", "merged.dng"}));
}

TEST_P(WriteNewUnique, RunningOutOfNamesIsAnErrorAndTouchesNothing) {
    put(dir / "merged.dng", "first");
    auto r = sf::write_new_unique(numbered(dir, 1), "late", calls());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason(), IoKind::AlreadyExists);
    // The message names the candidate that was taken. A source that yields no name at all is a
    // different error, InvalidInput, tested below.
    EXPECT_EQ(r.error().message(), (dir / "merged.dng").native() + ": no free file name");
    EXPECT_EQ(get(dir / "merged.dng"), "first");
    EXPECT_EQ(names(), Names{"merged.dng"});
}

INSTANTIATE_TEST_SUITE_P(Volumes, WriteNewUnique,
                         ::testing::Values(Volume{"HardLinks", true, true}, Volume{"NoHardLinks", false, true},
                                           Volume{"NeitherLinksNorExclusiveRename", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafeFile, WriteNewUniqueNeedsAName) {
    auto r = sf::write_new_unique([] { return std::optional<fs::path>{}; }, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason(), IoKind::InvalidInput);
    EXPECT_EQ(r.error().message(), "no file name to write");
}

TEST_F(SafeFile, WriteNewUniqueStopsOnAFailureOtherThanATakenName) {
    sf::PlaceCalls c = sf::PlaceCalls::system();
    c.link = [](const fs::path&, const fs::path&) { return refuse(EPERM); };
    // The refused link leads on to the rename, as on a volume without hard links. EACCES means
    // neither a taken name nor a missing feature, so the write ends there with that code, although
    // four candidates remain, and its temporary file is removed.
    c.rename_no_replace = [](const fs::path&, const fs::path&) { return refuse(EACCES); };
    auto r = sf::write_new_unique(numbered(dir, 5), "x", c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), EACCES);
    EXPECT_EQ(names(), Names{});
}

}  // namespace
