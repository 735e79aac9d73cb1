// The folder synchronisation commands as a script drives them, on a photo tree changed with
// shell tools after its import: the scan's lists, one "Synchronize Folder" undo step that
// gives the catalog back, the kept scan and when it is refused, and no file touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sync_samples.h"
#include "zorva/engine/files/sync.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace sync_commands {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using sync_samples::shell;

// Quoting matters below because one command line carries a name with non-ASCII letters and
// temporary paths whose spelling the test doesn't choose.
std::string q(const std::string& path) { return zorva_test::shell_quote(path); }

// "path sha256 mtime" of every file under the folder, sorted.
std::string manifest(const std::string& folder) {
    // Names travel NUL-separated from find through sort to xargs, so spaces and non-ASCII bytes
    // arrive whole. The trailing `_` fills $0; without it the first file would be taken as the
    // script's name and drop out of the list. cut keeps the 64 hex digits and loses the dash
    // sha256sum prints for standard input. stat gives whole seconds, so a rewrite with the same
    // bytes shows up once the second has changed.
    const auto r = zorva_test::run("cd " + q(folder) +
                                   " && find . -type f -print0 | sort -z | xargs -0 sh -c 'for f; do "
                                   "printf \"%s %s %s\\n\" \"$f\" \"$(sha256sum < \"$f\" | cut -c1-64)\" "
                                   "\"$(stat -c %Y \"$f\")\"; done' _");
    // EXPECT, since ASSERT can't be used in a function that returns a value. The status is that of
    // xargs, the last command of the pipeline.
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

std::vector<std::string> paths_of(const json& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item["path"].get<std::string>());
    // Sorted so that a comparison doesn't rest on the order of the scan. Strings compare by
    // unsigned byte, so expected lists must put "new/N1.jpg" before a name that starts with 0xC3.
    std::sort(out.begin(), out.end());
    return out;
}

// One tree gets one change of each sort: a move, a deletion, two new files, a copy of an imported
// photo and an edited sidecar. IMG_2 and IMG_3 stay as they were and must turn up in no list.
TEST(SyncCommands, ATreeChangedWithShellTools) {
    zorva_test::require_tool("exiftool");
    sync_samples::Desk desk;
    // The name is part of the content, so no two of the seven files hold the same bytes.
    for (const char* name : {"a/IMG_1.jpg", "a/IMG_2.jpg", "b/IMG_3.jpg", "IMG_4.jpg", "IMG_5.jpg",
                             "caf\xC3\xA9.jpg", "IMG_6.jpg"})
        desk.put(name, std::string("bytes of ") + name);
    // Written before the import, which takes the rating 2 from it. The 5 set later can then only
    // have come from reading the sidecar again.
    zorva_test::write_text(desk.at("IMG_6.xmp"), sync_samples::packet("<xmp:Rating>2</xmp:Rating>"));
    desk.import_all();
    ASSERT_EQ(desk.s.library.catalog.photos().size(), 7u);
    const auto img1 = desk.must_id("a/IMG_1.jpg"), img4 = desk.must_id("IMG_4.jpg"), img6 = desk.must_id("IMG_6.jpg");
    ASSERT_EQ(desk.s.library.catalog.find_photo(img6)->rating, 2);

    // The sources lie outside the scanned folder, so just their copies can be found as new.
    zorva_test::TempDir outside;
    zorva_test::write_text(outside / "fresh.jpg", "a photo from elsewhere");
    zorva_test::write_text(outside / "summer.jpg", "another photo from elsewhere");
    const std::string root = desk.folder();
    // Joined with && so that a failed command stops the rest. In the scan the mv becomes `moved`,
    // the rm `missing`, the two files from outside `new`, and the copy of IMG_5 a duplicate.
    shell("cd " + q(root) + " && mv a/IMG_1.jpg b/IMG_1-moved.jpg && rm IMG_4.jpg && mkdir new copies && cp " +
          q((outside / "fresh.jpg").string()) + " new/N1.jpg && cp " + q((outside / "summer.jpg").string()) +
          " '\xC3\xA9t\xC3\xA9.jpg' && cp IMG_5.jpg copies/IMG_5-copy.jpg");
    // Without -overwrite_original exiftool would leave a backup file beside the sidecar, one more
    // file in the tree.
    shell("exiftool -q -overwrite_original -XMP-xmp:Rating=5 " + q(desk.at("IMG_6.xmp")));
    sync_samples::touch_at(desk.at("IMG_6.xmp"), "2026-09-30 12:00:01");  // one second after the import
    // Taken after the shell tools are done, so a later difference can only come from the scan or
    // the synchronisation.
    const std::string files_before = manifest(root);
    desk.s.library.prefs.auto_xmp = true;  // a synchronisation writes no sidecar even so

    const auto scan = desk.ok("folder.scanChanges", {{"path", root}});
    EXPECT_EQ(scan["path"], root);
    EXPECT_EQ(paths_of(scan["new"]), (std::vector<std::string>{desk.at("new/N1.jpg"), desk.at("\xC3\xA9t\xC3\xA9.jpg")}));
    // A count, not a list: copies/IMG_5-copy.jpg is missing from `new` above and shows up here
    // alone.
    EXPECT_EQ(scan["duplicates"], 1);
    EXPECT_EQ(scan["unreadable"], json::array());
    // The inner braces hold pairs that start with a string, which makes them an object;
    // json::array keeps the outer level a list with that one object.
    EXPECT_EQ(scan["missing"], json::array({{{"id", img4.value}, {"path", desk.at("IMG_4.jpg")}}}));
    // The photo keeps its id and is reported with both paths. The exact lists above also show that
    // its old path isn't counted as missing, nor its new one as new.
    EXPECT_EQ(scan["moved"], json::array({{{"from", desk.at("a/IMG_1.jpg")}, {"id", img1.value},
                                           {"to", desk.at("b/IMG_1-moved.jpg")}}}));
    EXPECT_EQ(scan["metadata"], json::array({{{"id", img6.value}, {"path", desk.at("IMG_6.jpg")}}}));
    EXPECT_EQ(scan["offline"], false);

    // A copy by value, which the work below can't change.
    const zorva::catalog::Catalog before = desk.s.library.catalog;
    const std::size_t steps = desk.s.library.stacks.undo.size();
    // importNew and relinkMoved are left out, yet two photos are imported and one relinked: both
    // are on by default.
    const auto done = desk.ok("folder.synchronize",
                              {{"path", root}, {"scanned", true}, {"removeMissing", true}, {"readMetadata", true}});
    // Two new, one sidecar read, one moved, one missing. The duplicate isn't imported, or the
    // count would be 3.
    EXPECT_EQ(done, json({{"failed", json::array()}, {"imported", 2}, {"read", 1}, {"relinked", 1}, {"removed", 1}}));
    // Fatal on failure, because the next line reads the last step and the undo further down relies
    // on it.
    ASSERT_EQ(desk.s.library.stacks.undo.size(), steps + 1);
    EXPECT_EQ(desk.s.library.stacks.undo.back().label, "Synchronize Folder");
    // The old id at the new path shows a relink, not a removal followed by a fresh import.
    EXPECT_EQ(desk.id_at(desk.at("b/IMG_1-moved.jpg")), img1);
    // Removing sets a flag; the photo can still be found by its id.
    EXPECT_TRUE(desk.s.library.catalog.find_photo(img4)->deleted);
    EXPECT_EQ(desk.s.library.catalog.find_photo(img6)->rating, 5);
    EXPECT_TRUE(desk.id_at(desk.at("\xC3\xA9t\xC3\xA9.jpg")));
    EXPECT_EQ(manifest(root), files_before);

    // value_or turns "nothing to undo" into a plain mismatch.
    ASSERT_EQ(UndoSteps{desk.s}.undo().value_or("?"), "Synchronize Folder");
    // This single undo has to take back the import, the relink, the removal and the new rating
    // together.
    EXPECT_EQ(sync_samples::catalog_but_next_id(desk.s.library.catalog), sync_samples::catalog_but_next_id(before));
}

// One photo imported from each of two folders.
struct TwoFolders {
    sync_samples::Desk desk;
    TwoFolders() {
        // Two photos end up under "one" and a single one under "two", with different contents.
        desk.put("one/a.jpg", "a");
        desk.put("one/b.jpg", "b");
        desk.put("two/c.jpg", "c");
        desk.import_all();
    }
    std::string one() const { return desk.at("one"); }
};

TEST(SyncCommands, RefusalsOfTheRequest) {
    TwoFolders t;
    struct Row {
        const char* command;
        json params;
        std::string message;
    };
    // It exists on disk but no photo came from it, so the refusal in the last row is about the
    // library and not about an absent folder.
    const std::string empty = t.desk.at("empty");
    fs::create_directories(empty);
    // A blank path, an absent one and a number all get the same answer as a missing parameter.
    const std::vector<Row> rows{
        {"folder.scanChanges", {{"path", "   "}}, "missing `path`"},
        {"folder.synchronize", {{"path", "   "}}, "missing `path`"},
        {"folder.scanChanges", json::object(), "missing `path`"},
        {"folder.synchronize", {{"path", 3}}, "missing `path`"},
        {"folder.scanChanges", {{"path", "/"}}, "choose a folder, not the whole startup disk"},
        {"folder.synchronize", {{"path", "/"}}, "choose a folder, not the whole startup disk"},
        {"folder.scanChanges", {{"path", empty}}, empty + ": no photo in the library was imported from it"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(zorva::json::dump_text(row.params));
        EXPECT_EQ(t.desk.refused(row.command, row.params),
                  "invalid parameters for `" + std::string(row.command) + "`: " + row.message);
    }
    // Done after the rows: the catalog still holds photos under the old path while the disk no
    // longer has it.
    fs::rename(t.one(), t.desk.at("one-renamed"));
    // The path is sent with a space on each side and comes back in the message without them, so it
    // is trimmed before use.
    for (const char* command : {"folder.scanChanges", "folder.synchronize"})
        EXPECT_EQ(t.desk.refused(command, {{"path", " " + t.one() + " "}}),
                  "invalid parameters for `" + std::string(command) + "`: " + t.one() +
                      " is not there (moved, renamed, or on a disk that isn't connected)");
}

TEST(SyncCommands, TheKeptScanIsUsedOnlyWhileCurrent) {
    {
        // Nothing changed in the catalog: the kept scan is used, so a file that came after it
        // is not seen.
        TwoFolders t;
        t.desk.ok("folder.scanChanges", {{"path", t.one()}});
        t.desk.put("one/late.jpg", "late");
        // Zero although late.jpg is on disk: a fresh scan would have found it.
        EXPECT_EQ(t.desk.ok("folder.synchronize", {{"path", t.one()}, {"scanned", true}})["imported"], 0);
        // The slot is empty now: without "scanned" the folder is scanned again.
        EXPECT_EQ(t.desk.ok("folder.synchronize", {{"path", t.one()}})["imported"], 1);
    }
    {
        // A scan of another folder is not used.
        TwoFolders t;
        t.desk.ok("folder.scanChanges", {{"path", t.desk.at("two")}});
        t.desk.put("one/late.jpg", "late");
        EXPECT_EQ(t.desk.ok("folder.synchronize", {{"path", t.one()}})["imported"], 1);
    }
    TwoFolders t;
    t.desk.ok("folder.scanChanges", {{"path", t.one()}});
    // The rated photo lies under the scanned folder, which is what makes the kept scan stale.
    ASSERT_TRUE(t.desk.s.commit("Set Rating", zo::SetRating{t.desk.must_id("one/a.jpg"), 4}));
    const std::string stale =
        "invalid parameters for `folder.synchronize`: " + t.one() + " changed since it was scanned: scan again";
    EXPECT_EQ(t.desk.refused("folder.synchronize", {{"path", t.one()}, {"scanned", true}}), stale);
    // Asked twice because the first refusal must not lead to a silent new scan on the second try;
    // with "scanned" set, the caller has to scan again.
    EXPECT_EQ(t.desk.refused("folder.synchronize", {{"path", t.one()}, {"scanned", true}}), stale);
}

TEST(SyncCommands, OptionsAndTheirDefaults) {
    struct Row {
        const char* name;
        json options;
        json reply;
    };
    // The first row shows the defaults: import and relink on, remove off. `read` is 0 throughout
    // as this tree has no sidecars, so it tells nothing about readMetadata. In the second row
    // "yes" and 1, which aren't booleans, give the same counts as leaving the options out.
    const std::vector<Row> rows{
        {"only_path", json::object(),
         {{"failed", json::array()}, {"imported", 1}, {"read", 0}, {"relinked", 1}, {"removed", 0}}},
        {"import_new_yes_is_the_default", {{"importNew", "yes"}, {"relinkMoved", 1}},
         {{"failed", json::array()}, {"imported", 1}, {"read", 0}, {"relinked", 1}, {"removed", 0}}},
        {"all_off", {{"importNew", false}, {"relinkMoved", false}},
         {{"failed", json::array()}, {"imported", 0}, {"read", 0}, {"relinked", 0}, {"removed", 0}}},
        {"remove_too", {{"removeMissing", true}},
         {{"failed", json::array()}, {"imported", 1}, {"read", 0}, {"relinked", 1}, {"removed", 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sync_samples::Desk desk;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) desk.put(name, name);
        desk.import_all();
        // Counted after the import, whose own step must not be mistaken for the synchronisation's.
        const auto undo = desk.s.library.stacks.undo.size();
        fs::rename(desk.at("a.jpg"), desk.at("a2.jpg"));
        fs::remove(desk.at("b.jpg"));
        desk.put("new.jpg", "new");
        json params = row.options;
        params["path"] = desk.folder();
        EXPECT_EQ(desk.ok("folder.synchronize", params), row.reply);
        // Leaving out `removed` is enough here: the one row that removes a photo also imports and
        // relinks. With all_off nothing is done and no step may appear.
        const bool changed = row.reply["imported"] != 0 || row.reply["relinked"] != 0;
        EXPECT_EQ(desk.s.library.stacks.undo.size(), undo + (changed ? 1 : 0));
        EXPECT_FALSE(desk.s.library.catalog.find_photo(desk.must_id("c.jpg"))->deleted);
    }
}

TEST(SyncCommands, AFolderGoneBetweenScanAndWorkKeepsEveryPhoto) {
    for (const bool renamed : {true, false}) {
        SCOPED_TRACE(renamed ? "renamed away" : "listing refused");
        TwoFolders t;
        t.desk.put("one/c.jpg", "c in one");
        // A second import adds one/c.jpg, which stays in place. With the folder gone it looks as
        // absent as b.jpg, yet must be kept too.
        t.desk.import_all();
        fs::rename(t.desk.at("one/a.jpg"), t.desk.at("one/a-moved.jpg"));
        fs::remove(t.desk.at("one/b.jpg"));
        // Scanned while the folder is still there, so there is one relink and one removal that the
        // work could wrongly carry out.
        const auto scan = t.desk.ok("folder.scanChanges", {{"path", t.one()}});
        ASSERT_EQ(scan["missing"].size(), 1u);
        ASSERT_EQ(scan["moved"].size(), 1u);
        const std::string folder = t.one();
        if (renamed) {
            fs::rename(folder, t.desk.at("one-elsewhere"));
        } else {
            // The former function is copied first and held by the lambda; calling through
            // file_calls.list inside it would call the lambda itself without end.
            auto list = t.desk.s.file_calls.list;
            // The return type is spelled out because the two returns differ in type. Just the
            // folder itself fails to list, while it still exists on disk.
            t.desk.s.file_calls.list = [folder, list](const fs::path& at) -> std::optional<std::vector<std::string>> {
                if (at == fs::path(folder)) return std::nullopt;
                return list(at);
            };
        }
        const auto before = t.desk.s.library.catalog;
        const auto done = t.desk.ok("folder.synchronize", {{"path", folder}, {"scanned", true}, {"removeMissing", true}});
        EXPECT_EQ(done["relinked"], 0);
        EXPECT_EQ(done["removed"], 0);
        // Compares the whole catalog; the loop after it names the photo if one was marked deleted.
        EXPECT_TRUE(t.desk.s.library.catalog == before);
        for (const auto& [id, photo] : t.desk.s.library.catalog.photos()) EXPECT_FALSE(photo->deleted) << id.value;
    }
}

}  // namespace
}  // namespace sync_commands
