/*
 * Tests the small steps that file commands are built from: finding which files an operation moves,
 * indexing plans, stamping sidecars, and the listings used for missing, deleted and browsed files.
 * The first tests work on catalog values and paths alone, with no files behind them. The sidecar,
 * staying-file and browsing tests use real files in a temporary folder, since they depend on file
 * sizes, links and directory entries. A rule that returns in several of them is that one old path
 * gives one move, however many photos share it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/view/browse.h"
#include "zorva/engine/cmd/files/trash_files.h"
#include "zorva/engine/files/missing.h"
#include "zorva/engine/files/rename/steps.h"
#include "zorva/engine/session.h"

namespace zorva::engine::rename_steps_test {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;
namespace zo = catalog::ops;
using nlohmann::json;

// The name has to be taken out before path is moved into the source, since the moved-from string
// can no longer be relied on.
zo::Op set_file(std::uint64_t id, std::string path) {
    const auto name = fs::path(path).filename().string();
    return zo::SetFile{zm::PhotoId{id}, name, zm::Source::file(std::move(path))};
}

TEST(RenameSteps, FileSettingOperations) {
    // The last operation recorded for each photo. Photo 2's is not a file setting, photo 3's sets
    // a source without a path, and photo 4 has no entry, so each misses for a different reason.
    const std::map<zm::PhotoId, catalog::Op> last = {
        {zm::PhotoId{1}, set_file(1, "/b/1.jpg")},
        {zm::PhotoId{2}, zo::SetRating{zm::PhotoId{2}, 3}},
        {zm::PhotoId{3}, zo::SetFile{zm::PhotoId{3}, "3.jpg", zm::Source::demo(1)}},
    };
    struct Case {
        const char* name;
        std::uint64_t id;
        std::set<std::string> paths;
        std::optional<catalog::Op> op;
    };
    // An operation comes back only if it sets a file and its path is in the given set; the match
    // is on the path, so the right photo with another path gives nothing. An empty set matches
    // nothing and does not mean "no filter".
    const Case cases[] = {
        {"named", 1, {"/b/1.jpg", "/x"}, set_file(1, "/b/1.jpg")},
        {"not named", 1, {"/b/2.jpg"}, std::nullopt},
        {"no paths", 1, {}, std::nullopt},
        {"not a file setting", 2, {"/b/1.jpg"}, std::nullopt},
        {"no file path", 3, {"/b/1.jpg"}, std::nullopt},
        {"nothing recorded", 4, {"/b/1.jpg"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rename::set_file_op_of(zm::PhotoId{c.id}, last, c.paths), c.op) << c.name;
}

// The name follows the id and not the path, so photo 2 at /a/1.jpg is called 2.jpg. The moves are
// expected by path and the name plays no part.
zm::Photo photo_at(std::uint64_t id, std::optional<std::string> path) {
    return zm::Photo::create(zm::PhotoId{id}, path ? zm::Source::file(*path) : zm::Source::demo(1),
                             std::to_string(id) + ".jpg", "JPG", 60, 40, "2026-09-28T09:30:00");
}

TEST(RenameSteps, FileMovesOfPhotos) {
    catalog::Catalog cat;
    for (auto p : {photo_at(1, "/a/1.jpg"), photo_at(2, "/a/1.jpg"), photo_at(3, "/a/3.jpg"), photo_at(4, std::nullopt),
                   photo_at(5, "/a/5.jpg")})
        ASSERT_TRUE(cat.apply(zo::AddPhoto{std::move(p)}));
    // The wanted path for each photo. Photo 3's is its present path written with a "." part, photo
    // 5 has an entry without a path, and photo 9 is missing from the catalog; photo 6, asked for
    // below, is in neither.
    const std::map<zm::PhotoId, std::optional<std::string>> to = {
        {zm::PhotoId{1}, "/b/1.jpg"}, {zm::PhotoId{2}, "/c/1.jpg"}, {zm::PhotoId{3}, "/a/./3.jpg"},
        {zm::PhotoId{4}, "/b/4.jpg"}, {zm::PhotoId{5}, std::nullopt}, {zm::PhotoId{9}, "/b/9.jpg"}};
    // Shared by all the cases, which makes their order part of the test: photo 1 claims /a/1.jpg,
    // and photo 2 then gets nothing for the same file. Asked first, photo 2 would have got the
    // move to /c/1.jpg.
    std::set<std::string> used;
    struct Case {
        const char* name;
        std::uint64_t id;
        std::optional<rename::FileMove> move;
    };
    const Case cases[] = {
        {"moved", 1, rename::FileMove{"/a/1.jpg", "/b/1.jpg"}},
        {"the same old path again: the first one moves", 2, std::nullopt},
        {"already there, written with a current-folder part", 3, std::nullopt},
        {"no file", 4, std::nullopt},
        {"no new path", 5, std::nullopt},
        {"not in the catalog", 9, std::nullopt},
        {"nothing recorded", 6, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rename::file_move_of(zm::PhotoId{c.id}, to, cat, used), c.move) << c.name;
    // Only a move that is handed out claims its old path; /a/3.jpg was looked at but is not
    // entered, because photo 3 stays where it is.
    EXPECT_EQ(used, std::set<std::string>{"/a/1.jpg"});
}

TEST(RenameSteps, SessionFileMovesOfAnOperation) {
    Session s;
    for (auto p : {photo_at(1, "/a/1.jpg"), photo_at(2, "/a/1.jpg"), photo_at(3, "/a/3.jpg")})
        ASSERT_TRUE(s.library.catalog.apply(zo::AddPhoto{std::move(p)}));
    // A batch within a batch, to show that file settings are collected at depth too. It sets photo
    // 1 again, after the outer batch has done so.
    zo::Batch inner{{set_file(3, "/b/3.jpg"), set_file(1, "/c/1.jpg")}};
    zo::Batch batch{{set_file(1, "/b/1.jpg"), set_file(2, "/d/1.jpg"), zo::SetRating{zm::PhotoId{3}, 2},
                     catalog::Op(std::move(inner))}};
    // The operation is read and not applied, so the old paths are those still in the catalog.
    // Photo 1 goes to /b/1.jpg and then /c/1.jpg, which shrinks to one move from /a/1.jpg to
    // /c/1.jpg. The result runs 1 then 3, although the inner batch names 3 first.
    EXPECT_EQ(UndoSteps{s}.file_moves(catalog::Op(std::move(batch))),
              (std::vector<rename::FileMove>{{"/a/1.jpg", "/c/1.jpg"}, {"/a/3.jpg", "/b/3.jpg"}}))
        << "photo 1's later setting counts; photo 2 shares its old path and gives no second move";
}

TEST(RenameSteps, PlansAndTheirIndex) {
    using rename::RenamePlan;
    const std::vector<RenamePlan> plans = {
        {zm::PhotoId{1}, "1.jpg", "1.jpg", "/a/1.jpg", "/b/1.jpg"},
        {zm::PhotoId{2}, "2.jpg", "2.jpg", "/a/2.jpg", "/a/./2.jpg"},
        {zm::PhotoId{3}, "3.jpg", "3.jpg", std::nullopt, "/b/3.jpg"},
        {zm::PhotoId{4}, "4.jpg", "4.jpg", "/a/4.jpg", std::nullopt},
        {zm::PhotoId{5}, "1.jpg", "1.jpg", "/a/1.jpg", "/c/1.jpg"}};
    // One expected result per plan, by position. Plan 2 only respells its path and plans 3 and 4
    // lack one end, so they move nothing. The last plan does give a move though the first has the
    // same old path: this form looks at one plan and keeps no set of used paths.
    const std::optional<rename::FileMove> moves[] = {rename::FileMove{"/a/1.jpg", "/b/1.jpg"}, std::nullopt,
                                                     std::nullopt, std::nullopt, rename::FileMove{"/a/1.jpg", "/c/1.jpg"}};
    for (std::size_t i = 0; i < plans.size(); ++i) EXPECT_EQ(rename::file_move_of(plans[i]), moves[i]) << i;
    const auto index = rename::plans_by_path(plans);
    // Five plans make three keys: the first and last share /a/1.jpg, and the third has no old path
    // to be filed under. The fourth is kept although it has no new path.
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index.at("/a/1.jpg").id, zm::PhotoId{5}) << "a later plan replaces an earlier";
    EXPECT_EQ(index.at("/a/2.jpg").id, zm::PhotoId{2});
    EXPECT_EQ(index.at("/a/4.jpg").id, zm::PhotoId{4});
}

TEST(RenameSteps, SidecarRecords) {
    zorva_test::TempDir temp;
    // The temporary stream closes at the end of the statement, so the four bytes are in the file
    // before its version is read.
    std::ofstream(temp / "a.xmp") << "<x/>";
    rename::RealFs disk;
    // The folder b is never created: only the source of each move is read for its version.
    const std::vector<rename::SidecarMove> moves = {{(temp / "a.xmp").string(), (temp / "b/a.xmp").string()},
                                                    {(temp / "gone.xmp").string(), (temp / "b/gone.xmp").string()}};
    const auto versions = rename::retained_versions(disk, moves);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].first, (temp / "a.xmp").string());
    ASSERT_TRUE(versions[0].second);
    // The second part of a version is the length in bytes, 4 for "<x/>".
    EXPECT_EQ(versions[0].second->second, 4u);
    EXPECT_EQ(versions[1].first, (temp / "gone.xmp").string());
    EXPECT_EQ(versions[1].second, std::nullopt) << "unreadable: no stamp, and the move goes ahead";

    // A path may hold bytes that are not UTF-8, such as 0xff here. Destinations are made valid on
    // the way out, so this text may differ from the path on disk.
    const std::vector<rename::SidecarMove> carried = {{"/a/1.xmp", "/b/1.xmp"}, {"/a/x", std::string("/b/\xff.xmp")}};
    EXPECT_EQ(rename::sidecar_destinations(carried),
              (std::vector<std::string>{"/b/1.xmp", base::to_valid_utf8("/b/\xff.xmp")}));
}

TEST(Listings, FindMissingRows) {
    missing::FindPlan plan;
    plan.found = {{"/old/a.jpg", "/new/a.jpg", zm::PhotoId{1}, missing::FoundBy::name},
                  {"/old/b.jpg", "/new/c.jpg", zm::PhotoId{2}, missing::FoundBy::content}};
    plan.missing = 2;
    plan.ambiguous = {{"/old/d.jpg", {"/n/1/d.jpg", "/n/2/d.jpg", "/n/3/d.jpg"}, zm::PhotoId{4}}};
    EXPECT_EQ(plan.to_json(),
              (json{{"found",
                     {{{"id", 1}, {"from", "/old/a.jpg"}, {"to", "/new/a.jpg"}, {"by", "name"}},
                      {{"id", 2}, {"from", "/old/b.jpg"}, {"to", "/new/c.jpg"}, {"by", "content"}}}},
                    {"missing", 2},
                    {"ambiguous",
                     {{{"id", 4}, {"from", "/old/d.jpg"}, {"candidates", {"/n/1/d.jpg", "/n/2/d.jpg", "/n/3/d.jpg"}}}}}}));
    // With nothing found both lists are empty arrays, not null, so a reader can loop over them
    // without a check.
    EXPECT_EQ(missing::FindPlan{}.to_json(), (json{{"found", json::array()}, {"missing", 0},
                                                   {"ambiguous", json::array()}}));
}

// Turns each pair of hex digits into one byte, so "c3b1" becomes the two bytes 0xc3 and 0xb1. A
// single digit left at the end is dropped, and a pair that doesn't start with a hex digit makes
// stoi throw.
std::string unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(Listings, StayingFilesByKeyAndByTheFileItself) {
    std::string out;
    // The composed and decomposed spellings come from Python, so the expected forms do not depend
    // on the engine's own Unicode code. Hex keeps the bytes intact on their way through the pipe.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/unicode_names.py", "", out));
    std::map<std::string, std::string> forms;
    std::istringstream lines(out);
    for (std::string name, hex; lines >> name >> hex;) forms[name] = unhex(hex);
    ASSERT_EQ(forms.size(), 4u) << out;
    // Were the two forms equal in bytes, the key check below would pass without showing anything.
    ASSERT_NE(forms["nfc"], forms["nfd"]);

    zorva_test::TempDir temp;
    fs::create_directories(temp / "real");
    std::ofstream(temp / "real" / "IMG_1.jpg") << "photo";
    fs::create_directory_symlink(temp / "real", temp / "alias");

    rename::RealFs disk;
    // Two staying photos name one file in two forms; another through the link's folder.
    const std::vector<std::string> staying = {"/pics/" + forms["nfc"] + "/a.jpg", "/pics/" + forms["nfd"] + "/A.JPG",
                                              (temp / "real" / "IMG_1.jpg").string()};
    // Two ways to match are needed. The /pics paths do not exist, so they can only match by key,
    // which ignores letter case and composition. The real file can also be recognised through
    // another folder name, where the keys differ.
    const cmd::trash::StayingFiles files(staying);
    EXPECT_EQ(cmd::trash::file_key(staying[0]), cmd::trash::file_key(staying[1])) << "one key";
    struct Case {
        const char* name;
        std::string deleted;
        bool kept;
    };
    // img_1.JPG through the link is not kept: its folder gives it another key, and on a file
    // system that tells letter case apart no such file exists to be compared. This row therefore
    // needs the temporary folder to be on such a file system.
    const Case cases[] = {
        {"another case and form of a staying file", "/pics/" + forms["upper_nfd"] + "/a.Jpg", true},
        {"lower case, composed", "/pics/" + forms["lower_nfc"] + "/A.jpg", true},
        {"the same file through a linked folder", (temp / "alias" / "IMG_1.jpg").string(), true},
        {"the same file, another letter case of its name through the link", (temp / "alias" / "img_1.JPG").string(),
         false},
        {"another file", "/pics/other/a.jpg", false},
        {"a missing file of the same name elsewhere", (temp / "gone" / "IMG_1.jpg").string(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(files.holds(c.deleted, disk), c.kept) << c.name;
}

TEST(Listings, BrowsedFolderFiles) {
    zorva_test::TempDir temp;
    for (const auto* name : {"b.jpg", "a.CR3", ".hidden.jpg", "notes.txt", "noext"}) std::ofstream(temp / name) << "x";
    // A folder with a photo's extension. It must neither be listed itself nor be entered, so
    // inner.jpg stays out as well.
    fs::create_directory(temp / "sub.jpg");
    std::ofstream(temp / "sub.jpg" / "inner.jpg") << "x";
    // A link counts when it leads to a file, and is judged by its own name: link.nef is listed
    // under .nef though its target is a .jpg. The broken link has a fitting name but no file
    // behind it.
    fs::create_symlink(temp / "b.jpg", temp / "link.nef");
    fs::create_symlink(temp / "nowhere.jpg", temp / "broken.jpg");
    std::set<std::string> listed;
    for (const auto& p : cmd::browse::photo_files_in(temp.path())) listed.insert(p.filename().string());
    EXPECT_EQ(listed, (std::set<std::string>{"a.CR3", "b.jpg", "link.nef"}));
    EXPECT_TRUE(cmd::browse::photo_files_in(temp / "missing").empty());

    // Listing order is the folder's own.
    std::vector<std::string> order;
    // The order of a directory iterator is unspecified, so it is read from the folder here instead
    // of being written down. The comparison holds because nothing in the folder changes between
    // the two passes.
    for (const auto& entry : fs::directory_iterator(temp.path())) {
        const auto name = entry.path().filename().string();
        if (listed.contains(name)) order.push_back(name);
    }
    std::vector<std::string> got;
    for (const auto& p : cmd::browse::photo_files_in(temp.path())) got.push_back(p.filename().string());
    EXPECT_EQ(got, order);
}

}  // namespace
}  // namespace zorva::engine::rename_steps_test
