/*
 * Runs the folder commands and photo.moveToFolder through Session::execute and checks the answer
 * or error, the files on disk and the paths in the catalog, which have to agree after a move, a
 * refusal, an undo or a redo. Most tests build a Folders fixture, whose session works on a
 * FoldingDisk, so nothing real is touched. The two tests about the library's own folders open a
 * library in a temporary directory instead, because they need symlinks and canonical paths. The
 * table-driven tests on Folders take a new fixture for each case, so a case can't lean on what an
 * earlier one left behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "folding_disk.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/view/browse.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace browse = zorva::engine::cmd::browse;
using nlohmann::json;
using zorva::engine::Session;
using zorva_test::FoldingDisk;

// Builds only the catalog record, with the name taken from the last part of the path. No disk is
// consulted, so a photo can be catalogued whose file doesn't exist, which the Offline case uses
// with /vol/3.jpg.
zm::Photo folder_photo(std::uint64_t id, const std::string& path) {
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path), fs::path(path).filename().string(), "JPG", 60,
                             40, "2026-09-28T09:30:00");
}

// Folders /r/Trip (1.jpg with its sidecar, day/2.jpg), /r/Other and /r/C on a disk in memory
// that ignores letter case.
struct Folders {
    Session s;
    // Not owned: the session holds the disk through `files`, so this pointer is good only as long
    // as `s.files` keeps the same object.
    FoldingDisk* disk = nullptr;

    Folders() {
        // Kept under its concrete type until the raw pointer is taken, since after the move only
        // the session's interface pointer owns it and the tests still need FoldingDisk's own
        // members.
        auto fake = std::make_unique<FoldingDisk>();
        disk = fake.get();
        s.files = std::move(fake);
        // put_dir adds one entry and no parents, so each level is listed. Without its own entry,
        // /r would not count as a folder even with files below it.
        for (const char* d : {"/r", "/r/Trip", "/r/Trip/day", "/r/Other", "/r/C"}) disk->put_dir(d);
        disk->put("/r/Trip/1.jpg", "one");
        // Only the disk knows the sidecar. It gets no catalog record, which is why counts of
        // relinked or moved photos leave it out.
        disk->put("/r/Trip/1.xmp", "one's sidecar");
        disk->put("/r/Trip/day/2.jpg", "two");
        add(1, "/r/Trip/1.jpg");
        add(2, "/r/Trip/day/2.jpg");
    }
    // Goes straight to the catalog and not through a command, so the fixture starts with an empty
    // undo stack. The refusal tests depend on that.
    void add(std::uint64_t id, const std::string& path) {
        EXPECT_TRUE(s.library.catalog.apply(zo::AddPhoto{folder_photo(id, path)}));
    }
    // The id must be in the catalog and have a file as its source, as neither lookup is checked
    // before it is followed.
    std::string path_of(std::uint64_t id) const {
        return s.library.catalog.find_photo(zm::PhotoId{id})->source.as_file()->path;
    }
    // Runs the command for real, so one that unexpectedly succeeds changes the fixture. The
    // placeholder text then makes the comparison fail with a readable message.
    std::string error_of(const char* command, json params) {
        auto r = s.execute(command, std::move(params));
        return r ? "(succeeded)" : r.error().message();
    }
};

TEST(FolderCommands, RenameAndMoveRelinkAndUndoPutsTheFolderBack) {
    struct Case {
        const char* name;
        const char* command;
        json params;
        std::string moved_to;
        std::string label;
    };
    // The first case changes only letter case, so on this disk the new name is already "taken" by
    // the folder itself; its path also ends in a slash. The second shows the name being trimmed: "
    // Summer " gives /r/Summer.
    const Case cases[] = {
        {"RespellingThroughAHiddenSibling", "folder.rename", {{"path", "/r/Trip/"}, {"name", "trip"}}, "/r/trip",
         "Rename Folder to \u201ctrip\u201d"},
        {"NewName", "folder.rename", {{"path", "/r/Trip"}, {"name", " Summer "}}, "/r/Summer",
         "Rename Folder to \u201cSummer\u201d"},
        {"IntoAnother", "folder.move", {{"path", "/r/Trip"}, {"into", "/r/Other"}}, "/r/Other/Trip",
         "Move Folder \u201cTrip\u201d"},
    };
    for (const auto& c : cases) {
        Folders f;
        // One view path lies below the folder that moves and the other is the folder itself, so
        // both a replaced prefix and an exact match are covered. For NewName, /r/Trip/day has to
        // become /r/Summer/day.
        f.s.library.view.browse = zorva::engine::view::Browse{"/r/Trip/day", false};
        f.s.library.view.library_folder = "/r/Trip";
        auto r = f.s.execute(c.command, c.params);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        // Two photos are relinked, 1.jpg and day/2.jpg. The sidecar moves too but isn't counted.
        EXPECT_EQ(*r, (json{{"path", c.moved_to}, {"relinked", 2}})) << c.name;
        EXPECT_EQ(f.path_of(1), c.moved_to + "/1.jpg") << c.name;
        EXPECT_EQ(f.path_of(2), c.moved_to + "/day/2.jpg") << c.name;
        EXPECT_TRUE(f.disk->listed(c.moved_to + "/1.xmp")) << c.name << ": the sidecar went along";
        EXPECT_EQ(f.s.library.stacks.undo.back().label, c.label) << c.name;
        EXPECT_EQ(f.s.library.view.browse->path, c.moved_to + "/day") << c.name;
        EXPECT_EQ(f.s.library.view.filter.folder, c.moved_to + "/day") << c.name;
        EXPECT_EQ(f.s.library.view.library_folder, c.moved_to) << c.name;
        // A change of case passes through a temporary name containing this marker. One still
        // listed afterwards would mean the second half of the rename didn't happen.
        for (const auto& name : f.disk->names()) EXPECT_EQ(name.find(".bn-rename-"), std::string::npos) << c.name;

        // Undo has to restore the disk, the catalog and the view together, and redo has to find
        // the state that undo left, so the order of these steps matters.
        ASSERT_TRUE(f.s.execute("edit.undo", json::object())) << c.name;
        EXPECT_TRUE(f.disk->listed("/r/Trip/1.jpg")) << c.name;
        EXPECT_EQ(f.path_of(2), "/r/Trip/day/2.jpg") << c.name;
        EXPECT_EQ(f.s.library.view.browse->path, "/r/Trip/day") << c.name;
        ASSERT_TRUE(f.s.execute("edit.redo", json::object())) << c.name;
        EXPECT_EQ(f.path_of(1), c.moved_to + "/1.jpg") << c.name;
    }
}

TEST(FolderCommands, RefusalsBeforeAnythingMoves) {
    struct Case {
        const char* name;
        const char* command;
        json params;
        std::string message;
        // A folder gone from the disk is told apart from a refused name or place.
        zorva::base::ErrorKind kind = zorva::base::ErrorKind::Invalid;
    };
    // Names are checked after trimming, so " . " is refused like a bare dot, and a parent of "//"
    // counts as missing. CreateTaken asks for "other" while the disk has "Other": the two fold to
    // one key, and the message repeats the spelling that was asked for.
    const Case cases[] = {
        {"NoPath", "folder.rename", {{"name", "x"}}, "invalid parameters for `folder.rename`: missing path"},
        {"NoName", "folder.rename", {{"path", "/r/Trip"}}, "invalid parameters for `folder.rename`: give a folder name"},
        {"Slash", "folder.rename", {{"path", "/r/Trip"}, {"name", "a/b"}},
         "invalid parameters for `folder.rename`: \"a/b\" can't be a folder name: names can't contain '/'"},
        {"Dots", "folder.rename", {{"path", "/r/Trip"}, {"name", ".."}},
         "invalid parameters for `folder.rename`: \"..\" can't be a folder name: the name is empty"},
        {"NameTaken", "folder.rename", {{"path", "/r/Trip"}, {"name", "Other"}},
         "invalid parameters for `folder.rename`: /r/Other already exists"},
        {"NotAFolder", "folder.rename", {{"path", "/r/Gone"}, {"name", "x"}},
         "invalid parameters for `folder.rename`: /r/Gone is not a folder", zorva::base::ErrorKind::NotFound},
        {"IntoItself", "folder.move", {{"path", "/r/Trip"}, {"into", "/r/Trip/day"}},
         "invalid parameters for `folder.move`: a folder can't move into itself"},
        {"NoInto", "folder.move", {{"path", "/r/Trip"}}, "invalid parameters for `folder.move`: missing into"},
        {"BadPath", "folder.move", {{"path", "/"}, {"into", "/r"}}, "invalid parameters for `folder.move`: bad path"},
        {"CreateNoParent", "folder.create", {{"parent", "//"}, {"name", "x"}},
         "invalid parameters for `folder.create`: missing parent"},
        {"CreateSlash", "folder.create", {{"parent", "/r"}, {"name", "a\\b"}},
         "invalid parameters for `folder.create`: give a folder name (no slashes)"},
        {"CreateDot", "folder.create", {{"parent", "/r"}, {"name", " . "}},
         "invalid parameters for `folder.create`: give a folder name (no slashes)"},
        {"CreateParentGone", "folder.create", {{"parent", "/nowhere"}, {"name", "x"}},
         "invalid parameters for `folder.create`: /nowhere is not a folder (offline, moved or deleted?)"},
        {"CreateTaken", "folder.create", {{"parent", "/r"}, {"name", "other"}},
         "invalid parameters for `folder.create`: /r/other already exists: choose another name"},
    };
    for (const auto& c : cases) {
        Folders f;
        // Holds the spellings in sorted order, so a file that moved, vanished, appeared or merely
        // changed case shows up as a difference.
        const auto names = f.disk->names();
        EXPECT_EQ(f.error_of(c.command, c.params), c.message) << c.name;
        // The command runs a second time because error_of gives only the text and the kind is
        // wanted too. That works because a refusal leaves the state as it was, so both runs meet
        // the same disk.
        const auto refused = f.s.execute(c.command, c.params);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().kind(), c.kind) << c.name;
        EXPECT_EQ(f.disk->names(), names) << c.name;
        EXPECT_TRUE(f.s.library.stacks.undo.empty()) << c.name;
    }
}

// An undo or redo that is refused has to leave its step in place. Here the first undo fails on the
// dropped file, and the same undo succeeds once that file is gone.
TEST(FolderCommands, CreateIsUndoneOnlyWhileEmptyAndRedoneOnlyWhileFree) {
    Folders f;
    auto made = f.s.execute("folder.create", {{"parent", "/r/"}, {"name", "New"}});
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, (json{{"path", "/r/New"}}));
    EXPECT_EQ(f.s.library.stacks.undo.back().label, "Create Folder \u201cNew\u201d");
    f.disk->put("/r/New/dropped.jpg", "dropped");
    EXPECT_EQ(f.error_of("edit.undo", json::object()), "can't move the folder back: /r/New is not empty");
    // Edits the map directly, as another program would change the disk behind the session's back.
    // The map is indexed by folded path, hence key().
    f.disk->entries.erase(FoldingDisk::key("/r/New/dropped.jpg"));
    ASSERT_TRUE(f.s.execute("edit.undo", json::object()));
    EXPECT_FALSE(f.disk->exists("/r/New"));
    // Differs from /r/New only in case, so it occupies the name that redo needs.
    f.disk->put_dir("/r/new");
    EXPECT_EQ(f.error_of("edit.redo", json::object()), "can't move the folder back: /r/New already exists");
}

TEST(FolderCommands, WithoutTheExclusiveRenameAPlainOneAfterTheCheck) {
    Folders f;
    // Makes rename_dir answer Unsupported, which sends the command to rename_plain.
    f.disk->unsupported_dir_rename = true;
    EXPECT_EQ(f.error_of("folder.rename", {{"path", "/r/Trip"}, {"name", "Other"}}),
              "invalid parameters for `folder.rename`: /r/Other already exists");
    // The fake records a plain rename before trying it, and it would refuse a taken name by
    // itself. An empty list therefore proves that the command checked first and didn't rely on the
    // disk to say no.
    EXPECT_TRUE(f.disk->plain_renames.empty());
    ASSERT_TRUE(f.s.execute("folder.rename", {{"path", "/r/Trip"}, {"name", "Summer"}}));
    EXPECT_EQ(f.disk->plain_renames, (std::vector<std::string>{"/r/Trip -> /r/Summer"}));
    EXPECT_EQ(f.path_of(1), "/r/Summer/1.jpg");
}

TEST(FolderCommands, TheLibraryFolderStaysWhereItIsAlsoThroughALink) {
    zorva_test::TempDir temp;
    Session s;
    const fs::path lib = temp / "lib";
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
    fs::create_directories(temp / "outer/inner");
    fs::create_directories(lib / "sub");
    fs::create_symlink(lib, temp / "link");
    const std::string refused = "invalid parameters for `folder.rename`: the library's own folders can't be moved here";
    // Four ways to disturb the open library: its folder, a folder inside it, a symlink that leads
    // to it, and the parent whose rename would carry it along.
    for (const fs::path& path : {lib, lib / "sub", temp / "link", temp.path()}) {
        auto r = s.execute("folder.rename", {{"path", path.string()}, {"name", "elsewhere"}});
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error().message(), refused) << path;
    }
    EXPECT_TRUE(fs::is_directory(lib));
    // A sibling of the library in the same parent can still be renamed, so the refusal doesn't
    // spread to neighbours.
    ASSERT_TRUE(s.execute("folder.rename", {{"path", (temp / "outer").string()}, {"name", "moved"}}));
    EXPECT_TRUE(fs::is_directory(temp / "moved/inner"));
}

// Originals never go into the library's cache ("thumbs", which backups skip) or the settings
// folder, by any command that places them; a folder of photos put there before may leave.
TEST(FolderCommands, OriginalsKeepOutOfTheLibrarysCacheAndTheSettingsFolder) {
    zorva_test::TempDir temp, settings;
    // Set before the Session exists, so that the settings folder is already the temporary one when
    // the session starts.
    samples::EnvVar config("ZORVA_CONFIG_DIR", settings.path().string());
    Session s;
    const fs::path lib = temp / "lib", trip = temp / "shoot" / "Trip";
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
    fs::create_directories(lib / "thumbs");
    fs::create_directories(trip);
    zorva_test::write_text(trip / "1.jpg", "one");
    // Left out of the catalog on purpose: it is the source for the import further down, while
    // 1.jpg is the photo that the commands try to move.
    zorva_test::write_text(temp / "shoot" / "2.jpg", "two");
    ASSERT_TRUE(s.library.catalog.apply(zo::AddPhoto{folder_photo(1, (trip / "1.jpg").string())}));

    struct Case {
        const char* name;
        const char* command;
        json params;
        std::string refusal;  // after the command's own words
    };
    // The refusal gives the target as it was asked for but the library folder in canonical form.
    // The two can differ where the temporary directory lies behind a symlink, as on macOS.
    const std::string in_library = " is inside the library folder " + fs::canonical(lib).string() +
                                   "; choose another folder";
    const std::string in_settings = " is inside the settings folder " + fs::canonical(settings.path()).string() +
                                    "; choose another folder";
    // photo.moveToFolder names the target folder itself, here thumbs, while folder.move and
    // folder.create name the folder that would result, such as thumbs/Trip or thumbs/New.
    const Case cases[] = {
        {"photos_into_the_cache", "photo.moveToFolder", {{"folder", (lib / "thumbs").string()}, {"ids", {1}}},
         (lib / "thumbs").string() + in_library},
        {"photos_into_the_settings", "photo.moveToFolder", {{"folder", settings.path().string()}, {"ids", {1}}},
         settings.path().string() + in_settings},
        {"a_folder_into_the_cache", "folder.move", {{"path", trip.string()}, {"into", (lib / "thumbs").string()}},
         (lib / "thumbs" / "Trip").string() + in_library},
        {"a_folder_into_the_settings", "folder.move", {{"path", trip.string()}, {"into", settings.path().string()}},
         (settings / "Trip").string() + in_settings},
        {"a_new_folder_in_the_cache", "folder.create", {{"parent", (lib / "thumbs").string()}, {"name", "New"}},
         (lib / "thumbs" / "New").string() + in_library},
        {"a_new_folder_in_the_settings", "folder.create", {{"parent", settings.path().string()}, {"name", "New"}},
         (settings / "New").string() + in_settings},
    };
    // All cases share one session and one disk. The checks that photo 1 and its file stayed put
    // also guarantee the starting point of the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = s.execute(c.command, c.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "invalid parameters for `" + std::string(c.command) + "`: " + c.refusal);
        EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{1})->source.as_file()->path, (trip / "1.jpg").string());
        EXPECT_TRUE(fs::exists(trip / "1.jpg"));
    }
    EXPECT_TRUE(fs::is_empty(lib / "thumbs"));
    EXPECT_TRUE(fs::is_empty(settings.path()));

    // An import's destination is one more such place, for a copy and a move alike.
    for (const char* mode : {"copy", "move"}) {
        SCOPED_TRACE(mode);
        const auto r = s.execute("library.import", {{"paths", {(temp / "shoot" / "2.jpg").string()}},
                                                    {"mode", mode},
                                                    {"destination", (lib / "thumbs").string()}});
        ASSERT_FALSE(r);
        // The import reports the bare refusal, without the "invalid parameters for" words that the
        // other commands put in front.
        EXPECT_EQ(r.error().message(), (lib / "thumbs").string() + in_library);
        EXPECT_TRUE(fs::is_empty(lib / "thumbs"));
    }

    // Put there by hand before: out again with its photos, while the cache itself stays.
    fs::create_directories(lib / "thumbs" / "Strayed");
    zorva_test::write_text(lib / "thumbs" / "Strayed" / "3.jpg", "three");
    // Applied to the catalog directly, since the commands would refuse to place an original here.
    ASSERT_TRUE(s.library.catalog.apply(zo::AddPhoto{folder_photo(3, (lib / "thumbs" / "Strayed" / "3.jpg").string())}));
    EXPECT_EQ(s.execute("folder.move", {{"path", (lib / "thumbs").string()}, {"into", temp.path().string()}})
                  .error()
                  .message(),
              "invalid parameters for `folder.move`: the library's own folders can't be moved here");
    // The rule looks at where a folder goes and whether it is one of the library's own. Strayed
    // lies in the cache but is neither, so it may leave, and its photo is relinked to
    // Trip/Strayed/3.jpg.
    const auto out = s.execute("folder.move", {{"path", (lib / "thumbs" / "Strayed").string()}, {"into", trip.string()}});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{3})->source.as_file()->path, (trip / "Strayed" / "3.jpg").string());
    EXPECT_EQ(zorva_test::read_text(trip / "Strayed" / "3.jpg"), "three");
    // The library's own "Originals" takes originals as ever.
    fs::create_directories(lib / "Originals" / "2026");
    // Being below the library folder is not enough for a refusal: Originals is inside it and still
    // accepts the photo.
    ASSERT_TRUE(s.execute("photo.moveToFolder", {{"folder", (lib / "Originals" / "2026").string()}, {"ids", {1}}}));
    EXPECT_TRUE(fs::exists(lib / "Originals" / "2026" / "1.jpg"));
}

TEST(MoveToFolder, RefusalsAndWhatIsSkipped) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. It changes the
        // new fixture before the command runs.
        void (*prepare)(Folders&);
        json params;
        std::string answer;  // the error, or the answer's JSON
    };
    // AllThereAlready is the one case that succeeds. It moves nothing, so the checks for an
    // unchanged disk and an empty undo stack hold for it as well.
    const Case cases[] = {
        {"NoFolder", [](Folders&) {}, {{"ids", {1}}}, "invalid parameters for `photo.moveToFolder`: missing folder"},
        {"FolderGone", [](Folders&) {}, {{"folder", "/r/D"}, {"ids", {1}}},
         "invalid parameters for `photo.moveToFolder`: /r/D is not a folder (create it first with folder.create)"},
        {"NothingSelected", [](Folders&) {}, {{"folder", "/r/C"}},
         "invalid parameters for `photo.moveToFolder`: no photos to move: select some or give ids"},
        {"ClashingNamesMoveNothing",
         [](Folders& f) {
             // /r/C is empty, so the clash is between two of the photos being moved: IMG_1.JPG and
             // img_1.jpg come from different folders but would share one key there. Photo 1
             // clashes with nothing and still has to stay, as the move is all or nothing.
             f.disk->put_dir("/r/B");
             f.disk->put("/r/Trip/IMG_1.JPG", "a");
             f.disk->put("/r/B/img_1.jpg", "b");
             f.add(3, "/r/Trip/IMG_1.JPG");
             f.add(4, "/r/B/img_1.jpg");
         },
         {{"folder", "/r/C"}, {"ids", {1, 3, 4}}},
         "invalid parameters for `photo.moveToFolder`: img_1.jpg already in /r/C: nothing was moved. Rename the photo "
         "first or choose another folder"},
        {"NameTakenInTheFolder",
         [](Folders& f) {
             // These files are on the disk but not in the catalog, so the clash can only be found
             // by asking the disk. With two of them, the message lists both names and switches to
             // the plural.
             f.disk->put("/r/C/1.jpg", "other");
             f.disk->put("/r/C/2.jpg", "other");
         },
         {{"folder", "/r/C"}, {"ids", {1, 2}}},
         "invalid parameters for `photo.moveToFolder`: 1.jpg, 2.jpg already in /r/C: nothing was moved. Rename the "
         "photos first or choose another folder"},
        {"LocalPhoto",
         [](Folders& f) {
             auto p = folder_photo(3, "/r/Trip/3.jpg");
             p.local = true;
             // The file does exist, so the refusal comes from the `local` flag and not from a
             // missing file.
             f.disk->put("/r/Trip/3.jpg", "local");
             ASSERT_TRUE(f.s.library.catalog.apply(zo::AddPhoto{p}));
         },
         {{"folder", "/r/C"}, {"ids", {1, 3}}},
         "invalid parameters for `photo.moveToFolder`: 3.jpg is not in the library (Local): add it first"},
        {"DemoPhoto",
         [](Folders& f) {
             // A failed ASSERT leaves only this lambda, not the test, so the loop would still go
             // on to run the command.
             ASSERT_TRUE(f.s.library.catalog.apply(zo::AddPhoto{zm::Photo::create(
                 zm::PhotoId{3}, zm::Source::demo(1), "demo.jpg", "JPG", 60, 40, "2026-09-28T09:30:00")}));
         },
         {{"folder", "/r/C"}, {"ids", {1, 3}}},
         "invalid parameters for `photo.moveToFolder`: demo.jpg has no file on disk"},
        {"Offline", [](Folders& f) { f.add(3, "/vol/3.jpg"); }, {{"folder", "/r/C"}, {"ids", {1, 3}}},
         "invalid parameters for `photo.moveToFolder`: /vol/3.jpg is missing or offline: find it first (Find Missing "
         "Photos)"},
        {"UnknownPhoto", [](Folders&) {}, {{"folder", "/r/C"}, {"ids", {1, 9}}},
         "invalid parameters for `photo.moveToFolder`: no photo 9"},
        {"AllThereAlready", [](Folders&) {}, {{"folder", "/r/Trip/"}, {"ids", {1}}}, R"({"folder":"/r/Trip","moved":0})"},
    };
    for (const auto& c : cases) {
        Folders f;
        c.prepare(f);
        // Taken after prepare, so that the files a case adds are part of the expected state.
        const auto names = f.disk->names();
        auto r = f.s.execute("photo.moveToFolder", c.params);
        EXPECT_EQ(r ? zorva::json::dump_text(*r) : r.error().message(), c.answer) << c.name;
        EXPECT_EQ(f.disk->names(), names) << c.name;
        EXPECT_TRUE(f.s.library.stacks.undo.empty()) << c.name;
    }
}

TEST(MoveToFolder, AVirtualCopyFollowsItsMasterWithOneFileMoved) {
    Folders f;
    auto copy = folder_photo(3, "/r/Trip/1.jpg");
    // The copy has its own record but the same path as photo 1, so two records have to be relinked
    // for a single file.
    copy.copy_of = zm::PhotoId{1};
    ASSERT_TRUE(f.s.library.catalog.apply(zo::AddPhoto{copy}));
    f.s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{3}};
    // No ids are given, so the command takes the selection set just above.
    auto r = f.s.execute("photo.moveToFolder", {{"folder", "/r/C"}});
    ASSERT_TRUE(r) << r.error().message();
    // The answer counts files, so it says 1, while the undo label below counts photos and says 2.
    // Moving the file once per record would fail, as it would already be gone the second time.
    EXPECT_EQ(*r, (json{{"folder", "/r/C"}, {"moved", 1}}));
    EXPECT_EQ(f.path_of(1), "/r/C/1.jpg");
    EXPECT_EQ(f.path_of(3), "/r/C/1.jpg");
    EXPECT_TRUE(f.disk->listed("/r/C/1.xmp"));
    EXPECT_EQ(f.s.library.stacks.undo.back().label, "Move 2 Photos to \u201cC\u201d");
    ASSERT_TRUE(f.s.execute("edit.undo", json::object()));
    EXPECT_EQ(f.path_of(3), "/r/Trip/1.jpg");
    EXPECT_TRUE(f.disk->listed("/r/Trip/1.xmp"));
}

}  // namespace
