/*
 * Drives the writers that fill a temporary file beside the target and then give it the final name,
 * and checks which names and contents remain in a fresh folder. A leftover temporary file shows up
 * as an extra entry in names(), so that check matters as much as the contents. Failures and
 * limited volumes are played by replacing single functions in a copy of the FileCalls table.
 * Recorded wraps the table to compare the order of calls, and WriteNewUnique repeats its tests on
 * volumes with and without hard links and exclusive renames.
 */
#include "zorva/fsx/safe_write.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include <fmt/format.h>

#include "fsx_folder.h"

namespace {

namespace fsx = zorva::fsx;
namespace fs = std::filesystem;
using zorva::fsx::FileCalls;
using zorva::fsx::IoError;
using zorva::fsx::IoKind;
using zorva::fsx::IoResult;
using zorva::fsx::Sync;
using Names = std::vector<std::string>;

using SafeWrite = fsx_test::Folder;

// Checks the process id in the prefix and the ending, but not the counter between them, whose
// value depends on the tests run before.
bool is_temp_name(const std::string& name) {
    return name.starts_with(fmt::format(".zorva-{}-", ::getpid())) && name.ends_with(".tmp");
}

TEST_F(SafeWrite, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    put(dir / "ui.json", "old");
    ASSERT_TRUE(fsx::replace(dir / "ui.json", "new"));
    EXPECT_EQ(get(dir / "ui.json"), "new");
    ASSERT_TRUE(fsx::replace(dir / "export.jpg", "pixels", Sync::No));
    EXPECT_EQ(get(dir / "export.jpg"), "pixels");
    auto n = fsx::replace_with(dir / "ui.json", [](fsx::OutStream& out) { return out.write("streamed"); });
    ASSERT_TRUE(n);
    // The result is the number of bytes written: "streamed" has 8.
    EXPECT_EQ(*n, 8u);
    EXPECT_EQ(names(), (Names{"export.jpg", "ui.json"}));
}

TEST_F(SafeWrite, ATargetWithoutAFolderIsWrittenInTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    auto r = fsx::replace("plain.txt", "here");
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // later tests in this folder.
    fs::current_path(before);
    ASSERT_TRUE(r);
    EXPECT_EQ(get(dir / "plain.txt"), "here");
    EXPECT_EQ(names(), Names{"plain.txt"});
}

TEST_F(SafeWrite, APathWithoutAFileNameIsRefused) {
    // Appending an empty name leaves a path that ends in a slash and has no file name.
    auto r = fsx::replace(dir / "", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason(), IoKind::InvalidInput);
    EXPECT_EQ(r.error().message(), (dir / "").native() + " is not a file path");
}

TEST_F(SafeWrite, OnlyARegularFileIsReplacedAndItKeepsItsPermissions) {
    // A rename would put a plain file in the place of the pipe without any error, so the refusal
    // has to come from a check of the target's type.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    auto piped = fsx::replace(dir / "pipe", "x");
    ASSERT_FALSE(piped);
    EXPECT_EQ(piped.error().message(), (dir / "pipe").native() + " is not a regular file");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(fsx::replace(dir / "folder", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));

    put(dir / "kept", "old");
    // The set-user-id bit is there to be lost: 04640 must come back as 0640, while the read and
    // write bits carry over to the new file.
    ASSERT_EQ(::chmod((dir / "kept").c_str(), 04640), 0);
    ASSERT_TRUE(fsx::replace(dir / "kept", "new"));
    EXPECT_EQ(get(dir / "kept"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "never set-user-id onto new contents";
    // The three names are "pipe", "folder" and "kept".
    EXPECT_EQ(names().size(), 3u);  // no temporary file left
}

TEST_F(SafeWrite, TemporaryNamesTakenByACrashOrALinkAreSkipped) {
    // The counter is process-wide; claim every name it can reach in this test.
    for (int n = 0; n < 200; ++n) put(dir / fsx::temp_name(::getpid(), n), "stale");
    zorva_test::TempDir elsewhere;
    // These links dangle, so a create that followed one would make "planted" in the other folder.
    // The check at the end looks for exactly that file.
    for (int n = 200; n < 210; ++n) fs::create_symlink(elsewhere / "planted", dir / fsx::temp_name(::getpid(), n));
    ASSERT_TRUE(fsx::replace(dir / "target", "fresh"));
    EXPECT_EQ(get(dir / "target"), "fresh");
    EXPECT_EQ(get(dir / fsx::temp_name(::getpid(), 0)), "stale");
    // 200 stale files, 10 links and the target make 211; a temporary file left behind would make
    // 212.
    EXPECT_EQ(names().size(), 211u);
    EXPECT_FALSE(fs::exists(elsewhere / "planted")) << "never written through a link";
}

TEST_F(SafeWrite, AWriterThatFailsHalfWayLeavesTheTargetAndNoTemporaryFile) {
    put(dir / "target", "old");
    // Two MiB go out before the writer gives up, so the failure comes with data already written.
    // The writer's own error must reach the caller with its message unchanged.
    auto r = fsx::replace_with(dir / "target", [](fsx::OutStream& out) -> IoResult<void> {
        (void)out.write(std::string(2 << 20, 'x'));
        return std::unexpected(IoError::make(IoKind::Other, "out of ideas"));
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "out of ideas");
    EXPECT_EQ(get(dir / "target"), "old");
    EXPECT_EQ(names(), Names{"target"});
}

// The calls of a table in order, with the file or folder each touched.
struct Recorded {
    FileCalls calls = FileCalls::system();
    std::vector<std::string> log;
    // Maps a descriptor to the name it was opened under, because fsync is given nothing but the
    // number. A reused number is simply overwritten by the next open.
    std::map<int, std::string> open;

    // The wrappers keep `this`, so the object must stay where it is and outlive any use of
    // `calls`.
    explicit Recorded(const fs::path& dir) {
        // The wrappers forward to this untouched copy, not to `calls`, where they would call
        // themselves.
        const auto real = FileCalls::system();
        const auto name = [dir](const fs::path& p) { return p == dir ? std::string("folder") : p.filename().string(); };
        calls.create_new = [this, real, name](const fs::path& p) {
            const int fd = real.create_new(p);
            // Temporary names hold a process id and a counter, so they are logged as "temp" to
            // give the same text in every run.
            open[fd] = is_temp_name(name(p)) ? "temp" : name(p);
            log.push_back("create " + open[fd]);
            return fd;
        };
        // Opening is not logged, but the name is noted so that a later sync of the folder reads
        // "fsync folder".
        calls.open_read = [this, real, name](const fs::path& p) {
            const int fd = real.open_read(p);
            open[fd] = name(p);
            return fd;
        };
        calls.fsync = [this, real](int fd) {
            log.push_back("fsync " + open[fd]);
            return real.fsync(fd);
        };
        calls.rename_over = [this, real, name](const fs::path& from, const fs::path& to) {
            log.push_back("rename over " + name(to));
            return real.rename_over(from, to);
        };
        calls.rename_no_replace = [this, real, name](const fs::path& from, const fs::path& to) {
            log.push_back("rename to " + name(to));
            return real.rename_no_replace(from, to);
        };
    }
};

// Syncing the file first keeps a crash from leaving the final name on contents that never reached
// the disk; syncing the folder afterwards makes the rename itself last. With Sync::No neither sync
// may appear.
TEST_F(SafeWrite, TheFileIsSyncedBeforeItsRenameAndItsFolderAfter) {
    struct Case {
        const char* what;
        std::function<bool(const FileCalls&)> write;
        Names calls;
    };
    // For write_new, value_or(false) turns an error into the same false as a taken name, so either
    // one fails the case.
    const Case cases[] = {
        {"replace", [&](const FileCalls& c) { return fsx::replace(dir / "a.xmp", "new", Sync::Yes, c).has_value(); },
         {"create temp", "fsync temp", "rename over a.xmp", "fsync folder"}},
        {"replace unsynced", [&](const FileCalls& c) { return fsx::replace(dir / "a.jpg", "new", Sync::No, c).has_value(); },
         {"create temp", "rename over a.jpg"}},
        {"a new file", [&](const FileCalls& c) { return fsx::write_new(dir / "b.dng", "new", Sync::Yes, c).value_or(false); },
         {"create temp", "fsync temp", "rename to b.dng", "fsync folder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case starts with an empty log.
        Recorded recorded(dir);
        ASSERT_TRUE(c.write(recorded.calls));
        EXPECT_EQ(recorded.log, c.calls);
    }
    EXPECT_EQ(names(), (Names{"a.jpg", "a.xmp", "b.dng"}));
}

TEST_F(SafeWrite, AFailureAtAnyStepLeavesTheOldFileAndNoTemporaryOne) {
    const char* steps[] = {"create_new", "write", "fsync", "close", "rename_over"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        // Written again in each round, so every step starts from the same old contents.
        put(dir / "IMG_1.xmp", "old");
        FileCalls calls = FileCalls::system();
        const std::string which = step;
        // One step fails per round and the rest are real. The close case closes the descriptor
        // first and then reports EIO, so the test itself leaks none.
        if (which == "create_new")
            calls.create_new = [](const fs::path&) { return errno = ENOSPC, -1; };
        else if (which == "write")
            calls.write = [](int, const void*, std::size_t) -> ssize_t { return errno = ENOSPC, -1; };
        else if (which == "fsync")
            calls.fsync = [](int) { return errno = EIO, -1; };
        else if (which == "close")
            calls.close = [real = calls.close](int fd) { return real(fd), errno = EIO, -1; };
        else
            calls.rename_over = [](const fs::path&, const fs::path&) { return errno = EIO, -1; };
        EXPECT_FALSE(fsx::replace(dir / "IMG_1.xmp", "new", Sync::Yes, calls));
        EXPECT_EQ(get(dir / "IMG_1.xmp"), "old");
        EXPECT_EQ(names(), Names{"IMG_1.xmp"});
    }
}

TEST_F(SafeWrite, APartFileGetsItsNameOnlyWhenCommittedAndGoesWhenDropped) {
    // A neighbour with a likely name for a partial download; it must survive both the dropped and
    // the committed file.
    put(dir / "show.pdf.part", "another program's download");
    {
        // create() takes the final path, but the file gets a temporary name in the same folder.
        // Leaving this block destroys it uncommitted, which removes it.
        auto part = fsx::TempFile::create(dir / "show.pdf");
        ASSERT_TRUE(part);
        ASSERT_TRUE(part->write("half a document"));
        EXPECT_TRUE(is_temp_name(part->path().filename().string())) << part->path();
        EXPECT_EQ(part->path().parent_path(), dir);
    }
    EXPECT_EQ(names(), Names{"show.pdf.part"}) << "dropped uncommitted, only its own file goes";

    auto part = fsx::TempFile::create(dir / "show.pdf");
    ASSERT_TRUE(part);
    // The caller writes, syncs and closes the file it was handed.
    const int fd = part->release();
    // After release() the descriptor belongs to the test, while `part` still holds the path and
    // can rename it.
    ASSERT_EQ(::write(fd, "%PDF", 4), 4);
    ASSERT_EQ(::fsync(fd), 0);
    ASSERT_EQ(::close(fd), 0);
    // Committing needs an rvalue, which marks the object as used up.
    ASSERT_TRUE(std::move(*part).replace(Sync::Yes));
    EXPECT_EQ(get(dir / "show.pdf"), "%PDF");
    EXPECT_EQ(get(dir / "show.pdf.part"), "another program's download");
    EXPECT_EQ(names(), (Names{"show.pdf", "show.pdf.part"}));
}

TEST_F(SafeWrite, ATableAtAnOpenFolderNeverWritesThroughTheLinkPutInItsPlace) {
    fs::create_directory(dir / "cache");
    const int folder = ::open((dir / "cache").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The open descriptor follows the folder to its new name, while the old name becomes a link to
    // another folder. A writer that looked up "cache" again would end up there.
    fs::rename(dir / "cache", dir / "moved");
    zorva_test::TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), dir / "cache");
    const FileCalls at = FileCalls::at(folder);
    // The target is a bare name, which this table resolves against the open folder. The descriptor
    // is closed only after the write is done.
    ASSERT_TRUE(fsx::replace("thumb.bnthumb", "pixels", Sync::No, at));
    ::close(folder);
    EXPECT_EQ(get(dir / "moved" / "thumb.bnthumb"), "pixels");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(SafeWrite, SameFileFollowsLinksAndIsFalseForMissingPaths) {
    put(dir / "a", "x");
    put(dir / "b", "x");
    fs::create_symlink(dir / "a", dir / "link");
    EXPECT_TRUE(fsx::same_file(dir / "a", dir / "link"));
    // The contents are equal, so a true here would mean that bytes were compared instead of file
    // identity.
    EXPECT_FALSE(fsx::same_file(dir / "a", dir / "b"));
    EXPECT_FALSE(fsx::same_file(dir / "a", dir / "missing"));
}

// Candidates "merged.dng", "merged-1.dng", ... up to `limit` of them.
fsx::NameSource numbered(const fs::path& folder, int limit) {
    // The counter lives in the lambda, so each call gives the next name. With a limit of 2 the
    // calls return "merged.dng", "merged-1.dng" and then nullopt, which ends the search.
    return [folder, limit, n = 0]() mutable -> std::optional<fs::path> {
        if (n >= limit) return std::nullopt;
        const int i = n++;
        return folder / (i == 0 ? std::string("merged.dng") : fmt::format("merged-{}.dng", i));
    };
}

// Says which ways of placing a file without replacing another one work on the simulated volume;
// `name` becomes part of the test's name.
struct Volume {
    const char* name;
    bool links;
    bool exclusive_rename;
};

class WriteNewUnique : public fsx_test::Folder, public ::testing::WithParamInterface<Volume> {
protected:
    FileCalls calls() const {
        FileCalls c = FileCalls::system();
        if (!GetParam().links) c.link = [](const fs::path&, const fs::path&) { return errno = EPERM, -1; };
        if (!GetParam().exclusive_rename)
            c.rename_no_replace = [](const fs::path&, const fs::path&) -> IoResult<void> {
                // The kind is given directly, because from_errno would turn EINVAL into
                // InvalidInput, which does not say that the volume lacks this rename.
                return std::unexpected(IoError{IoKind::Unsupported, EINVAL, "unsupported"});
            };
        return c;
    }
};

TEST_P(WriteNewUnique, NeverReplacesAnExistingFile) {
    put(dir / "merged.dng", "first");
    put(dir / "merged-1.dng", "second");
    // Two of the ten candidates are taken, so the third one, "merged-2.dng", must be chosen and
    // returned.
    auto r = fsx::write_new_unique(numbered(dir, 10), "third", calls());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, dir / "merged-2.dng");
    EXPECT_EQ(get(dir / "merged.dng"), "first");
    EXPECT_EQ(get(dir / "merged-1.dng"), "second");
    EXPECT_EQ(get(dir / "merged-2.dng"), "third");
    EXPECT_EQ(names(), (Names{"merged-1.dng", "merged-2.dng", "merged.dng"}));
}

TEST_P(WriteNewUnique, RunningOutOfNamesIsAnErrorAndTouchesNothing) {
    put(dir / "merged.dng", "first");
    // fs::exists follows links and would call this name free. The link itself occupies it, so both
    // candidates are taken and the error names the first.
    fs::create_symlink(dir / "gone", dir / "merged-1.dng");
    auto r = fsx::write_new_unique(numbered(dir, 2), "late", calls());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason(), IoKind::AlreadyExists);
    EXPECT_EQ(r.error().message(), (dir / "merged.dng").native() + ": no free file name");
    EXPECT_EQ(get(dir / "merged.dng"), "first");
    EXPECT_EQ(names(), (Names{"merged-1.dng", "merged.dng"})) << "a dangling link counts as taken";
}

TEST_P(WriteNewUnique, ANewFileIsPlacedOnlyWhereNothingIs) {
    put(dir / "taken.jpg", "someone's");
    // A taken name is an ordinary answer here, false and not an error; true means that the file
    // was placed.
    EXPECT_EQ(fsx::write_new(dir / "taken.jpg", "ours", Sync::No, calls()), false);
    EXPECT_EQ(get(dir / "taken.jpg"), "someone's");
    EXPECT_EQ(fsx::write_new(dir / "free.jpg", "ours", Sync::No, calls()), true);
    EXPECT_EQ(get(dir / "free.jpg"), "ours");
    EXPECT_EQ(names(), (Names{"free.jpg", "taken.jpg"}));
}

// Two yes-or-no properties give four volumes, and each TEST_P above runs on all of them. The names
// may hold only letters and digits, as GoogleTest requires of a parameter name.
INSTANTIATE_TEST_SUITE_P(Volumes, WriteNewUnique,
                         ::testing::Values(Volume{"Both", true, true}, Volume{"NoHardLinks", false, true},
                                           Volume{"NoExclusiveRename", true, false},
                                           Volume{"NeitherLinksNorExclusiveRename", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafeWrite, WriteNewUniqueNeedsAName) {
    // A source that is empty from the start is the caller's mistake, so it gives InvalidInput,
    // unlike one whose names were all taken.
    auto r = fsx::write_new_unique([] { return std::optional<fs::path>{}; }, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason(), IoKind::InvalidInput);
    EXPECT_EQ(r.error().message(), "no file name to write");
}

TEST_F(SafeWrite, WriteNewUniqueStopsOnAFailureOtherThanATakenName) {
    FileCalls c = FileCalls::system();
    c.link = [](const fs::path&, const fs::path&) { return errno = EPERM, -1; };
    c.rename_no_replace = [](const fs::path&, const fs::path&) -> IoResult<void> {
        // EACCES does not mean that the name is taken, so it must come back with its code even
        // though five candidates were on offer.
        return std::unexpected(IoError::from_errno(EACCES, "injected"));
    };
    auto r = fsx::write_new_unique(numbered(dir, 5), "x", c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), EACCES);
    EXPECT_EQ(names(), Names{});
}

TEST_F(SafeWrite, AFileThatReadsBackDifferentIsNeverPlaced) {
    FileCalls c = FileCalls::system();
    // Flips the lowest bit of the first byte in each read, so "bytes" reads back as "cytes". The
    // end of the file and read errors pass through unchanged. The real function is captured before
    // the assignment, so the wrapper does not call itself.
    c.read = [real = c.read](int fd, void* into, std::size_t size) {
        const auto n = real(fd, into, size);
        if (n > 0) static_cast<char*>(into)[0] ^= 1;
        return n;
    };
    auto r = fsx::write_new_unique(numbered(dir, 5), "bytes", c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the written file reads back different (failing drive or connection?)");
    // The comparison has to come before the file gets its name, so neither "merged.dng" nor a
    // temporary file may remain.
    EXPECT_EQ(names(), Names{});
}

}  // namespace
