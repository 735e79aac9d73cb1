// Emptying Recently Deleted: photos leave the catalog, and with "deleteFiles" their files and
// sidecars leave the disk, but only files that are still the photos' own, and nothing else.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rerun_child.h"
#include "library_stores.h"
#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/files/trash.h"
#include "zorva/engine/import/move.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace trash_empty {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace trash = zorva::engine::cmd::trash;
using nlohmann::json;
using zorva::engine::Session;

// Every file below the folder with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
    // Paths are relative to the folder, so two states of it compare directly. Only regular files
    // are listed: a folder, even an empty one, has to be checked separately.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = zorva_test::read_text(e.path());
    return out;
}

// Uses the result unchecked, so the file must exist and be readable.
std::string hash_of(const fs::path& file) { return zorva::engine::import_move::hash_file(file)->to_hex(); }

// A temporary folder and a session whose catalog has photos of files in it. Ids count up from 1 in
// the order of `add`, and tests rely on that when they ask for photo 1 or 2. The folder is
// declared first, so it outlives the session.
struct Shelf {
    zorva_test::TempDir tmp;
    Session s;
    std::uint64_t next = 1;

    // A photo of a file written with `bytes` (none: no file), recorded with its size and hash.
    zm::PhotoId add(const std::string& name, bool deleted, std::optional<std::string> bytes = "photo",
                    bool with_hash = true, std::optional<fs::path> root = std::nullopt) {
        const fs::path at = root.value_or(tmp.path()) / name;
        std::uint64_t size = 0;
        std::optional<std::string> hash;
        if (bytes) {
            fs::create_directories(at.parent_path());
            zorva_test::write_text(at, *bytes);
            size = bytes->size();
            // Recorded with a suffix here, while tests further down record the bare hash. Files
            // are expected to be deleted in both forms, so the comparison has to accept both.
            if (with_hash) hash = hash_of(at) + ":v2";
        }
        auto p = zm::Photo::create(zm::PhotoId{next++}, zm::Source::file(at.string()), at.filename().string(), "JPG", 60,
                                   40, "2026-09-28T09:30:00");
        p.file_size = size;
        p.content_hash = hash;
        p.deleted = deleted;
        // Read before the photo is moved into the operation.
        const auto id = p.id;
        // Applied straight to the catalog rather than committed, so it leaves no undo step and
        // tests can count the steps of the emptying alone.
        EXPECT_TRUE(s.library.catalog.apply(zo::AddPhoto{std::move(p)}));
        return id;
    }
    // Writes a file that the catalog doesn't know: a sidecar, a neighbour, or new contents for a
    // photo's file after it was recorded.
    void file(const std::string& name, const std::string& bytes) {
        fs::create_directories((tmp / name).parent_path());
        zorva_test::write_text(tmp / name, bytes);
    }
    bool holds(std::uint64_t id) const { return s.library.catalog.find_photo(zm::PhotoId{id}) != nullptr; }
};

TEST(EmptyTrash, WithoutDeletingFilesIsOneUndoStepAndTouchesNoFile) {
    // Files may go only when `deleteFiles` is really `true`: left out, `false` and a text such as
    // "yes" all leave them alone.
    for (const json& params : {json::object(), json{{"deleteFiles", false}}, json{{"deleteFiles", "yes"}}}) {
        SCOPED_TRACE(zorva::json::dump_text(params));
        Shelf shelf;
        shelf.add("a.jpg", true);
        shelf.file("a.xmp", "packet");
        shelf.add("b.jpg", false);
        // A record without a file is removed like the others, which makes two: photos 1 and 3.
        shelf.add("demo.jpg", true, std::nullopt);
        const auto before = tree(shelf.tmp.path());
        const auto r = shelf.s.execute("library.emptyRecentlyDeleted", params);
        ASSERT_TRUE(r) << r.error().message();
        // The whole answer is compared, so a new or missing key fails here too.
        EXPECT_EQ(*r, (json{{"deleted", 2}, {"deletedFiles", 0}, {"failed", json::array()}, {"freedBytes", 0},
                            {"kept", json::array()}, {"removed", 2}, {"undoable", true}}));
        EXPECT_EQ(tree(shelf.tmp.path()), before);
        EXPECT_FALSE(shelf.holds(1));
        ASSERT_EQ(shelf.s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(shelf.s.library.stacks.undo.back().label, "Empty Recently Deleted");
        // The undo puts the photo back into Recently Deleted, not among the photos in use: its
        // `deleted` mark is still set.
        ASSERT_TRUE(UndoSteps{shelf.s}.undo());
        EXPECT_TRUE(shelf.holds(1));
        EXPECT_TRUE(shelf.s.library.catalog.find_photo(zm::PhotoId{1})->deleted);
    }
    Session empty;
    const auto refused = empty.execute("library.emptyRecentlyDeleted", json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "command `library.emptyRecentlyDeleted` is not available right now: Recently Deleted is empty");
}

// One emptying meets every situation at once, each in its own folder. The files that are expected
// to go are then taken out of a listing made beforehand, so any other loss or change on disk fails
// the test.
TEST(EmptyTrash, DeletesOnlyFilesThatAreStillThePhotosOwn) {
    Shelf shelf;
    // 16 bytes long; the expected messages and the freed bytes below are worked out from that.
    const std::string big = "bytes of a photo";
    // Deleted with its sidecars, alone in its folder.
    shelf.add("alone/IMG_2.CR3", true, big);
    shelf.file("alone/IMG_2.CR3.xmp", "full");
    shelf.file("alone/IMG_2.xmp", "stem");
    shelf.file("alone/IMG_2.XMP", "STEM");
    // Beside IMG_1.JPG, which shares the stem sidecar: that one stays.
    shelf.add("pair/IMG_1.CR3", true, big);
    shelf.file("pair/IMG_1.CR3.xmp", "full");
    shelf.file("pair/IMG_1.xmp", "shared");
    shelf.file("pair/IMG_1.JPG", "a sibling file");
    // Used by a virtual copy that stays.
    const auto used = shelf.add("used/u.jpg", true, big);
    shelf.file("used/u.xmp", "stem");
    // A second record of the same file under an id far from the shelf's own counting. It isn't
    // deleted, so the file and its sidecar must stay, and the answer doesn't list them as kept
    // either.
    auto copy = *shelf.s.library.catalog.find_photo(used);
    copy.id = zm::PhotoId{100};
    copy.copy_of = used;
    copy.deleted = false;
    shelf.s.library.catalog.apply(zo::AddPhoto{std::move(copy)});
    // Two deleted records of one file: one deletion.
    shelf.add("twice/t.jpg", true, big);
    shelf.add("twice/t.jpg", true, big);
    // Replaced since: another size, then the same size with other bytes.
    shelf.add("resized/r.jpg", true, big);
    shelf.file("resized/r.jpg", big + "!");
    shelf.add("rewritten/w.jpg", true, big);
    // The same length on purpose: the size check passes and only the hash can tell the files
    // apart.
    shelf.file("rewritten/w.jpg", std::string(big.size(), 'x'));
    // No hash: the size is the last check; no size: kept.
    shelf.add("nohash/n.jpg", true, big, false);
    const auto unsized = shelf.add("unsized/z.jpg", true, big);
    // The other values are handed back as they were, and only the size becomes 0, which means
    // unknown. The hash still matches, so this shows that a hash alone isn't enough to delete a
    // file.
    const auto* unsized_photo = shelf.s.library.catalog.find_photo(unsized);
    ASSERT_TRUE(shelf.s.library.catalog.apply(
        zo::SetContent{unsized, unsized_photo->width, unsized_photo->height, 0, unsized_photo->content_hash, {}, {}}));
    // A folder where the file was; a file already gone.
    shelf.add("folder/f.jpg", true, big);
    // The file is replaced by a folder of the same name, which has to be reported and left where
    // it is.
    fs::remove(shelf.tmp / "folder/f.jpg");
    fs::create_directories(shelf.tmp / "folder/f.jpg");
    shelf.add("gone/g.jpg", true, big);
    // A file that is already gone is neither kept nor failed: the record simply leaves the
    // catalog.
    fs::remove(shelf.tmp / "gone/g.jpg");
    // A kept photo and its sidecar, never touched.
    shelf.add("keep/k.jpg", false, big);
    shelf.file("keep/k.xmp", "kept");

    int reads = 0;
    // The real call is copied first so that the counting wrapper can pass on to it. The count
    // shows that hashing reads through `file_calls`, which gives the next test's count of 0 its
    // meaning.
    const auto real_read = shelf.s.file_calls.read;
    shelf.s.file_calls.read = [&](int fd, void* into, std::size_t n) {
        ++reads;
        return real_read(fd, into, n);
    };

    const auto before = tree(shelf.tmp.path());
    const auto r = shelf.s.execute("library.emptyRecentlyDeleted", {{"deleteFiles", true}});
    ASSERT_TRUE(r) << r.error().message();
    const auto at = [&](const char* name) { return (shelf.tmp / name).string(); };
    // The list is compared in order, and it follows the ids of the photos.
    EXPECT_EQ((*r)["kept"],
              (json{{{"path", at("resized/r.jpg")},
                     {"reason", "the file is 17 bytes but the photo's was 16 bytes: another file now has this name"}},
                    {{"path", at("rewritten/w.jpg")},
                     {"reason", "the file's content differs from the photo's: another file now has this name"}},
                    {{"path", at("unsized/z.jpg")},
                     {"reason", "the library doesn't know the photo's file size, so it can't tell this is still its file"}},
                    {{"path", at("folder/f.jpg")}, {"reason", "not a file"}}}))
        << zorva::json::dump_text(*r, 1);
    EXPECT_EQ((*r)["failed"], json::array());
    // The photos' own files, without sidecars: `IMG_2.CR3`, `IMG_1.CR3`, `t.jpg` once for its two
    // records, and `n.jpg`. The freed bytes count the same four, 4 * 16 = 64.
    EXPECT_EQ((*r)["deletedFiles"], 4);
    EXPECT_EQ((*r)["freedBytes"], 4 * big.size());
    EXPECT_EQ((*r)["undoable"], false);
    // 11 of the 12 photos added through the shelf were deleted. All of them leave the catalog,
    // including those whose files were kept.
    EXPECT_EQ((*r)["deleted"], 11);
    EXPECT_EQ((*r)["removed"], 11);
    EXPECT_GT(reads, 0);

    // What changed on disk is exactly what was deleted.
    auto expected = before;
    for (const char* gone : {"alone/IMG_2.CR3", "alone/IMG_2.CR3.xmp", "alone/IMG_2.xmp", "alone/IMG_2.XMP",
                             "pair/IMG_1.CR3", "pair/IMG_1.CR3.xmp", "twice/t.jpg", "nohash/n.jpg"})
        EXPECT_EQ(expected.erase(gone), 1u) << gone;
    EXPECT_EQ(tree(shelf.tmp.path()), expected);
    // Checked on its own because the listing leaves out folders.
    EXPECT_TRUE(fs::is_directory(shelf.tmp / "folder/f.jpg"));

    // Every deleted photo left; the kept photos stay; nothing can be undone.
    for (const auto& [id, photo] : shelf.s.library.catalog.photos()) EXPECT_FALSE(photo->deleted) << id.value;
    EXPECT_TRUE(shelf.holds(100));
    EXPECT_TRUE(shelf.s.library.stacks.undo.empty());
    EXPECT_TRUE(shelf.s.library.stacks.redo.empty());
}

TEST(EmptyTrash, AFileWithoutAHashIsDeletedUnread) {
    Shelf shelf;
    shelf.add("n.jpg", true, "some bytes", false);
    int reads = 0;
    // Counts the call and then fails as a disk error would, so a read would show both in the count
    // and in a file that isn't deleted.
    shelf.s.file_calls.read = [&reads](int, void*, std::size_t) -> ssize_t { return ++reads, errno = EIO, -1; };
    const auto r = trash::empty(shelf.s, true);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["deletedFiles"], 1);
    EXPECT_EQ(reads, 0);
}

// Each case breaks one file call for `a.jpg` only. `b.jpg` shows that one failure doesn't stop the
// rest of the emptying.
TEST(EmptyTrash, FailuresKeepTheFileAndSayWhy) {
    struct Case {
        const char* name;
        // Replaces one of the session's file calls; `file` is the one to go wrong, and `spare` is
        // a second file to swap in.
        std::function<void(zorva::engine::FileCalls&, const fs::path& file, const fs::path& spare)> inject;
        std::string kept_reason;  // empty: failed
        // Only a failed deletion leaves the photo in Recently Deleted. When the file is kept
        // because it may not be the photo's, the photo still leaves the catalog.
        bool photo_stays;
    };
    const Case cases[] = {
        {"unlink_fails",
         [](auto& calls, const fs::path& file, const fs::path&) {
             // Copied before the member is replaced; a wrapper that called the member itself would
             // never end.
             auto real = calls.unlink;
             calls.unlink = [real, file](const fs::path& p) { return p == file ? (errno = EACCES, -1) : real(p); };
         },
         "", true},
        {"read_fails",
         [](auto& calls, const fs::path& file, const fs::path&) {
             auto read = calls.read;
             calls.read = [read, file](int fd, void* into, std::size_t n) -> ssize_t {
                 std::error_code ec;
                 // A read knows only its descriptor, so the file is found through the link that
                 // Linux keeps for it under `/proc/self/fd`. If the link can't be read, the path
                 // is empty, matches nothing, and the read goes through.
                 if (fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec) == file) return errno = EIO, -1;
                 return read(fd, into, n);
             };
         },
         "can't read the file to check it is the photo's: ", false},
        // Another file put in its place after the hash and before the unlink.
        {"swapped_after_the_hash",
         [](auto& calls, const fs::path& file, const fs::path& spare) {
             auto real = calls.stat;
             // Shared, because a `std::function` may be copied and all copies have to go on with
             // the same count.
             auto looks = std::make_shared<int>(0);
             calls.stat = [real, file, spare, looks](const fs::path& p, struct stat& st, bool follow) {
                 // The first look at the file comes before the hash and the second after it, so
                 // the swap falls between the check and the unlink. This ties the case to how
                 // often the emptying calls `stat` on the file: an added look would move the swap.
                 if (p == file && ++*looks == 2) fs::rename(spare, file);
                 return real(p, st, follow);
             };
         },
         "the file changed while it was checked", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shelf shelf;
        shelf.add("a.jpg", true, "photo bytes");
        shelf.add("b.jpg", true, "other bytes");
        // The same bytes as `a.jpg`, so after the swap neither size nor hash gives it away; only
        // the file's identity differs.
        shelf.file("spare.jpg", "photo bytes");
        const auto file = shelf.tmp / "a.jpg";
        c.inject(shelf.s.file_calls, file, shelf.tmp / "spare.jpg");
        const auto r = trash::empty(shelf.s, true);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_TRUE(fs::exists(file));
        EXPECT_FALSE(fs::exists(shelf.tmp / "b.jpg")) << "the others are still deleted";
        EXPECT_EQ(shelf.holds(1), c.photo_stays);
        EXPECT_FALSE(shelf.holds(2));
        if (c.kept_reason.empty()) {
            ASSERT_EQ((*r)["failed"].size(), 1u) << zorva::json::dump_text(*r);
            EXPECT_EQ((*r)["failed"][0]["path"], file.string());
            // Without its first letter, so it matches the system's text with a capital or a small
            // one.
            EXPECT_NE((*r)["failed"][0]["error"].get<std::string>().find("ermission"), std::string::npos) << zorva::json::dump_text(*r);
            EXPECT_TRUE(shelf.s.library.catalog.find_photo(zm::PhotoId{1})->deleted) << "still in Recently Deleted";
        } else {
            ASSERT_EQ((*r)["kept"].size(), 1u) << zorva::json::dump_text(*r);
            // Only the beginning is compared, since the read failure is followed by the system's
            // own text.
            EXPECT_TRUE((*r)["kept"][0]["reason"].get<std::string>().starts_with(c.kept_reason)) << zorva::json::dump_text(*r);
        }
    }
}

// The catalog lets the photos go before their files leave: while it can't be written, every
// file stays, and so do the photos in Recently Deleted.
TEST(EmptyTrash, NoFileGoesWhileTheCatalogCantBeWritten) {
    zorva_test::TempDir tmp;
    // Shared by both stores, so the one switch below makes appends to either fail.
    auto files = std::make_shared<samples::MemFiles>();
    fs::create_directories(tmp / "lib");
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_stores(zorva::engine::library::LibraryStores{tmp / "lib", std::make_unique<samples::MemStore>(files),
                                                                    std::make_unique<samples::MemStore>(files), true},
                              false, std::nullopt));
    for (const auto* name : {"a.jpg", "b.jpg"}) {
        const auto at = tmp / name;
        zorva_test::write_text(at, std::string("photo ") + name);
        zorva_test::write_text(fs::path(at).replace_extension("xmp"), "packet");
        auto p = zm::Photo::create(s.library.catalog.alloc_photo_id(), zm::Source::file(at.string()), name, "JPG", 60, 40,
                                   "2026-09-28T09:30:00");
        p.file_size = fs::file_size(at);
        p.content_hash = hash_of(at);
        p.deleted = true;
        ASSERT_TRUE(s.commit("Add", zo::AddPhoto{std::move(p)}));
    }
    // Everything so far is written before the failure is switched on, so only the emptying itself
    // can run into it.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    files->fail_append = true;
    const auto r = s.execute("library.emptyRecentlyDeleted", {{"deleteFiles", true}});
    for (const auto* name : {"a.jpg", "a.xmp", "b.jpg", "b.xmp"}) EXPECT_TRUE(fs::exists(tmp / name)) << name;
    ASSERT_FALSE(r) << "the user is told";
    EXPECT_NE(r.error().message().find("the disk is full"), std::string::npos) << r.error().message();
    for (const auto& [id, photo] : s.library.catalog.photos()) EXPECT_TRUE(photo->deleted);
    EXPECT_EQ(s.library.catalog.photos().size(), 2u) << "both photos are still in Recently Deleted";
    // Reopening a library finishes an emptying that was cut short, so a refused one must leave no
    // such note behind for photos that stay.
    EXPECT_FALSE(fs::exists(tmp / "lib" / "recently-deleted.pending"));
}

TEST(EmptyTrash, AFileOnAnotherVolumeIsDeletedTheSameWay) {
    ASSERT_TRUE(fs::is_directory("/dev/shm")) << "this test needs a second volume at /dev/shm";
    std::string pattern = "/dev/shm/zorva-trash-XXXXXX";
    // `mkdtemp` writes the final name over the X's in place, so the path is made from the string
    // only afterwards.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const fs::path other(pattern);
    {
        // In a block of its own, so the session is gone before the folder is removed.
        Shelf shelf;
        shelf.add("x.jpg", true, "on another volume", true, other);
        zorva_test::write_text(other / "x.jpg.xmp", "packet");
        const auto r = trash::empty(shelf.s, true);
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)["deletedFiles"], 1);
        EXPECT_FALSE(fs::exists(other / "x.jpg"));
        EXPECT_FALSE(fs::exists(other / "x.jpg.xmp"));
    }
    fs::remove_all(other);
}

TEST(EmptyTrash, TheSelectionLosesRemovedPhotosAndTheRemoverRefusesOtherFiles) {
    Shelf shelf;
    shelf.add("a.jpg", true);
    shelf.add("b.jpg", false);
    // Photo 2 isn't deleted and stays in the catalog, yet the emptying is expected to clear the
    // whole selection and the active photo with it.
    shelf.s.library.view.selection = {zm::PhotoId{2}, zm::PhotoId{1}};
    shelf.s.library.view.active = zm::PhotoId{2};
    ASSERT_TRUE(trash::empty(shelf.s, false));
    EXPECT_TRUE(shelf.s.library.view.selection.empty());
    EXPECT_FALSE(shelf.s.library.view.active);

    const auto photo = (shelf.tmp / "b.jpg").string();
    // The remover takes the photo's path beside the file to delete and gives an error for a name
    // that is neither the photo nor one of its sidecars.
    const auto refused = trash::remove(shelf.s.file_calls, photo, shelf.tmp / "c.jpg");
    EXPECT_FALSE(refused);
    EXPECT_TRUE(fs::exists(shelf.tmp / "b.jpg"));
    // `b.xmp` is an allowed sidecar name, so its absence is the plain answer `false` and not an
    // error; `true` means that a file was deleted.
    EXPECT_EQ(trash::remove(shelf.s.file_calls, photo, shelf.tmp / "b.xmp"), false) << "no file there";
    EXPECT_EQ(trash::remove(shelf.s.file_calls, photo, photo), true);
}

// In the child the killed-emptying test starts, and only there: empties Recently Deleted of
// the library in the given folder with file deletion, killed at the unlink given.
void as_killed_emptying_child() {
    const char* folder = std::getenv("ZORVA_KILLED_EMPTYING_DIR");
    const char* at = std::getenv("ZORVA_KILLED_EMPTYING_AT");
    // In an ordinary run the variables aren't set, so this returns and the test goes on as the
    // parent.
    if (folder == nullptr || at == nullptr) return;
    const int kill_at = std::stoi(at);
    Session s;
    // `_exit` ends the child at once, without destructors or the rest of the test. Code 3 means
    // the library didn't open, and 4 that the emptying was refused.
    if (!zorva::engine::LibraryFiles{s}.open_library(fs::path(folder) / "library", false)) ::_exit(3);
    auto real = s.file_calls.unlink;
    int count = 0;
    s.file_calls.unlink = [&count, kill_at, real](const fs::path& p) {
        // Killed before the real call, so the n-th file is still there. If there are fewer than n
        // unlinks the child finishes and leaves with 0, which tells the parent to stop.
        if (++count == kill_at) ::raise(SIGKILL);
        return real(p);
    };
    const auto r = s.execute("library.emptyRecentlyDeleted", {{"deleteFiles", true}});
    ::_exit(r ? 0 : 4);
}

// A child empties Recently Deleted with file deletion and is killed at its n-th unlink; after
// reopening, nothing that stays changed and every deleted photo is gone with its files. The
// child is this test program again, not a fork: a forked copy of a program whose pool threads
// held a lock at that moment (the allocator's, the sanitizers' own) waits for it for ever.
TEST(EmptyTrash, KilledAtAnyUnlinkLeavesNothingHalfDone) {
    // Has to come first: the child runs this same test from its top and must never reach the part
    // that starts children.
    as_killed_emptying_child();
    constexpr int PHOTOS = 50;
    // Builds a library of 52 photos, each with a sidecar: 1 to 50 are deleted, 51 and 52 stay.
    const auto make = [](const fs::path& folder) {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder / "library", false));
        fs::create_directories(folder / "photos");
        for (int i = 1; i <= PHOTOS + 2; ++i) {
            const fs::path at = folder / "photos" / ("IMG_" + std::to_string(i) + ".jpg");
            zorva_test::write_text(at, "photo " + std::to_string(i));
            zorva_test::write_text(fs::path(at).replace_extension("xmp"), "sidecar " + std::to_string(i));
            auto p = zm::Photo::create(zm::PhotoId{std::uint64_t(i)}, zm::Source::file(at.string()), at.filename().string(),
                                       "JPG", 60, 40, "2026-09-28T09:30:00");
            p.file_size = fs::file_size(at);
            p.content_hash = hash_of(at);
            p.deleted = i <= PHOTOS;  // the last two stay
            ASSERT_TRUE(s.commit("Add", zo::AddPhoto{std::move(p)}));
        }
        // Written out and closed before the folder is copied, so the copy is a complete library
        // that no session has open.
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
    };
    // Made once, then copied back into the same place for every run.
    zorva_test::TempDir tmp;
    const fs::path kept_copy = tmp / "made";
    make(tmp / "work");
    // A failed `ASSERT` inside `make` leaves only the lambda, so the test has to stop here itself.
    if (HasFatalFailure()) return;
    fs::copy(tmp / "work", kept_copy, fs::copy_options::recursive);
    const auto before = tree(tmp / "work/photos");
    int unlinks_in_a_full_run = 0;
    // Has no upper limit: it kills at the first unlink, then the second and so on, and ends with
    // the first child that finishes by itself.
    for (int kill_at = 1;; ++kill_at) {
        SCOPED_TRACE(kill_at);
        // The catalog holds the full paths of the photos, so the copy must go back to the very
        // same place for its records to match the files.
        fs::remove_all(tmp / "work");
        fs::copy(kept_copy, tmp / "work", fs::copy_options::recursive);
        const fs::path folder = tmp / "work";
        const auto child = zorva_test::rerun_in_child(
            "EmptyTrash.KilledAtAnyUnlinkLeavesNothingHalfDone",
            {{"ZORVA_KILLED_EMPTYING_DIR", folder.string()}, {"ZORVA_KILLED_EMPTYING_AT", std::to_string(kill_at)}}, 2);
        ASSERT_NE(child.status, -1) << "the child did not start";
        const int status = child.status;
        const bool finished = WIFEXITED(status);
        // Only two ends are accepted, a clean exit or the kill this test asked for; a crash or
        // another exit code fails with the child's output.
        if (finished) ASSERT_EQ(WEXITSTATUS(status), 0) << child.text;
        else ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status << "\n" << child.text;

        Session s;
        // Opening the library is what completes the interrupted deletion, so the folder is listed
        // only after it.
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder / "library", false));
        const auto after = tree(folder / "photos");
        for (int i = PHOTOS + 1; i <= PHOTOS + 2; ++i) {
            const auto n = std::to_string(i);
            // Compared with the bytes from before the run; a missing file throws from `at`.
            EXPECT_EQ(after.at("IMG_" + n + ".jpg"), before.at("IMG_" + n + ".jpg"));
            EXPECT_EQ(after.at("IMG_" + n + ".xmp"), before.at("IMG_" + n + ".xmp"));
        }
        // The catalog let every photo go before the first unlink, and the opening finished
        // what the kill cut short: no record of a photo whose file is gone, no sidecar left
        // without its photo, nothing left to empty.
        for (int i = 1; i <= PHOTOS; ++i) EXPECT_FALSE(s.library.catalog.find_photo(zm::PhotoId{std::uint64_t(i)})) << i;
        EXPECT_EQ(after.size(), 4u) << "the two photos that stay and their sidecars";
        EXPECT_FALSE(fs::exists(folder / "library" / "recently-deleted.pending"));
        EXPECT_FALSE(s.execute("library.emptyRecentlyDeleted", {{"deleteFiles", true}})) << "nothing is left to empty";
        if (finished) {
            // This run's kill was never reached, so the last unlink was the one before it.
            unlinks_in_a_full_run = kill_at - 1;
            break;
        }
    }
    // Each photo's file and its two sidecar names.
    EXPECT_EQ(unlinks_in_a_full_run, PHOTOS * 4);
}

}  // namespace
}  // namespace trash_empty
