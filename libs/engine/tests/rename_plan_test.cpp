/*
 * Checks which new names rename planning picks for a list of photos, and which photos are picked
 * for a list of ids. Photos go in as shared pointers together with a template, a first sequence
 * number and two callbacks, one telling whether a path exists and one whether two paths are the
 * same file. The planner learns about the disk through those callbacks, so a FoldingDisk can stand
 * behind them and report afterwards that nothing was changed. Plans come back in list order, and
 * that order decides who gets the plain name when several photos want it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "folding_disk.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/files/rename/plan.h"
#include "zorva/json/value_dump.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace rn = zorva::engine::rename;
using zorva_test::FoldingDisk;

// Without a path the photo is a demo one and has no file. The format is "JPG" for every photo,
// even a .CR3, so the extensions expected in the plans come from the file name and not from this
// field.
zm::Photo plan_photo(std::uint64_t id, std::optional<std::string> path, std::string name = "") {
    if (name.empty()) name = path ? fs::path(*path).filename().string() : "demo.jpg";
    return zm::Photo::create(zm::PhotoId{id}, path ? zm::Source::file(*path) : zm::Source::demo(1), name, "JPG", 60,
                             40, "2026-09-28T09:30:00");
}

std::vector<zorva::catalog::PhotoPtr> plan_photo_ptrs(std::vector<zm::Photo> photos) {
    std::vector<zorva::catalog::PhotoPtr> out;
    for (auto& p : photos) out.push_back(std::make_shared<const zm::Photo>(std::move(p)));
    return out;
}

// Plans over a disk that ignores letter case.
std::vector<std::string> planned_names(FoldingDisk& disk, std::vector<zm::Photo> photos, const char* name_template) {
    const auto list = plan_photo_ptrs(std::move(photos));
    const auto plans = rn::plan_rename_core(
        list, name_template, 1, [&](const fs::path& p) { return disk.exists(p); },
        [&](const fs::path& a, const fs::path& b) { return disk.same_file(a, b); });
    std::vector<std::string> out;
    for (const auto& plan : plans) out.push_back(plan.to);
    return out;
}

// Each case is a fresh disk, a photo list and a template, with the expected names in list order. A
// name counts as taken when another photo in the list has been given it, when an unrelated file
// has it in any letter case, or when a sidecar found under it would wrongly be joined to the
// photo.
TEST(RenamePlans, CollisionsOfNamesAndSidecars) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> disk;  // path, bytes
        std::vector<zm::Photo> photos;
        const char* name_template;
        std::vector<std::string> want;
    };
    // With template X, p.jpg gets X.jpg, and q.jpg finds that taken and gets X-1.jpg. Sidecars
    // widen the clash: IMG_1.CR3 brings its stem sidecar to X.xmp, and IMG_2.JPG as X.JPG would
    // start sharing it, so it becomes X-1.JPG although X.JPG itself is free. IMG_1.CR3 and
    // IMG_1.JPG shared IMG_1.xmp before, so both may become X.
    const Case cases[] = {
        {"TwoPhotosOneNameInListOrder",
         {{"/a/p.jpg", "1"}, {"/a/q.jpg", "2"}},
         {plan_photo(1, "/a/p.jpg"), plan_photo(2, "/a/q.jpg")},
         "X",
         {"X.jpg", "X-1.jpg"}},
        {"NamesDifferingOnlyInCase",
         {{"/a/p.jpg", "1"}, {"/a/q.JPG", "2"}},
         {plan_photo(1, "/a/p.jpg"), plan_photo(2, "/a/q.JPG")},
         "name",
         {"name.jpg", "name-1.JPG"}},
        {"AnUnrelatedFileInAnotherCaseIsTaken",
         {{"/a/p.jpg", "1"}, {"/a/name.jpg", "other"}},
         {plan_photo(1, "/a/p.jpg")},
         "NAME",
         {"NAME-1.jpg"}},
        {"OwnNameIsAcceptedThoughThePathExists",
         {{"/a/IMG.CR3", "raw"}},
         {plan_photo(1, "/a/IMG.CR3")},
         "IMG",
         {"IMG.CR3"}},
        {"ARespellingOfItsOwnNameIsItsOwnFile",
         {{"/a/IMG.CR3", "raw"}},
         {plan_photo(1, "/a/IMG.CR3")},
         "img",
         {"img.CR3"}},
        {"AStemSidecarOfAnotherPhotoIsNotShared",
         {{"/a/IMG_1.CR3", "raw"}, {"/a/IMG_1.xmp", "x1"}, {"/a/IMG_2.JPG", "jpg"}},
         {plan_photo(1, "/a/IMG_1.CR3"), plan_photo(2, "/a/IMG_2.JPG")},
         "X",
         {"X.CR3", "X-1.JPG"}},
        {"ARawAndJpegPairKeepSharingTheirSidecar",
         {{"/a/IMG_1.CR3", "raw"}, {"/a/IMG_1.JPG", "jpg"}, {"/a/IMG_1.xmp", "x1"}},
         {plan_photo(1, "/a/IMG_1.CR3"), plan_photo(2, "/a/IMG_1.JPG")},
         "X",
         {"X.CR3", "X.JPG"}},
        {"AnUnrelatedFullNameSidecarMakesTheNameTaken",
         {{"/a/IMG_1.CR3", "raw"}, {"/a/X.CR3.xmp", "stray"}},
         {plan_photo(1, "/a/IMG_1.CR3")},
         "X",
         {"X-1.CR3"}},
        {"AnUnrelatedUpperCaseStemSidecar",
         {{"/a/IMG_1.CR3", "raw"}, {"/a/X.XMP", "stray"}},
         {plan_photo(1, "/a/IMG_1.CR3")},
         "X",
         {"X-1.CR3"}},
        {"DemoPhotosAvoidOnlyEachOther",
         {{"/a/X.jpg", "taken on disk but not looked at"}},
         {plan_photo(1, std::nullopt, "a.jpg"), plan_photo(2, std::nullopt, "b.JPG")},
         "X",
         {"X.jpg", "X-1.JPG"}},
        {"ANameWithoutExtensionGetsItsNumberAtTheEnd",
         {{"/a/README", "1"}, {"/a/notes", "2"}},
         {plan_photo(1, "/a/README"), plan_photo(2, "/a/notes")},
         "doc",
         {"doc", "doc-1"}},
    };
    for (const auto& c : cases) {
        // A new disk for each case, so that files of one row can't make names taken in the next.
        FoldingDisk disk;
        for (const auto& [path, bytes] : c.disk) disk.put(path, bytes);
        EXPECT_EQ(planned_names(disk, c.photos, c.name_template), c.want) << c.name;
    }
}

TEST(RenamePlans, PlansCarryPathsAndPlanningChangesNothing) {
    FoldingDisk disk;
    disk.put("/a/IMG_1.CR3", "raw");
    const auto list = plan_photo_ptrs({plan_photo(1, "/a/IMG_1.CR3"), plan_photo(2, std::nullopt, "demo.jpg")});
    const auto plans = rn::plan_rename_core(
        list, "X", 1, [&](const fs::path& p) { return disk.exists(p); },
        [&](const fs::path& a, const fs::path& b) { return disk.same_file(a, b); });
    ASSERT_EQ(plans.size(), 2u);
    // The fields are the id, old name, new name, old path and new path. The new path stays in the
    // photo's own folder.
    EXPECT_EQ(plans[0], (rn::RenamePlan{zm::PhotoId{1}, "IMG_1.CR3", "X.CR3", "/a/IMG_1.CR3", "/a/X.CR3"}));
    // A photo without a file gets a new name but neither path, and the JSON below leaves out both
    // path keys instead of writing null.
    EXPECT_EQ(plans[1], (rn::RenamePlan{zm::PhotoId{2}, "demo.jpg", "X.jpg", std::nullopt, std::nullopt}));
    // The count is still 0 after the put above, so it covers operations made through the disk's
    // interface and not the setup.
    EXPECT_EQ(disk.changes, 0);
    EXPECT_EQ(zorva::json::dump_text(rn::plans_json(plans)),
              R"([{"from":"IMG_1.CR3","from_path":"/a/IMG_1.CR3","id":1,"to":"X.CR3","to_path":"/a/X.CR3"},)"
              R"({"from":"demo.jpg","id":2,"to":"X.jpg"}])");
}

TEST(RenamePlans, ThePhotosOfTheIdsEachFileOnce) {
    zorva::catalog::Catalog cat;
    // The virtual copy names the same file as photo 1, so the two ids below must lead to a single
    // rename.
    auto copy = plan_photo(2, "/a/1.jpg");
    copy.copy_of = zm::PhotoId{1};
    // The loop variable is a copy because elements of an initializer list are const; moving from
    // it leaves the list alone. Photo 1 is added ahead of its copy, which refers to it.
    for (auto p : {plan_photo(1, "/a/1.jpg"), copy, plan_photo(3, std::nullopt), plan_photo(4, std::nullopt),
                   plan_photo(5, "/a/5.jpg")})
        ASSERT_TRUE(cat.apply(zo::AddPhoto{std::move(p)}));
    // Traced in order: 5 is new, 2 brings in /a/1.jpg, 1 is dropped because that file is already
    // listed, 9 is unknown and skipped. 3 and 4 have no file to share, so both stay. The id named
    // first represents the file, here the copy and not its master.
    const zm::PhotoId ids[] = {zm::PhotoId{5}, zm::PhotoId{2}, zm::PhotoId{1}, zm::PhotoId{9}, zm::PhotoId{3},
                               zm::PhotoId{4}};
    std::vector<std::uint64_t> got;
    for (const auto& p : rn::rename_photos(cat, ids)) got.push_back(p->id.value);
    EXPECT_EQ(got, (std::vector<std::uint64_t>{5, 2, 3, 4})) << "the master shares its copy's file; 9 is not there";
}

TEST(RenamePlans, SequenceNumbersFollowTheListFromTheStart) {
    FoldingDisk disk;
    for (const char* p : {"/a/p.jpg", "/a/q.jpg"}) disk.put(p, p);
    const auto list = plan_photo_ptrs({plan_photo(1, "/a/p.jpg"), plan_photo(2, "/a/q.jpg")});
    // {seq:3} pads to three digits, and the count rises by one per photo: 41 gives 041 for the
    // first and 42 gives 042 for the second.
    const auto plans = rn::plan_rename_core(
        list, "shot_{seq:3}", 41, [&](const fs::path& p) { return disk.exists(p); },
        [&](const fs::path& a, const fs::path& b) { return disk.same_file(a, b); });
    EXPECT_EQ(plans[0].to, "shot_041.jpg");
    EXPECT_EQ(plans[1].to, "shot_042.jpg");
}

}  // namespace
