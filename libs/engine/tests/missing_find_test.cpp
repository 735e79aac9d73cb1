// Missing photos found again: a folder searched by name and size, by content under another
// name, ambiguous matches left alone, plans that went stale skipped, and relinking one photo
// refused when its new file is already another photo's, under any spelling of its name.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/files/missing.h"
#include "zorva/engine/import/move.h"
#include "zorva/engine/files/missing.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace missing_find {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace search = zorva::engine::missing;
using nlohmann::json;
using zorva::engine::Session;

// A real JPEG; the tag after its end marker makes each copy's content its own.
void jpeg(const fs::path& at, const std::string& tag) {
    // Creates the parent folders, so that a test can name a nested path without preparing it.
    fs::create_directories(at.parent_path());
    auto bytes = zorva_test::read_file(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Olympus_C8080WZ.jpg");
    // The tag's length sets the file's size: "aaaa" and "bbbb" give equal sizes with different
    // hashes, while "aaaaa" is one byte longer. The cases below use this to match or break size
    // and content separately.
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    zorva_test::write_file(at, bytes);
}

// Uses the engine's own hash function, so the values compare directly with what a search computes.
// The result is dereferenced unchecked, so the file must exist and be readable.
std::string hash_of(const fs::path& file) { return zorva::engine::import_move::hash_file(file)->to_hex(); }

struct Photo {
    std::string path;  // under the folder; "old/..." paths do not exist
    // Zero means that the size is not known, and then a file of any size may match by name.
    std::uint64_t size = 0;
    // Holds a tag, not a digest: the test writes a file with this tag and hashes it. Without a
    // value the photo has no recorded hash and can't be found by content.
    std::optional<std::string> hash;
};

struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // under "search/": path → tag
    std::vector<Photo> photos;                  // ids 1, 2, ...
    // Expected: id → (found path under the folder, by), ambiguous ids with their candidates.
    std::map<std::uint64_t, std::pair<std::string, search::FoundBy>> found;
    std::map<std::uint64_t, std::vector<std::string>> ambiguous;
    // Photos left without a file, the ambiguous ones included: two photos that are both ambiguous
    // give 2.
    std::uint64_t missing;
};

// Each case builds a folder tree and a list of photos, plans a search, and compares the whole plan
// with the expected one. Nothing is relinked here; only the plan is under test.
TEST(FindMissingPlan, FindsByNameByContentAndLeavesTheAmbiguousAlone) {
    zorva_test::TempDir probe_dir;
    jpeg(probe_dir / "x.jpg", "aaaa");
    const std::uint64_t size = fs::file_size(probe_dir / "x.jpg");  // every tag below has four bytes
    const auto name = search::FoundBy::name;
    const auto content = search::FoundBy::content;
    // In the renamed case, IMG_1.jpg has the right name but is one byte too long, so the photo is
    // found as holiday.jpg by its hash. Where two files share name and size, a hash decides
    // between them, and without one both are reported. A single file of the right name and size is
    // accepted even if its hash differs. Once a file is assigned, or belongs to a photo that is
    // still in place, it is not offered again, so the other photo stays missing.
    const Case cases[] = {
        {"moved_into_a_subfolder", {{"sub/IMG_1.jpg", "aaaa"}}, {{"old/IMG_1.jpg", size, {}}}, {{1, {"search/sub/IMG_1.jpg", name}}}, {}, 0},
        {"renamed_found_by_content_beside_an_old_name_of_another_size",
         {{"IMG_1.jpg", "aaaaa"}, {"later/holiday.jpg", "aaaa"}},
         {{"old/IMG_1.jpg", size, "aaaa"}},
         {{1, {"search/later/holiday.jpg", content}}},
         {},
         0},
        {"two_alike_without_hashes_are_ambiguous",
         {{"a/IMG_1.jpg", "aaaa"}, {"b/IMG_1.jpg", "bbbb"}},
         {{"old/1/IMG_1.jpg", size, {}}, {"old/2/IMG_1.jpg", size, {}}},
         {},
         {{1, {"search/a/IMG_1.jpg", "search/b/IMG_1.jpg"}}, {2, {"search/a/IMG_1.jpg", "search/b/IMG_1.jpg"}}},
         2},
        {"two_alike_told_apart_by_their_hashes",
         {{"a/IMG_1.jpg", "aaaa"}, {"b/IMG_1.jpg", "bbbb"}},
         {{"old/1/IMG_1.jpg", size, "bbbb"}, {"old/2/IMG_1.jpg", size, "aaaa"}},
         {{1, {"search/b/IMG_1.jpg", name}}, {2, {"search/a/IMG_1.jpg", name}}},
         {},
         0},
        {"the_one_same_name_file_when_no_content_matches",
         {{"IMG_1.jpg", "cccc"}},
         {{"old/IMG_1.jpg", size, "aaaa"}},
         {{1, {"search/IMG_1.jpg", name}}},
         {},
         0},
        {"unknown_size_takes_any_size_and_searches_no_content",
         {{"IMG_1.jpg", "aaaaaaaa"}, {"other.jpg", "dddd"}},
         {{"old/IMG_1.jpg", 0, "dddd"}},
         {{1, {"search/IMG_1.jpg", name}}},
         {},
         0},
        {"a_live_photos_file_is_no_candidate",
         {{"IMG_1.jpg", "aaaa"}},
         {{"search/IMG_1.jpg", size, {}}, {"old/IMG_1.jpg", size, {}}},
         {},
         {},
         1},
        {"a_file_goes_to_one_photo_only",
         {{"IMG_1.jpg", "aaaa"}},
         {{"old/IMG_1.jpg", size, "aaaa"}, {"old/IMG_1.jpg", size, "aaaa"}},
         {{1, {"search/IMG_1.jpg", name}}},
         {},
         1},
        {"case_and_composition_of_the_name_ignored",
         {{"img_1.JPG", "aaaa"}},
         {{"old/IMG_1.jpg", size, {}}},
         {{1, {"search/img_1.JPG", name}}},
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so files of an earlier case can't turn up as candidates.
        zorva_test::TempDir tmp;
        for (const auto& [path, tag] : c.files) jpeg(tmp / ("search/" + path), tag);
        std::vector<search::Candidate> candidates;
        std::uint64_t id = 1;
        for (const auto& p : c.photos) {
            std::optional<std::string> hash;
            if (p.hash) {
                // The file exists only to be hashed. It lies outside "search" and is removed
                // before the plan is made, so the search can't find it.
                jpeg(tmp / "hash-of.jpg", *p.hash);
                hash = hash_of(tmp / "hash-of.jpg");
                fs::remove(tmp / "hash-of.jpg");
            }
            // Ids count up from 1 in list order, which the expected maps and the lookup by id - 1
            // below depend on. A path under "search/" that was written above exists, so that photo
            // is not missing.
            candidates.push_back({(tmp / p.path).string(), hash, zm::PhotoId{id++}, p.size});
        }
        const auto plan = search::plan_find_missing(candidates, tmp / "search");
        ASSERT_TRUE(plan) << plan.error();
        std::map<std::uint64_t, std::pair<std::string, search::FoundBy>> found;
        for (const auto& f : plan->found) {
            EXPECT_EQ(f.from, candidates[f.id.value - 1].path);
            // Made relative to the temporary folder, so the expected paths can be written as
            // constants.
            found[f.id.value] = {fs::relative(f.to, tmp.path()).string(), f.by};
        }
        // Comparing whole maps also catches a photo that was found but should not have been.
        EXPECT_EQ(found, c.found);
        std::map<std::uint64_t, std::vector<std::string>> ambiguous;
        // Candidates are collected in the plan's order and compared as a list, so their order is
        // part of what is expected.
        for (const auto& a : plan->ambiguous)
            for (const auto& path : a.candidates) ambiguous[a.id.value].push_back(fs::relative(path, tmp.path()).string());
        EXPECT_EQ(ambiguous, c.ambiguous);
        EXPECT_EQ(plan->missing, c.missing);
    }
}

// The folder is checked even when there is nothing to look for: the only photo is in place, and a
// wrong folder is still refused.
TEST(FindMissingPlan, NothingMissingWalksNothingAndAFolderMustExist) {
    zorva_test::TempDir tmp;
    jpeg(tmp / "IMG_1.jpg", "aaaa");
    const std::vector<search::Candidate> present = {{(tmp / "IMG_1.jpg").string(), {}, zm::PhotoId{1}, 0}};
    const auto empty = search::plan_find_missing(present, tmp.path());
    ASSERT_TRUE(empty);
    // Empty lists are written out as empty arrays and not left out, so a reader of the JSON finds
    // all three keys.
    EXPECT_EQ(empty->to_json(), (json{{"ambiguous", json::array()}, {"found", json::array()}, {"missing", 0}}));
    const auto none = search::plan_find_missing(present, tmp / "nowhere");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, (tmp / "nowhere").string() + ": not a folder");
    EXPECT_EQ(none.error().kind, zorva::base::ErrorKind::NotFound);
    // An existing path is not enough; a plain file is refused as well.
    const auto file = search::plan_find_missing(present, tmp / "IMG_1.jpg");
    EXPECT_FALSE(file);
}

TEST(FindMissingPlan, JsonRoundTripAndLenientReading) {
    search::FindPlan plan;
    plan.found = {{"/old/a.jpg", "/new/a.jpg", zm::PhotoId{1}, search::FoundBy::name},
                  {"/old/b.jpg", "/new/é.jpg", zm::PhotoId{2}, search::FoundBy::content}};
    plan.ambiguous = {{"/old/d.jpg", {"/n/1/d.jpg", "/n/2/d.jpg"}, zm::PhotoId{4}}};
    plan.missing = 3;
    // Goes through text and not just through a JSON value, so the accented path is also tested as
    // it is escaped and parsed.
    EXPECT_EQ(search::FindPlan::from_json(zorva::json::parse_text(zorva::json::dump_text(plan.to_json()))), plan);
    EXPECT_EQ(zorva::json::dump_text(plan.to_json()).substr(0, 14), R"({"ambiguous":[)") << "keys in ascending order";

    // In the bad_entries_skipped case a negative id, a path that is a number, an absent "to" and a
    // bare string are each dropped, and only id 3 survives. Its "by" is not an exact match for a
    // known word, so it is read as name. For id 5 the number 7 is dropped from the candidates, id
    // 6 has no candidates and is skipped, and a missing count of -2 becomes 0.
    const struct {
        const char* name;
        // The braces around {"id", 1} in the last case make a JSON object, not an array, so its
        // "found" is ignored while the valid count of 4 is kept.
        json given;
        search::FindPlan want;
    } cases[] = {
        {"not_an_object", json::array({1}), {}},
        {"bad_entries_skipped",
         {{"found",
           {{{"id", -1}, {"from", "a"}, {"to", "b"}},
            {{"id", 1}, {"from", 2}, {"to", "b"}},
            {{"id", 2}, {"from", "a"}},
            "x",
            {{"id", 3}, {"from", "a"}, {"to", "b"}, {"by", "CONTENT"}}}},
          {"ambiguous", {{{"id", 5}, {"from", "c"}, {"candidates", {"p", 7, "q"}}}, {{"id", 6}, {"from", "c"}}}},
          {"missing", -2}},
         {{{"a", "b", zm::PhotoId{3}, search::FoundBy::name}}, {{"c", {"p", "q"}, zm::PhotoId{5}}}, 0}},
        {"found_not_an_array", {{"found", {{"id", 1}}}, {"missing", 4}}, {{}, {}, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(search::FindPlan::from_json(c.given), c.want) << c.name;
}

// A library of real JPEG files, opened with file access so that relinking probes the new file.
struct Shelf {
    // Declared before the session, so it is destroyed after it.
    zorva_test::TempDir tmp;
    Session s = Session().with_fs();

    // Adds a photo whose record describes a real file. The file must be written first because size
    // and hash are read from it; it is then deleted unless keep_file is set, which leaves a
    // missing photo that can still be recognized by content.
    zm::PhotoId add(std::uint64_t id, const std::string& path, const std::string& tag, bool keep_file = false) {
        const fs::path at = tmp / path;
        jpeg(at, tag);
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(at.string()), at.filename().string(), "JPG", 60, 40,
                                   "2026-09-28T09:30:00");
        p.file_size = fs::file_size(at);
        p.content_hash = hash_of(at);
        if (!keep_file) fs::remove(at);
        EXPECT_TRUE(s.library.catalog.apply(zo::AddPhoto{std::move(p)}));
        return zm::PhotoId{id};
    }
    // The photo must exist and come from a file, since neither pointer is checked. A demo photo or
    // an unknown id can't be asked for here.
    std::string path_of(std::uint64_t id) const { return s.library.catalog.find_photo(zm::PhotoId{id})->source.as_file()->path; }
};

// Follows one search from the list of missing photos through a stale plan, the commit, undo and a
// second search. The steps build on each other: each expects the photos where the one before left
// them.
TEST(FindMissingCommand, RelinksInOneUndoStepAndSkipsWhatChangedSince) {
    Shelf shelf;
    shelf.add(1, "old/IMG_1.jpg", "aaaa");
    shelf.add(2, "old/IMG_2.jpg", "bbbb");
    shelf.add(3, "old/IMG_3.jpg", "cccc");
    shelf.add(4, "here/IMG_4.jpg", "dddd", true);
    jpeg(shelf.tmp / "search/IMG_1.jpg", "aaaa");
    jpeg(shelf.tmp / "search/renamed.jpg", "bbbb");

    // Photo 4 still has its file and so is not listed.
    const auto listed = shelf.s.execute("library.missing", json::object());
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, (json{{{"id", 1}, {"path", (shelf.tmp / "old/IMG_1.jpg").string()}},
                             {{"id", 2}, {"path", (shelf.tmp / "old/IMG_2.jpg").string()}},
                             {{"id", 3}, {"path", (shelf.tmp / "old/IMG_3.jpg").string()}}}));

    auto plan = search::plan_find_missing(search::find_candidates(shelf.s.library.catalog), shelf.tmp / "search");
    ASSERT_TRUE(plan);
    // Photo 1 is found under its own name and photo 2 as renamed.jpg through its hash. Nothing
    // matches photo 3.
    ASSERT_EQ(plan->found.size(), 2u);
    // Meanwhile photo 1 is pointed at its file by hand, and a found file becomes photo 4's.
    ASSERT_TRUE(shelf.s.execute("photo.relink", {{"id", 1}, {"path", (shelf.tmp / "search/IMG_1.jpg").string()}}));
    search::FindPlan stale = *plan;
    // Adds an entry that would give photo 3 the file photo 4 already uses. The commit has to check
    // ownership again and can't rely on what held when the plan was made.
    stale.found.push_back({shelf.path_of(3), shelf.path_of(4), zm::PhotoId{3}, search::FoundBy::name});
    // Taken after the relink by hand, so that command's own step is not counted and the commit
    // must add exactly one.
    const auto undo_before = shelf.s.library.stacks.undo.size();
    // Passing a plan in place of a folder commits that plan. Only photo 2 may be changed: photo 1
    // already has its file, and photo 3's target is taken.
    const auto committed = shelf.s.execute("library.findMissing", stale.to_json());
    ASSERT_TRUE(committed) << committed.error().message();
    EXPECT_EQ(*committed, (json{{"ambiguous", json::array()},
                                {"found",
                                 {{{"by", "content"},
                                   {"from", (shelf.tmp / "old/IMG_2.jpg").string()},
                                   {"id", 2},
                                   {"to", (shelf.tmp / "search/renamed.jpg").string()}}}},
                                {"missing", 2}}));
    EXPECT_EQ(shelf.path_of(2), (shelf.tmp / "search/renamed.jpg").string());
    // The display name follows the new file, so a photo found by content changes its name too.
    EXPECT_EQ(shelf.s.library.catalog.find_photo(zm::PhotoId{2})->file_name, "renamed.jpg");
    ASSERT_EQ(shelf.s.library.stacks.undo.size(), undo_before + 1);
    EXPECT_EQ(shelf.s.library.stacks.undo.back().label, "Find Missing Photos");

    // Undo puts the old, missing path back and touches no file.
    ASSERT_TRUE(UndoSteps{shelf.s}.undo());
    EXPECT_EQ(shelf.path_of(2), (shelf.tmp / "old/IMG_2.jpg").string());
    EXPECT_TRUE(fs::exists(shelf.tmp / "search/renamed.jpg"));

    // The same search in one command; a photo still at its place is no candidate of it.
    const auto again = shelf.s.execute("library.findMissing", {{"folder", (shelf.tmp / "search").string()}});
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["found"].size(), 1u);
    EXPECT_EQ((*again)["missing"], 1);
    EXPECT_EQ(shelf.path_of(2), (shelf.tmp / "search/renamed.jpg").string());

    // A folder of the wrong type is reported just like an absent one, while a string that names no
    // folder gets the search's own message.
    const struct {
        json params;
        std::string want;
    } refusals[] = {
        {json::object(), "invalid parameters for `library.findMissing`: missing `folder`"},
        {{{"folder", 3}}, "invalid parameters for `library.findMissing`: missing `folder`"},
        {{{"folder", (shelf.tmp / "nowhere").string()}},
         "invalid parameters for `library.findMissing`: " + (shelf.tmp / "nowhere").string() + ": not a folder"},
    };
    for (const auto& r : refusals) {
        const auto refused = shelf.s.execute("library.findMissing", r.params);
        ASSERT_FALSE(refused) << r.params;
        EXPECT_EQ(refused.error().message(), r.want);
    }
}

// The same name in another Unicode composition, made by Python.
std::string decomposed(const std::string& text) {
    // In this form the accented letter is a plain "e" followed by a combining accent, three bytes
    // in UTF-8 instead of two. The script uses sys.stdout.write because print would add a newline
    // to the name.
    const auto r = zorva_test::run(zorva_test::PYTHON +
                                   std::string(" -c \"import sys,unicodedata; sys.stdout.write(unicodedata.normalize('NFD', "
                                               "sys.argv[1]))\" ") +
                                   zorva_test::shell_quote(text));
    EXPECT_EQ(r.status, 0) << r.output;
    // The text must contain a character that can be decomposed. Otherwise both spellings would be
    // the same and the case would test nothing.
    EXPECT_NE(r.output, text);
    return r.output;
}

TEST(RelinkCommand, PointsAPhotoAtItsFileOnlyWhenNoOtherPhotoOwnsIt) {
    Shelf shelf;
    shelf.add(1, "a/Caf\u00e9.jpg", "aaaa", true);
    shelf.add(2, "old/IMG_2.jpg", "bbbb");
    // Copying photo 1 and changing the id and copy_of gives a virtual copy with the same source
    // file, the one kind of photo here that may share a file with another.
    auto copy = *shelf.s.library.catalog.find_photo(zm::PhotoId{1});
    copy.id = zm::PhotoId{3};
    copy.copy_of = zm::PhotoId{1};
    ASSERT_TRUE(shelf.s.library.catalog.apply(zo::AddPhoto{std::move(copy)}));
    // A photo with no file behind it, for the refusal of a relink.
    shelf.s.library.catalog.apply(zo::AddPhoto{
        zm::Photo::create(zm::PhotoId{4}, zm::Source::demo(1), "Demo.jpg", "JPG", 60, 40, "2026-09-28T09:30:00")});
    // Another name for photo 1's file: a hard link in another folder under the same name folded.
    fs::create_directories(shelf.tmp / "b");
    // Both names lead to the same file on disk, so this one can be recognized by the file's
    // identity although its folder differs. The folder has to exist before the link is made.
    fs::create_hard_link(shelf.tmp / "a/Caf\u00e9.jpg", shelf.tmp / "b/CAF\u00c9.JPG");
    const std::string nfd = (shelf.tmp / ("a/" + decomposed("Caf\u00e9.jpg"))).string();
    // Where the file system keeps such spellings apart, this and the upper-case file below are
    // files of their own with other contents. Only the folded name ties them to photo 1, and they
    // must be refused all the same.
    jpeg(nfd, "cccc");
    jpeg(shelf.tmp / "a/CAF\u00c9.jpg", "dddd");
    jpeg(shelf.tmp / "free/IMG_2.jpg", "bbbb");

    // The message names photo 1, the original, even though its virtual copy, photo 3, uses the
    // same file.
    const std::string owned = "is already the original of photo 1; two photos can't share one file";
    const struct {
        const char* name;
        // Refusals quote the path as it was given, such as "nowhere/IMG_2.jpg". A folder is
        // reported as no such file, and an unknown id gets the same message as a demo photo.
        json params;
        std::string want;  // empty: relinked
    } cases[] = {
        {"hard_link", {{"id", 2}, {"path", (shelf.tmp / "b/CAF\u00c9.JPG").string()}},
         (shelf.tmp / "b/CAF\u00c9.JPG").string() + " " + owned},
        {"decomposed_name", {{"id", 2}, {"path", nfd}}, nfd + " " + owned},
        {"upper_case_name", {{"id", 2}, {"path", (shelf.tmp / "a/CAF\u00c9.jpg").string()}},
         (shelf.tmp / "a/CAF\u00c9.jpg").string() + " " + owned},
        {"no_photo", {{"path", "x"}}, "no photo (give `id`)"},
        {"no_path", {{"id", 2}}, "missing `path`"},
        {"empty_path", {{"id", 2}, {"path", ""}}, "cannot make an empty path absolute"},
        {"no_such_file", {{"id", 2}, {"path", "nowhere/IMG_2.jpg"}}, "nowhere/IMG_2.jpg: no such file"},
        {"a_folder", {{"id", 2}, {"path", (shelf.tmp / "free").string()}}, (shelf.tmp / "free").string() + ": no such file"},
        {"demo_photo", {{"id", 4}, {"path", (shelf.tmp / "free/IMG_2.jpg").string()}}, "only photos from files can be relinked"},
        {"unknown_photo", {{"id", 9}, {"path", (shelf.tmp / "free/IMG_2.jpg").string()}},
         "only photos from files can be relinked"},
        {"virtual_copy_to_its_masters_file", {{"id", 3}, {"path", (shelf.tmp / "a/Caf\u00e9.jpg").string()}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto done = shelf.s.execute("photo.relink", c.params);
        // Only the virtual copy reaches this branch. The refused cases leave their photos as they
        // were, which is why all the cases can share one shelf.
        if (c.want.empty()) {
            EXPECT_TRUE(done) << done.error().message();
            continue;
        }
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), "invalid parameters for `photo.relink`: " + c.want);
    }

    // A relative path, made absolute against the current folder; the new file's content is recorded.
    const auto cwd = fs::current_path();
    // The current folder belongs to the whole process. It is put back right after the command and
    // before the first assertion, so a failing check can't leave later tests in a temporary
    // folder.
    fs::current_path(shelf.tmp.path());
    const auto relinked = shelf.s.execute("photo.relink", {{"id", 2}, {"path", "free/IMG_2.jpg"}});
    fs::current_path(cwd);
    ASSERT_TRUE(relinked) << relinked.error().message();
    EXPECT_EQ(*relinked, (json{{"id", 2}, {"path", (shelf.tmp / "free/IMG_2.jpg").string()}}));
    EXPECT_EQ(shelf.path_of(2), (shelf.tmp / "free/IMG_2.jpg").string());
    // The hash is that of the file now linked, so a later search by content can recognize it.
    EXPECT_EQ(shelf.s.library.catalog.find_photo(zm::PhotoId{2})->content_hash, hash_of(shelf.tmp / "free/IMG_2.jpg"));
    EXPECT_EQ(shelf.s.library.stacks.undo.back().label, "Relink Photo");
    ASSERT_TRUE(UndoSteps{shelf.s}.undo());
    // One undo brings back the old path, although no file is there.
    EXPECT_EQ(shelf.path_of(2), (shelf.tmp / "old/IMG_2.jpg").string());
    EXPECT_TRUE(fs::exists(shelf.tmp / "free/IMG_2.jpg")) << "undo moves no file";

    // With the active photo and no "id".
    shelf.s.library.view.active = zm::PhotoId{2};
    EXPECT_TRUE(shelf.s.execute("photo.relink", {{"path", (shelf.tmp / "free/IMG_2.jpg").string()}}));
}

}  // namespace
}  // namespace missing_find
