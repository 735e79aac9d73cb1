/*
 * Tests how opening a library settles file moves that an earlier session left unfinished, and when
 * the record of such moves exists during a live rename. The table of interrupted moves builds a
 * library, closes it, writes a record beside it and opens it again with a second session whose
 * photo files lie on a FoldingDisk. The disk has to be filled between building and opening,
 * because the opening is what compares the record with the files. The other tests place sidecars,
 * watch the stages of a real rename through a hook, and read the record's text back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "folding_disk.h"
#include "shared_tools.h"
#include "zorva/engine/files/rename/intent.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/files/file_moves.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace rn = zorva::engine::rename;
using zorva::engine::Session;
using zorva::engine::FileMoves;
using zorva_test::FoldingDisk;

// Goes into the temporary names of the cases; the record's entry carries the same process id, so
// the leftovers and the record name one owner.
std::string leftover_pid() { return std::to_string(::getpid()); }

// A library holding photo 1 at /p/IMG.jpg (and photo 2 at /p/day/2.jpg), left with a record of
// moves; the next opening runs against a disk in memory.
struct Leftover {
    // Declared before the session, so it is destroyed after it: the library folder outlives the
    // session that has it open.
    zorva_test::TempDir temp;
    fs::path lib = temp / "lib";
    Session s;
    // Borrowed: s.files owns the disk, so this pointer holds as long as s.files is not replaced.
    FoldingDisk* disk = nullptr;

    // The library is made by a session of its own that ends with the inner block, so s meets it as
    // a later opening would. The checks are EXPECT because gtest's ASSERT macros cannot be used in
    // a constructor.
    explicit Leftover(const std::vector<rn::IntentMove>& moves) {
        {
            Session first;
            EXPECT_TRUE(zorva::engine::LibraryFiles{first}.open_library(lib, false));
            zo::Batch add;
            add.ops.push_back(zo::AddPhoto{zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/p/IMG.jpg"), "IMG.jpg",
                                                             "JPG", 60, 40, "2026-09-28T09:30:00")});
            add.ops.push_back(zo::AddPhoto{zm::Photo::create(zm::PhotoId{2}, zm::Source::file("/p/day/2.jpg"), "2.jpg",
                                                             "JPG", 60, 40, "2026-09-28T09:30:00")});
            EXPECT_TRUE(first.apply_system(zo::Op(std::move(add))));
            EXPECT_TRUE(zorva::engine::LibraryFiles{first}.close_library());
        }
        // Written after the first session has closed, so that closing cannot touch it and the
        // opening in open() is the first to find it.
        EXPECT_TRUE(rn::write_intent(lib, {rn::IntentEntry{1, ::getpid(), moves, false}}));
        auto fake = std::make_unique<FoldingDisk>();
        disk = fake.get();
        s.files = std::move(fake);
        // Both ends of the moves exist as folders in each case, even where a case puts no file
        // there.
        for (const char* d : {"/p", "/q", "/p/day"}) disk->put_dir(d);
    }
    // The library folder is on the real disk while the photos are in memory, which is why the
    // record is looked for with std::filesystem. It must be gone after the opening even when the
    // move could not be settled and a warning is returned.
    std::vector<std::string> open() {
        EXPECT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
        EXPECT_FALSE(fs::exists(lib / rn::INTENT_FILE));
        return zorva::engine::LibraryFiles{s}.take_library_warnings();
    }
    // Dereferences without a check: the id must be in the catalog and its source must be a file.
    std::string path_of(std::uint64_t id) const {
        return s.library.catalog.find_photo(zm::PhotoId{id})->source.as_file()->path;
    }
};

// A move of photo 1 alone, with no temporary name, no sidecar packets and the folder flag off;
// tests set those fields afterwards where they need them.
rn::IntentMove leftover_move(std::string from, std::string to) {
    return {{zm::PhotoId{1}}, std::move(from), std::move(to), std::nullopt, {}, false};
}

// The catalog follows the file when it is found only at the new place. A file under its temporary
// name goes back to the old name. With equal bytes at both places the new copy goes; with
// different bytes, or nothing at either place, disk and catalog stay as they are and a warning
// says so.
TEST(FileMovesReconcile, TheNextOpeningPutsCatalogAndDiskInAgreement) {
    struct Case {
        const char* name;
        rn::IntentMove move;
        std::vector<std::pair<std::string, std::string>> files;  // on the disk at the opening
        std::vector<std::string> names;                          // on the disk afterwards
        std::string path;                                        // where photo 1 points
        std::vector<std::string> warnings;
    };
    const auto temporary = "/p/.bn-rename-" + leftover_pid() + "-0";
    auto with_temporary = leftover_move("/p/IMG.jpg", "/p/img.jpg");
    with_temporary.temporary = temporary;
    // A folder move gives the paths of the folder itself, and lists photo 2 because it lies
    // inside; photo 1 is in /p but outside /p/day.
    auto folder = rn::IntentMove{{zm::PhotoId{2}}, "/p/day", "/q/day", std::nullopt, {}, true};
    const Case cases[] = {
        {"OnlyAtTheNewPlace", leftover_move("/p/IMG.jpg", "/q/IMG.jpg"), {{"/q/IMG.jpg", "one"}}, {"/q/IMG.jpg"},
         "/q/IMG.jpg", {}},
        {"StillAtTheOldPlace", leftover_move("/p/IMG.jpg", "/q/IMG.jpg"), {{"/p/IMG.jpg", "one"}}, {"/p/IMG.jpg"},
         "/p/IMG.jpg", {}},
        {"UnderItsTemporaryName", with_temporary, {{temporary, "one"}}, {"/p/IMG.jpg"}, "/p/IMG.jpg", {}},
        {"AHalfMadeCopyGoes",
         leftover_move("/p/IMG.jpg", "/q/IMG.jpg"),
         {{"/p/IMG.jpg", "one"}, {"/q/.zorva-" + leftover_pid() + "-7.tmp", "on"}},
         {"/p/IMG.jpg"},
         "/p/IMG.jpg",
         {}},
        {"AHalfMadeCopyOfAnEarlierVersionGoes",
         leftover_move("/p/IMG.jpg", "/q/IMG.jpg"),
         {{"/p/IMG.jpg", "one"}, {"/q/.IMG.jpg.bn-partial-" + leftover_pid() + "-0", "on"}},
         {"/p/IMG.jpg"},
         "/p/IMG.jpg",
         {}},
        {"ACompleteCopyBesideItsOriginalGoes",
         leftover_move("/p/IMG.jpg", "/q/IMG.jpg"),
         {{"/p/IMG.jpg", "one"}, {"/q/IMG.jpg", "one"}},
         {"/p/IMG.jpg"},
         "/p/IMG.jpg",
         {}},
        {"TwoDifferentFilesStay",
         leftover_move("/p/IMG.jpg", "/q/IMG.jpg"),
         {{"/p/IMG.jpg", "one"}, {"/q/IMG.jpg", "another"}},
         {"/p/IMG.jpg", "/q/IMG.jpg"},
         "/p/IMG.jpg",
         {"an interrupted move of /p/IMG.jpg to /q/IMG.jpg left something at both places; it was left as it is"}},
        {"NothingAtEitherPlace",
         leftover_move("/p/IMG.jpg", "/q/IMG.jpg"),
         {},
         {},
         "/p/IMG.jpg",
         {"an interrupted move of /p/IMG.jpg to /q/IMG.jpg left nothing at either place; it was left as it is"}},
        {"AFolderFoundAtItsNewPlace", folder, {{"/p/IMG.jpg", "one"}, {"/q/day/2.jpg", "two"}},
         {"/p/IMG.jpg", "/q/day/2.jpg"}, "/p/IMG.jpg", {}},
    };
    for (const auto& c : cases) {
        // A new library and disk for each case, since an opening uses up the record.
        Leftover l({c.move});
        for (const auto& [p, bytes] : c.files) l.disk->put(p, bytes);
        if (c.move.folder) {
            // The constructor made /p/day. Left there, the folder would be at both places, which
            // is a different case from the one meant here. The entry is found by its folded key,
            // not by its spelling.
            l.disk->entries.erase(FoldingDisk::key("/p/day"));
            l.disk->put_dir("/q/day");
        }
        EXPECT_EQ(l.open(), c.warnings) << c.name;
        std::vector<std::string> files;
        // Folders are entries too, marked by their bytes; leaving them out lets the cases list
        // files alone.
        for (const auto& [k, e] : l.disk->entries)
            if (e.bytes != FoldingDisk::FOLDER) files.push_back(e.spelling);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.names) << c.name;
        EXPECT_EQ(l.path_of(1), c.path) << c.name;
        // /q/day replaces /p/day at the front of the path and 2.jpg stays, while photo 1 was
        // checked above to have kept its own path.
        if (c.move.folder) EXPECT_EQ(l.path_of(2), "/q/day/2.jpg") << c.name;
    }
}

// A sidecar left behind joins its photo at the opening itself: a move kept in memory only
// would be forgotten when the library closes before the next move.
TEST(FileMovesReconcile, SidecarsLeftBehindJoinTheirPhotosAtOnce) {
    auto move = leftover_move("/p/IMG.jpg", "/q/IMG.jpg");
    // A packet names just its old path; where it belongs now follows from the photo's new name.
    // The first is the stem form and the second the full-name form, and both must be handled.
    move.packets = {{std::nullopt, "/p/IMG.xmp"}, {std::nullopt, "/p/IMG.jpg.xmp"}};
    Leftover l({move});
    l.disk->put("/q/IMG.jpg", "one");
    l.disk->put("/p/IMG.xmp", "stem");
    // Nothing lies at /p/IMG.jpg.xmp, so this packet counts as moved and must cause no warning.
    l.disk->put("/q/IMG.jpg.xmp", "full, already moved");
    EXPECT_TRUE(l.open().empty());
    EXPECT_EQ(l.path_of(1), "/q/IMG.jpg");
    // Nothing is put off: the stem sidecar was moved during the opening itself, as the two disk
    // checks below confirm.
    EXPECT_TRUE(l.s.pending_sidecars.empty());
    EXPECT_TRUE(l.disk->listed("/q/IMG.xmp"));
    EXPECT_FALSE(l.disk->exists("/p/IMG.xmp"));
}

// The record must be there before the first file moves and stay until the library file holds the
// change. Otherwise a stop in between would leave moved files that nothing explains.
TEST(FileMovesReconcile, TheRecordLastsFromBeforeTheMoveUntilTheAppend) {
    zorva_test::TempDir temp;
    fs::create_directories(temp / "p");
    std::ofstream(temp / "p/a.jpg") << "a";
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(temp / "lib", false));
    ASSERT_TRUE(s.apply_system(zo::AddPhoto{zm::Photo::create(
        zm::PhotoId{1}, zm::Source::file((temp / "p/a.jpg").string()), "a.jpg", "JPG", 60, 40, "2026-09-28T09:30:00")}));
    // Saves the added photo before the hook is set, so that this append does not show up in seen.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    std::vector<std::string> seen;
    // Looks for the record at the moment a stage is announced, so each entry of seen pairs a stage
    // with the state of the disk just then.
    s.file_stage_hook = [&](std::string_view stage) {
        const auto record = temp / "lib" / rn::INTENT_FILE;
        seen.push_back(std::string(stage) + (fs::exists(record) ? " with the record" : " without"));
    };
    const zm::PhotoId ids[] = {zm::PhotoId{1}};
    ASSERT_TRUE(FileMoves{s}.apply_rename(*s.files, FileMoves{s}.plan_rename(ids, "b", 1)));
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    // At "intent" the record is about to be written, at "commit" and "append" it exists, and after
    // persist() the next check finds it gone.
    EXPECT_EQ(seen, (std::vector<std::string>{"intent without", "commit with the record", "append with the record"}));
    EXPECT_FALSE(fs::exists(temp / "lib" / rn::INTENT_FILE));
    EXPECT_TRUE(fs::exists(temp / "p/b.jpg"));
    EXPECT_TRUE(zorva::engine::WriteChecks{s}.check_write_target((temp / "lib" / rn::INTENT_FILE).string())) << "no writer may take its place";

    Session memory;  // a library in memory writes no record
    ASSERT_TRUE(memory.apply_system(zo::AddPhoto{zm::Photo::create(
        zm::PhotoId{1}, zm::Source::file((temp / "p/b.jpg").string()), "b.jpg", "JPG", 60, 40, "2026-09-28T09:30:00")}));
    seen.clear();
    // The copied hook still fills seen and still looks in the first library's folder, where no
    // record is left.
    memory.file_stage_hook = s.file_stage_hook;
    ASSERT_TRUE(FileMoves{memory}.apply_rename(*memory.files, FileMoves{memory}.plan_rename(ids, "c", 1)));
    // The "intent" stage is missing altogether, because there is no library folder to write a
    // record into.
    EXPECT_EQ(seen, (std::vector<std::string>{"commit without"}));
}

TEST(FileMovesReconcile, TheRecordReadsBackAsWritten) {
    // Covers a space, a letter outside ASCII, a temporary name, and packets both with and without
    // a version.
    rn::IntentMove move{{zm::PhotoId{3}, zm::PhotoId{4}}, "/p/a b.jpg", "/q/\u00e9.jpg", "/p/.bn-rename-7-0",
                        {{rn::PacketVersion{zorva::base::hash_bytes(std::string_view("x")), 1}, "/p/a b.xmp"},
                         {std::nullopt, "/p/a b.jpg.xmp"}},
                        false};
    // Names may hold anything but a slash and a zero byte.
    rn::IntentMove odd{{zm::PhotoId{9}}, "/p/say \"cheese\"\\1.jpg", "/p/tab\there\nnew line\x01\x7f.jpg", std::nullopt,
                       {{std::nullopt, "/p/say \"cheese\"\\1.xmp"}}, false};
    // Three shapes of entry: two moves at once, a folder move that lists no photos, and an entry
    // without moves.
    const std::vector<rn::IntentEntry> entries = {{5, 77, {move, odd}, false},
                                                  {6, 78, {{{}, "/p/f", "/q/f", std::nullopt, {}, true}}, false},
                                                  {7, 79, {}, false}};
    EXPECT_EQ(rn::parse_intent(rn::intent_json(entries)), entries);
    // An empty list reads back as an empty list, which differs from the missing value that
    // unreadable text gives below.
    EXPECT_EQ(rn::parse_intent(rn::intent_json({})), std::vector<rn::IntentEntry>{});
    // Valid JSON of the wrong shape is refused just like text that is no JSON at all.
    EXPECT_FALSE(rn::parse_intent("{\"moves\": 3}"));
    EXPECT_FALSE(rn::parse_intent("not json"));
}

}  // namespace
