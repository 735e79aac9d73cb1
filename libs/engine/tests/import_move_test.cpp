// Verified copies and two-phase moves of photo files with their sidecars.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "import_calls.h"
#include "shared_tools.h"
#include "test_dirs.h"
#include "zorva/base/log.h"
#include "zorva/engine/import/move.h"
#include "zorva/fsx/sweep.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
namespace im = zorva::engine::import_move;
using import_calls::LogLines;
using import_calls::put;
using import_calls::Script;
using import_calls::scripted;

// Sorts the names because a directory is read in no fixed order, so callers can compare whole
// lists. Dot files are listed too, which means a leftover hidden partial shows up as an extra
// name. A folder that can't be opened gives an empty list instead of an exception, so an empty
// result also covers a folder that was never made.
std::vector<std::string> listed_names(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Tells a hard link from a copy. The device is compared as well because inode numbers are unique
// only within one volume. stat follows symbolic links, and if either path can't be read the answer
// is false, so a caller expecting false also reads the file's bytes to show it is there.
bool one_inode(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino &&
           sa.st_dev == sb.st_dev;
}

// Expected messages take their system text from the same IoError that the import code reports
// through, so no test spells out the wording of an errno.
std::string os_text(int err) { return zorva::fsx::IoError::from_errno(err).message(); }

// The source on the card is simply called "source", so the chosen name can only come from the name
// passed in. Where IMG_0001.xmp is in the folder, IMG_0001.CR2 itself is free, yet the copy
// becomes IMG_0001-1.CR2: under the first name it would be paired with a sidecar that belongs to
// something else.
TEST(ImportCopy, TakesTheFirstFreeNameWhoseSidecarNamesAreFreeToo) {
    struct Case {
        const char* what;
        std::vector<const char*> in_folder;
        const char* name;
        const char* chosen;
    };
    // The number goes between stem and extension: IMG_0001.CR2 becomes IMG_0001-1.CR2, then
    // IMG_0001-2.CR2. A name whose only dot is the first character counts as all stem, so .hidden
    // becomes .hidden-1. The row with .CR2.XMP has its ending in capitals to show that a sidecar
    // blocks a name in whatever letter case it is written.
    const Case cases[] = {
        {"a free name is kept", {}, "IMG_0001.CR2", "IMG_0001.CR2"},
        {"a taken name gets -1", {"IMG_0001.CR2"}, "IMG_0001.CR2", "IMG_0001-1.CR2"},
        {"and -2 after that", {"IMG_0001.CR2", "IMG_0001-1.CR2"}, "IMG_0001.CR2", "IMG_0001-2.CR2"},
        {"a leading dot is no extension", {".hidden"}, ".hidden", ".hidden-1"},
        {"a stem sidecar in the way", {"IMG_0001.xmp"}, "IMG_0001.CR2", "IMG_0001-1.CR2"},
        {"a full-name sidecar in the way", {"IMG_0001.CR2.XMP"}, "IMG_0001.CR2", "IMG_0001-1.CR2"},
        {"no extension at all", {"scan"}, "scan", "scan-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zorva_test::TempDir tmp;
        put(tmp / "card/source", "the photo's bytes");
        for (const char* name : c.in_folder) put(tmp / "dest" / name, "already here");
        const auto copied = im::copy_new(tmp / "card/source", tmp / "dest", c.name, std::nullopt);
        ASSERT_TRUE(copied) << copied.error();
        EXPECT_EQ(*copied, tmp / "dest" / c.chosen);
        EXPECT_EQ(zorva_test::read_text(*copied), "the photo's bytes");
        // Files that were there first must keep their bytes: a taken name is passed over, not
        // written to.
        for (const char* name : c.in_folder) EXPECT_EQ(zorva_test::read_text(tmp / "dest" / name), "already here");
    }
}

TEST(ImportCopy, CopiesEqualTheirSourcesKeepTheirTimesAndMakeTheirFolders) {
    zorva_test::TempDir tmp;
    // Three full chunks and 17 bytes more, so the copy loop has to handle several whole reads and
    // then a short one.
    std::string big(3 * im::CHUNK + 17, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all 4096-byte blocks alike. Adding i /
    // 4096 shifts each block by one: byte 0 is 0 and byte 4096 is 1. A neighbouring block written
    // twice or in the wrong place therefore changes the file.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    put(tmp / "card/DSC_1.NEF", big);
    put(tmp / "card/empty.jpg", "");
    // 400 days back, so a copy that merely carries the time of its writing can't pass the
    // comparison of times below.
    const fs::file_time_type when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(tmp / "card/DSC_1.NEF", when);
    for (const char* name : {"DSC_1.NEF", "empty.jpg"}) {
        SCOPED_TRACE(name);
        const auto hash = im::hash_file(tmp / "card" / name);
        ASSERT_TRUE(hash);
        // None of the folders lib, 2024 and 2024-05-17 exists on the first pass, so copy_new has
        // to make the whole chain. The hash taken just before is what the copy gets checked
        // against.
        const auto copied = im::copy_new(tmp / "card" / name, tmp / "lib/2024/2024-05-17", name, *hash);
        ASSERT_TRUE(copied) << copied.error();
        // An outside program compares the bytes, so the result doesn't lean on the hashing and
        // reading code being tested. The paths go through a shell and have to be quoted.
        const auto cmp = zorva_test::run("cmp " + zorva_test::shell_quote(tmp / "card" / name) + " " +
                                         zorva_test::shell_quote(*copied));
        EXPECT_EQ(cmp.status, 0) << cmp.output;
        EXPECT_EQ(fs::last_write_time(*copied), fs::last_write_time(tmp / "card" / name));
    }
    EXPECT_EQ(listed_names(tmp / "lib/2024/2024-05-17"), (std::vector<std::string>{"DSC_1.NEF", "empty.jpg"}));
}

// The scripted calls write one line per file call, a verb and then its paths, and the order of
// those lines is what is checked: create the partial, sync it, drop its cached pages, read it
// back, rename it.
TEST(ImportCopy, WritesUnderAHiddenNameAndReadsBackFromTheDisk) {
    zorva_test::TempDir tmp;
    put(tmp / "card/a.jpg", "jpeg bytes");
    auto script = std::make_shared<Script>();
    const auto copied = im::copy_new(tmp / "card/a.jpg", tmp / "dest", "a.jpg", std::nullopt, scripted(script));
    ASSERT_TRUE(copied) << copied.error();
    const auto& log = script->log;
    // The one file made beside the copy's name: under a temporary name of this process.
    const auto made = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("create_new "); });
    ASSERT_NE(made, log.end());
    const std::string partial = made->substr(std::string("create_new ").size());
    EXPECT_EQ(fs::path(partial).parent_path(), tmp / "dest");
    // The owner's process id is part of the temporary name. It lets a later sweep tell whose
    // partial it has found.
    EXPECT_EQ(zorva::fsx::temp_owner(fs::path(partial).filename().string()), ::getpid());
    // Gives the position of the first line equal to the text, or the size of the log when there is
    // none. A missing line would thus count as later than everything, which is why each position
    // is first asserted to be below `end` before two of them are compared.
    const auto at = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    const auto end = static_cast<std::ptrdiff_t>(log.size());
    ASSERT_LT(at("create_new " + partial), end);
    ASSERT_LT(at("fsync " + partial), end);
    ASSERT_LT(at("fadvise " + partial), end);
    // The search starts at the fadvise line, so only a read after the pages were dropped counts.
    // An earlier one could be answered from memory and would say nothing about what reached the
    // disk.
    const auto read_back = std::find(log.begin() + at("fadvise " + partial), log.end(), "open_read " + partial);
    ASSERT_NE(read_back, log.end());
    const auto renamed = at("rename " + partial + " " + (tmp / "dest/a.jpg").string());
    ASSERT_LT(renamed, end);
    EXPECT_LT(at("create_new " + partial), at("fsync " + partial));
    EXPECT_LT(at("fsync " + partial), at("fadvise " + partial));
    EXPECT_LT(read_back - log.begin(), renamed);
    // The folder holding the new name is synced before the copy is handed back.
    EXPECT_LT(renamed, std::find(log.begin() + renamed, log.end(), "fsync " + (tmp / "dest").string()) - log.begin());
    // Nothing is ever created under the visible name.
    EXPECT_EQ(at("create_new " + (tmp / "dest/a.jpg").string()), end);
    EXPECT_EQ(listed_names(tmp / "dest"), std::vector<std::string>{"a.jpg"});
}

// The script damages the bytes as they are written, so the copy on disk is wrong while the
// original is intact. With a hash from an earlier read, a mismatch may also mean that the file
// changed since, and the message names both causes. Without a hash the copy is compared with the
// original itself, and the message is shorter.
TEST(ImportCopy, AByteFlippedInTheCopyIsCaughtRemovedAndReported) {
    struct Case {
        bool with_hash;
        const char* reason;
    };
    const Case cases[] = {
        {true, "the copy differs from the original as it was read for the import (a bad copy, or the file changed "
               "meanwhile)"},
        {false, "the copy differs from the original"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        zorva_test::TempDir tmp;
        put(tmp / "card/a.jpg", "jpeg bytes");
        auto script = std::make_shared<Script>();
        script->flip_written = true;
        std::optional<zorva::base::Hash128> hash;
        // Taken before the damaged copy is made. In the second row `hash` stays empty, which
        // selects the comparison with the original.
        if (c.with_hash) hash = *im::hash_file(tmp / "card/a.jpg");
        const auto copied = im::copy_new(tmp / "card/a.jpg", tmp / "dest", "a.jpg", hash, scripted(script));
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().message, "copy " + (tmp / "card/a.jpg").string() + ": " + c.reason +
                                              " (nothing was imported from it; the original is untouched)");
        EXPECT_TRUE(listed_names(tmp / "dest").empty());  // no second candidate, no partial left
        EXPECT_EQ(zorva_test::read_text(tmp / "card/a.jpg"), "jpeg bytes");
    }
}

TEST(ImportCopy, ANameTakenMeanwhileMovesOnWithoutCopyingAgain) {
    zorva_test::TempDir tmp;
    put(tmp / "card/a.jpg", "jpeg bytes");
    auto script = std::make_shared<Script>();
    auto calls = scripted(script);
    // Kept before the member is replaced below, so the second attempt can still reach the scripted
    // rename and be logged.
    const auto real = calls.rename_no_replace;
    int renames = 0;
    // Plays a worker that takes the name between the check and the rename: the first call creates
    // the target and reports EEXIST, later calls go through. The lambda holds references to
    // `renames` and `real`, so both must outlive the copy.
    calls.rename_no_replace = [&](const fs::path& from, const fs::path& to) -> zorva::fsx::IoResult<void> {
        if (++renames == 1) {
            put(to, "another worker's copy");  // won the race for the first name
            return std::unexpected(zorva::fsx::IoError::from_errno(EEXIST));
        }
        return real(from, to);
    };
    const auto copied = im::copy_new(tmp / "card/a.jpg", tmp / "dest", "a.jpg", std::nullopt, calls);
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(*copied, tmp / "dest/a-1.jpg");
    // One create_new for two renames: the partial already written and verified is renamed again
    // under the next candidate, a-1.jpg, with no second pass over the card.
    EXPECT_EQ(std::count_if(script->log.begin(), script->log.end(),
                            [](const std::string& l) { return l.starts_with("create_new "); }),
              1);
    EXPECT_EQ(zorva_test::read_text(tmp / "dest/a.jpg"), "another worker's copy");
    EXPECT_EQ(listed_names(tmp / "dest"), (std::vector<std::string>{"a-1.jpg", "a.jpg"}));
}

TEST(ImportCopy, AVolumeWithoutExclusiveRenameStillGetsTheCopyUnderAFreeName) {
    zorva_test::TempDir tmp;
    put(tmp / "card/a.jpg", "jpeg bytes");
    put(tmp / "dest/a.jpg", "taken");
    auto script = std::make_shared<Script>();
    auto calls = scripted(script);
    // Each exclusive rename is refused as unsupported, so the copy has to get its name in some
    // other way. That way must not replace files either: a.jpg is already taken and the copy has
    // to end up as a-1.jpg. The listing at the end would also show a partial left behind.
    calls.rename_no_replace = [](const fs::path&, const fs::path&) -> zorva::fsx::IoResult<void> {
        return std::unexpected(zorva::fsx::IoError::from_errno(EOPNOTSUPP));
    };
    const auto copied = im::copy_new(tmp / "card/a.jpg", tmp / "dest", "a.jpg", std::nullopt, calls);
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(*copied, tmp / "dest/a-1.jpg");
    EXPECT_EQ(zorva_test::read_text(*copied), "jpeg bytes");
    EXPECT_EQ(listed_names(tmp / "dest"), (std::vector<std::string>{"a-1.jpg", "a.jpg"}));
}

TEST(ImportCopy, FailuresNameTheFileAndSayTheOriginalIsUntouched) {
    zorva_test::TempDir tmp;
    put(tmp / "card/a.jpg", "jpeg bytes");
    put(tmp / "blocked", "a file where a folder should be");
    // A folder that can't be made and a missing original are both not found, in the file's words.
    using K = zorva::base::ErrorKind;
    // "blocked" is a plain file, so the folder 2024 can't be made under it and the system answers
    // ENOTDIR. The error names the folder rather than the photo and lacks the "copy ...: "
    // opening, because the failure comes before any copying.
    const auto into_file = im::copy_new(tmp / "card/a.jpg", tmp / "blocked/2024", "a.jpg", std::nullopt);
    ASSERT_FALSE(into_file);
    EXPECT_EQ(into_file.error(),
              (zorva::base::ErrorCause{K::NotFound, (tmp / "blocked/2024").string() + ": " + os_text(ENOTDIR)}));

    const auto missing = im::copy_new(tmp / "card/gone.jpg", tmp / "dest", "gone.jpg", std::nullopt);
    ASSERT_FALSE(missing);
    const std::string gone = "copy " + (tmp / "card/gone.jpg").string() + ": " + os_text(ENOENT) +
                             " (nothing was imported from it; the original is untouched)";
    EXPECT_EQ(missing.error(), (zorva::base::ErrorCause{K::NotFound, gone}));
    // A missing original must leave no partial in the target folder.
    EXPECT_TRUE(listed_names(tmp / "dest").empty());
}

// same_bytes returns a result holding a bool, so there are two questions: the bare value tells
// whether the comparison could be made, and `*` gives its answer. Two different files are a
// success with the answer false, while a missing file is a failure.
TEST(ImportBytes, SameBytesAndHashes) {
    zorva_test::TempDir tmp;
    put(tmp / "e1", "");
    put(tmp / "e2", "");
    put(tmp / "a", "abc");
    put(tmp / "b", "abd");
    put(tmp / "long", "abcd");
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // "abc" and "abd" have equal sizes and differ in the last byte only. "abc" and "abcd" would
    // look equal to a comparison that stops at the end of the shorter file.
    const Case cases[] = {{"e1", "e2", true}, {"a", "a", true}, {"a", "b", false}, {"a", "long", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        const auto same = im::same_bytes(tmp / c.a, tmp / c.b);
        ASSERT_TRUE(same);
        EXPECT_EQ(*same, c.same);
    }
    // Sizes that differ are decided without reading.
    auto script = std::make_shared<Script>();
    ASSERT_FALSE(*im::same_bytes(tmp / "a", tmp / "long", scripted(script)));
    EXPECT_TRUE(std::none_of(script->log.begin(), script->log.end(), [](const std::string& l) {
        return l.starts_with("read ") || l.starts_with("open_read ");
    }));
    EXPECT_FALSE(im::same_bytes(tmp / "a", tmp / "missing"));
    EXPECT_EQ(im::hash_file(tmp / "e1"), im::hash_file(tmp / "e2"));
    EXPECT_NE(im::hash_file(tmp / "a"), im::hash_file(tmp / "b"));
}

// The flag beside each sidecar is true when it was found by the photo's stem (A.xmp) and false
// when by its full name (A.CR2.xmp). The volume must tell letter cases apart, since one row puts
// A.xmp and a.xmp side by side.
TEST(ImportMove, SidecarsThatTravelWithAPhoto) {
    struct Case {
        const char* what;
        std::vector<const char*> folder;
        const char* photo;
        std::vector<std::pair<const char*, bool>> sidecars;
    };
    // Where A.CR2 and A.JPG share a stem, A.xmp goes with the raw file, so the JPG gets A.JPG.xmp
    // alone. Moving the JPG thus can't carry off the raw file's edits.
    const Case cases[] = {
        {"stem and full name", {"A.CR2", "A.xmp", "A.CR2.xmp", "B.xmp"}, "A.CR2", {{"A.CR2.xmp", false}, {"A.xmp", true}}},
        {"any letter case of the ending", {"A.CR2", "A.XmP"}, "A.CR2", {{"A.XmP", true}}},
        {"an exact name beats a folded one", {"A.CR2", "A.xmp", "a.xmp"}, "A.CR2", {{"A.xmp", true}}},
        {"a folded one alone counts", {"A.CR2", "a.xmp"}, "A.CR2", {{"a.xmp", true}}},
        {"the raw claims the stem", {"A.CR2", "A.JPG", "A.xmp", "A.JPG.xmp"}, "A.JPG", {{"A.JPG.xmp", false}}},
        {"a four-letter ending is none", {"A.CR2", "A.xmpp"}, "A.CR2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zorva_test::TempDir tmp;
        for (const char* name : c.folder) put(tmp / "f" / name, name);
        fs::create_directories(tmp / "f/A.xmp.d");
        std::vector<std::pair<fs::path, bool>> wanted;
        for (const auto& [name, by_stem] : c.sidecars) wanted.emplace_back(tmp / "f" / name, by_stem);
        // The order counts as well: the full-name sidecar comes before the stem one. The move
        // tests below rely on it when they take sidecars[0] and sidecars[1].
        EXPECT_EQ(im::sidecars_of(tmp / "f" / c.photo), wanted);
    }
}

// A raw photo with both kinds of sidecar. `tmp` has to stay the first member, because `card` and
// `dest` are built from it and members are initialised in the order they are declared. `dest` is
// not created here, so placing has to make it unless a test puts a file there first.
struct MoveFolders {
    zorva_test::TempDir tmp;
    fs::path card = tmp / "card";
    fs::path dest = tmp / "lib/2024";
    MoveFolders() {
        put(card / "IMG_0001.CR2", "raw bytes");
        put(card / "IMG_0001.xmp", "stem sidecar");
        put(card / "IMG_0001.CR2.xmp", "full sidecar");
    }
};

// The two phases of a move. place gives each file a second name in the library by a hard link, so
// one inode has two names and nothing can be lost yet. finish then removes the names on the card.
TEST(ImportMove, PlacingLinksThePhotoAndItsSidecarsAndFinishingRemovesTheOriginals) {
    MoveFolders f;
    const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2");
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(placed->to, f.dest / "IMG_0001.CR2");
    EXPECT_TRUE(one_inode(placed->from, placed->to));
    ASSERT_EQ(placed->sidecars.size(), 2u);
    // The last two values say that this move created the new name, and whether the sidecar goes by
    // the photo's stem. rollback depends on the first of them.
    EXPECT_EQ(placed->sidecars[0], (im::PlacedSidecar{f.card / "IMG_0001.CR2.xmp", f.dest / "IMG_0001.CR2.xmp", true, false}));
    EXPECT_EQ(placed->sidecars[1], (im::PlacedSidecar{f.card / "IMG_0001.xmp", f.dest / "IMG_0001.xmp", true, true}));
    // Until finished, both names exist.
    EXPECT_EQ(listed_names(f.card).size(), 3u);

    const auto kept = im::finish(*placed);
    ASSERT_TRUE(kept) << kept.error();
    // An empty list means that no sidecar had to be left on the card.
    EXPECT_TRUE(kept->empty());
    EXPECT_TRUE(listed_names(f.card).empty());
    EXPECT_EQ(listed_names(f.dest), (std::vector<std::string>{"IMG_0001.CR2", "IMG_0001.CR2.xmp", "IMG_0001.xmp"}));
    EXPECT_EQ(zorva_test::read_text(f.dest / "IMG_0001.xmp"), "stem sidecar");
}

TEST(ImportMove, ATakenNameOrSidecarNameMovesThePhotoToTheNextCandidate) {
    MoveFolders f;
    put(f.dest / "IMG_0001.CR2", "another photo");
    const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2");
    ASSERT_TRUE(placed) << placed.error();
    // The photo and its sidecars take the same number: IMG_0001-1.CR2, IMG_0001-1.xmp and
    // IMG_0001-1.CR2.xmp. Numbered separately, the sidecars would no longer match their photo by
    // name.
    EXPECT_EQ(placed->to, f.dest / "IMG_0001-1.CR2");
    EXPECT_EQ(placed->sidecars[1].to, f.dest / "IMG_0001-1.xmp");
    EXPECT_EQ(placed->sidecars[0].to, f.dest / "IMG_0001-1.CR2.xmp");
}

TEST(ImportMove, SymbolicLinksAndOtherVolumesGetVerifiedCopies) {
    MoveFolders f;
    fs::create_symlink(f.card / "IMG_0001.CR2", f.tmp / "link.CR2");
    const auto from_link = im::place(f.tmp / "link.CR2", f.dest, "link.CR2");
    ASSERT_TRUE(from_link) << from_link.error();
    // The new name must be a file of its own, neither another symbolic link nor a hard link to the
    // link's target. Otherwise the library's photo would still depend on, or share its bytes with,
    // a file elsewhere.
    EXPECT_FALSE(fs::is_symlink(from_link->to));
    EXPECT_FALSE(one_inode(from_link->to, f.card / "IMG_0001.CR2"));
    EXPECT_EQ(zorva_test::read_text(from_link->to), "raw bytes");

    // A link refused as crossing volumes falls back to a copy compared byte by byte.
    auto script = std::make_shared<Script>();
    auto calls = scripted(script);
    // Behaves like the C call: sets errno and returns -1. EXDEV is what link gives when both paths
    // are on different volumes, so one temporary folder can stand for two.
    calls.link = [](const fs::path&, const fs::path&) { return errno = EXDEV, -1; };
    const auto across = im::place(f.card / "IMG_0001.CR2", f.tmp / "other", "IMG_0001.CR2", calls);
    ASSERT_TRUE(across) << across.error();
    EXPECT_FALSE(one_inode(across->to, across->from));
    EXPECT_EQ(zorva_test::read_text(across->to), "raw bytes");
    EXPECT_NE(std::find(script->log.begin(), script->log.end(), "read " + (f.card / "IMG_0001.CR2").string()),
              script->log.end());
    // Sidecars take the same way round: refused a link, they are copied too.
    EXPECT_EQ(zorva_test::read_text(across->sidecars[1].to), "stem sidecar");
}

TEST(ImportMove, ASidecarAlreadyAtTheTarget) {
    {
        MoveFolders f;
        put(f.dest / "IMG_0001.xmp", "stem sidecar");  // the same bytes: reused
        const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2");
        ASSERT_TRUE(placed) << placed.error();
        // The sidecar in place has the same bytes, so it doesn't block the photo's first name and
        // is used as it stands. `created` is false, and that is why the rollback below leaves it
        // alone while it removes the names this move made.
        EXPECT_FALSE(placed->sidecars[1].created);
        im::rollback(*placed);
        EXPECT_EQ(listed_names(f.dest), std::vector<std::string>{"IMG_0001.xmp"});
        EXPECT_EQ(listed_names(f.card).size(), 3u);
    }
    {
        MoveFolders f;
        put(f.dest / "IMG_0001.CR2.xmp", "someone else's");
        // The full-name sidecar blocks the first name, so the photo goes to the next one.
        const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2");
        ASSERT_TRUE(placed) << placed.error();
        EXPECT_EQ(placed->to, f.dest / "IMG_0001-1.CR2");
    }
    {
        // A different sidecar that turns up after the name was chosen stops the move.
        MoveFolders f;
        auto script = std::make_shared<Script>();
        auto calls = scripted(script);
        const auto real_link = calls.link;
        // The link is made first and the foreign sidecar appears only after it. By then the free
        // name has been chosen and the photo is in place, so the conflict can only be noticed when
        // the sidecar's turn comes.
        calls.link = [&](const fs::path& from, const fs::path& to) {
            const int r = real_link(from, to);
            if (to == f.dest / "IMG_0001.CR2") put(f.dest / "IMG_0001.xmp", "someone else's");
            return r;
        };
        const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2", calls);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().message,
                  "a different sidecar is already at " + (f.dest / "IMG_0001.xmp").string() + " (the original is kept)");
        // Everything the failed move had placed is gone again; only the foreign sidecar remains,
        // untouched.
        EXPECT_EQ(listed_names(f.dest), std::vector<std::string>{"IMG_0001.xmp"});
        EXPECT_EQ(listed_names(f.card).size(), 3u);
    }
}

TEST(ImportMove, FinishKeepsWhatChangedOrIsShared) {
    {
        MoveFolders f;
        const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2");
        ASSERT_TRUE(placed);
        const std::string why = (f.dest / "IMG_0001.CR2").string() + " is missing or changed: the original is kept";
        // Removed first and not just overwritten: both names share one inode, and a write through
        // the new name could change the original on the card as well.
        fs::remove(placed->to);
        put(placed->to, "edited since");
        const auto changed = im::finish(*placed);
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Corrupt, why}));
        // finish refused and removed nothing, so the same placement can be tried again. A changed
        // file is Corrupt and a missing one NotFound, though the text is the same for both.
        fs::remove(placed->to);
        const auto gone = im::finish(*placed);
        ASSERT_FALSE(gone);
        EXPECT_EQ(gone.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, why}));
        EXPECT_EQ(zorva_test::read_text(f.card / "IMG_0001.CR2"), "raw bytes");
    }
    {
        MoveFolders f;
        // The JPG shares the stem IMG_0001, so IMG_0001.xmp describes both photos. The move gives
        // the library that sidecar, but finish has to leave the card's own beside the JPG.
        put(f.card / "IMG_0001.JPG", "jpeg of the raw");
        const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2");
        ASSERT_TRUE(placed);
        ASSERT_EQ(placed->sidecars.size(), 2u);
        fs::remove(placed->sidecars[0].to);
        put(placed->sidecars[0].to, "changed");
        const auto kept = im::finish(*placed);
        ASSERT_TRUE(kept) << kept.error();
        // A sidecar that can't be removed doesn't fail the move: the photo's original goes, and
        // each sidecar left behind is returned with its reason, in the order of the placement.
        EXPECT_EQ(*kept, (std::vector<im::KeptSidecar>{
                             {(f.card / "IMG_0001.CR2.xmp").string(),
                              (f.dest / "IMG_0001.CR2.xmp").string() + " is missing or changed: the sidecar is kept"},
                             {(f.card / "IMG_0001.xmp").string(), "also the sidecar of IMG_0001.JPG: kept beside it"}}));
        EXPECT_EQ(listed_names(f.card), (std::vector<std::string>{"IMG_0001.CR2.xmp", "IMG_0001.JPG", "IMG_0001.xmp"}));
    }
}

TEST(ImportMove, AnOriginalThatCannotBeRemovedStays) {
    MoveFolders f;
    auto script = std::make_shared<Script>();
    auto calls = scripted(script);
    // Placing still succeeds with this in force; the refusal first matters in finish, which must
    // report it as an error and not as a finished move.
    calls.unlink = [](const fs::path&) { return errno = EACCES, -1; };
    const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2", calls);
    ASSERT_TRUE(placed);
    const auto kept = im::finish(*placed, calls);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().message, "could not remove the original (" + os_text(EACCES) + "): it stays where it was");
    EXPECT_EQ(zorva_test::read_text(f.card / "IMG_0001.CR2"), "raw bytes");
}

TEST(ImportMove, RollbackNeverRemovesTheLastNameOfAFile) {
    MoveFolders f;
    LogLines log;
    auto calls = zorva::engine::FileCalls::system();
    // With copies in place of links, each new file has an inode of its own. Once the card's photo
    // is deleted below, the copy in the library is the only one left, and rolling it back would
    // destroy the photo.
    calls.link = [](const fs::path&, const fs::path&) { return errno = EXDEV, -1; };  // copies
    const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2", calls);
    ASSERT_TRUE(placed);
    fs::remove(f.card / "IMG_0001.CR2");  // deleted meanwhile by another program
    im::rollback(*placed, calls);
    EXPECT_EQ(zorva_test::read_text(f.dest / "IMG_0001.CR2"), "raw bytes");
    EXPECT_FALSE(fs::exists(f.dest / "IMG_0001.xmp"));  // its original is still there
    EXPECT_TRUE(log.has("import: kept " + (f.dest / "IMG_0001.CR2").string() + ": the original " +
                        (f.card / "IMG_0001.CR2").string() + " is gone"));
}

TEST(ImportMove, FinishSyncsTheNewFolderBeforeEachRemoval) {
    MoveFolders f;
    auto script = std::make_shared<Script>();
    const auto calls = scripted(script);
    const auto placed = im::place(f.card / "IMG_0001.CR2", f.dest, "IMG_0001.CR2", calls);
    ASSERT_TRUE(placed);
    // Drops the calls made by place, so the positions below count the calls of finish alone.
    script->log.clear();
    ASSERT_TRUE(im::finish(*placed, calls));
    const auto& log = script->log;
    int unlinks = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (!log[i].starts_with("unlink ")) continue;
        ++unlinks;
        // The sync of the new folder is expected two lines before each unlink, with one call in
        // between. The new name must be on disk before the old one goes, or a power cut could lose
        // both.
        ASSERT_GE(i, 2u);
        EXPECT_EQ(log[i - 2], "fsync " + f.dest.string()) << log[i];
    }
    // The photo and its two sidecars. Without this count the loop would pass on a log with no
    // unlink at all.
    EXPECT_EQ(unlinks, 3);
    EXPECT_EQ(log.back(), "close " + f.card.string());  // and the old folder afterwards
}

TEST(ImportMove, APathInsideAFolder) {
    zorva_test::TempDir tmp;
    fs::create_directories(tmp / "lib/Originals");
    fs::create_symlink(tmp / "lib", tmp / "alias");
    struct Case {
        fs::path path, folder;
        bool inside;
    };
    // /lib and /library share their first letters, so a plain comparison of text would call the
    // third path inside. The alias row needs symbolic links resolved first, and the last path
    // doesn't exist, which must give false and not an error.
    const Case cases[] = {
        {tmp / "lib/Originals/a.jpg", tmp / "lib", true},
        {tmp / "lib/Originals/a.jpg", tmp / "lib/", true},
        {tmp / "library/a.jpg", tmp / "lib", false},
        {tmp / "alias/Originals", tmp / "lib", true},
        {tmp / "gone/a.jpg", tmp / "lib", false},
    };
    for (const auto& c : cases) EXPECT_EQ(im::inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

// Reading a card to copy, hash or probe a photo leaves its access time as it was (the time
// is set far before the file's change, where even relative access times would be updated).
TEST(ImportCard, ReadingAPhotoWritesNoAccessTime) {
    zorva_test::TempDir tmp;
    const fs::path photo = tmp / "card/IMG_0001.JPG";
    fs::create_directories(photo.parent_path());
    // A real JPEG, since the probe case needs a file that can be parsed.
    fs::copy_file(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Canon_40D.jpg", photo);
    const auto atime = [&] {
        struct stat st {};
        ::stat(photo.c_str(), &st);
        return st.st_atim.tv_sec;
    };
    const zorva::engine::Session s = zorva::engine::Session().with_fs();
    struct Case {
        const char* what;
        std::function<bool()> read;
    };
    // Each case returns whether its read succeeded, because a read that failed early would leave
    // the access time alone and prove nothing. The placement is not finished, so the photo stays
    // on the card.
    const Case cases[] = {
        {"a copy", [&] { return im::copy_new(photo, tmp / "lib", "IMG_0001.JPG", std::nullopt).has_value(); }},
        {"a hash", [&] { return im::hash_file(photo).has_value(); }},
        {"a probe", [&] { return s.media.prober->call(photo.string()).has_value(); }},
        {"a placement", [&] { return im::place(photo, tmp / "moved", "IMG_0001.JPG").has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first entry is the access time; UTIME_OMIT in the second leaves the modification
        // time as it is. It is set anew for each case, so one case can't hide what another did.
        const struct timespec times[2] = {{946684800, 0}, {0, UTIME_OMIT}};  // 2000-01-01
        ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
        ASSERT_TRUE(c.read());
        EXPECT_EQ(atime(), 946684800);
    }
}

// A card as a read-only DCIM folder: every fact of it, so that a copy can be shown to have
// changed nothing.
std::string card_manifest(const fs::path& root) {
    // One line for each entry, the root included: mode, size, modification and change time to the
    // nanosecond, and a SHA-256 for files. The change time can't be set back by ordinary calls, so
    // it gives away a change that was undone afterwards. lstat describes a link itself and not its
    // target.
    std::vector<std::string> lines;
    std::vector<fs::directory_entry> entries{fs::directory_entry(root)};
    for (const auto& e : fs::recursive_directory_iterator(root)) entries.push_back(e);
    for (const auto& e : entries) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string line = e.path().lexically_relative(root).string() + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
                           std::to_string(st.st_ctim.tv_nsec);
        if (e.is_regular_file())
            line += " " + zorva_test::run("sha256sum " + zorva_test::shell_quote(e.path()), zorva_test::Stderr::dropped)
                              .output.substr(0, 64);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    // The long listing adds owners and link counts, so even a hard link made to a file on the card
    // would show.
    std::string out = zorva_test::run("ls -lAR --time-style=full-iso " + zorva_test::shell_quote(root)).output;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(ImportCard, CopyingFromAReadOnlyCardChangesNothingOnIt) {
    zorva_test::TempDir tmp;
    const fs::path dcim = tmp / "card/DCIM/100CANON";
    put(dcim / "IMG_0001.CR2", std::string(70'000, 'r'));
    put(dcim / "IMG_0001.xmp", "sidecar");
    put(dcim / "IMG_0002.JPG", std::string(5'000, 'j'));
    ASSERT_EQ(zorva_test::run("chmod -R a-w " + zorva_test::shell_quote(tmp / "card")).status, 0);
    // Taken after the chmod, which itself alters modes and change times.
    const std::string before = card_manifest(tmp / "card");
    for (const char* name : {"IMG_0001.CR2", "IMG_0002.JPG"}) {
        const auto hash = im::hash_file(dcim / name);
        ASSERT_TRUE(hash);
        ASSERT_TRUE(im::copy_new(dcim / name, tmp / "lib/2024", name, *hash));
    }
    EXPECT_EQ(card_manifest(tmp / "card"), before);

    // A move off the card (its hard links change the originals' link counts, so no manifest)
    // places its names, and keeps the original when it can't be removed.
    auto calls = zorva::engine::FileCalls::system();
    // Answers as a read-only volume would. Relying on the permissions set above would not do,
    // since they don't hold back a superuser.
    calls.unlink = [](const fs::path&) { return errno = EROFS, -1; };
    const auto placed = im::place(dcim / "IMG_0001.CR2", tmp / "moved", "IMG_0001.CR2", calls);
    ASSERT_TRUE(placed) << placed.error();
    const auto kept = im::finish(*placed, calls);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().message, "could not remove the original (" + os_text(EROFS) + "): it stays where it was");
    EXPECT_EQ(zorva_test::read_text(dcim / "IMG_0001.CR2"), std::string(70'000, 'r'));
    EXPECT_EQ(zorva_test::read_text(dcim / "IMG_0001.xmp"), "sidecar");
    // Gives the folders their write permission back, without which their contents couldn't be
    // deleted afterwards.
    ASSERT_EQ(zorva_test::run("chmod -R u+w " + zorva_test::shell_quote(tmp / "card")).status, 0);
}

}  // namespace
