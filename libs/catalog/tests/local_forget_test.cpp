/*
 * Checks which local photos, those known from browsing a folder but not taken into the library,
 * may be forgotten, and the operations that carry this out. A World holds photos, albums, stacks
 * and the time each folder was last browsed; its plan method first collects the photos in use,
 * then asks for a plan. The remaining tests cover the order and batching of the operations, the
 * split of the untouched test over threads, and the lookups by id and by folder.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "keyword_library.h"
#include "zorva/catalog/local/forget.h"

namespace {

namespace lc = zorva::catalog::local;
namespace zm = zorva::catalog::model;
namespace ops = zorva::catalog::ops;
using zorva_test::TestLibrary;
using Ids = std::vector<zm::PhotoId>;

const std::string FORGET_NOW = "2024-05-31T12:00:00";
const std::string TEN_DAYS = "2024-05-21T12:00:00";  // exactly 10 days before FORGET_NOW

zm::Photo& local_photo(TestLibrary& lib, std::uint64_t id, const std::string& folder) {
    auto& p = lib.add(id);
    // The folder is derived from the source path, so the source decides which browsed stamp
    // applies to the photo. The id in the name keeps the paths distinct.
    p.source = zm::Source::file(folder + "/img" + std::to_string(id) + ".jpg");
    p.local = true;
    return p;
}

struct World {
    TestLibrary lib;
    std::map<zm::AlbumId, zm::Album> albums;
    std::map<zm::StackId, zm::Stack> stacks;
    std::map<std::string, std::string> browsed;

    // Worked out anew on each call, so albums and stacks changed between two plans are seen.
    std::unordered_set<zm::PhotoId> in_use() const { return lc::referenced(lib.walk(), albums, stacks); }
    lc::ForgetPlan plan(std::uint32_t days, const std::unordered_set<std::uint64_t>& keep = {},
                        const std::string& now = FORGET_NOW) const {
        auto keeps = [&](const zm::Photo& p) { return keep.contains(p.id.value); };
        auto plan = lc::forget_local_plan(lib.walk(), in_use(), browsed, now, days, keeps);
        // A failed plan is reported here, and the empty one returned lets the calling test run on
        // to its own checks.
        EXPECT_TRUE(plan) << plan.error().message();
        return plan ? *plan : lc::ForgetPlan{};
    }
};

TEST(ForgetLocal, Plan) {
    World w;
    // A stamp exactly as old as the window counts as old, so /old can go while /young, one second
    // later, stays.
    w.browsed["/old"] = TEN_DAYS;
    w.browsed["/young"] = "2024-05-21T12:00:01";
    w.browsed["/gone"] = "2020-01-01T00:00:00";   // no local photo any more
    w.browsed["/mixed"] = "2020-01-01T00:00:00";  // one touched photo stays
    w.browsed["/bad"] = "yesterday";
    local_photo(w.lib, 1, "/old");
    local_photo(w.lib, 2, "/old");
    local_photo(w.lib, 3, "/young");
    // This folder has no stamp yet. Its photos are kept as recent and it is stamped now, so the
    // window starts with this plan.
    local_photo(w.lib, 4, "/new");
    local_photo(w.lib, 5, "/new");
    local_photo(w.lib, 6, "/mixed");
    local_photo(w.lib, 7, "/mixed").rating = 3;
    local_photo(w.lib, 8, "/bad");
    local_photo(w.lib, 9, "/old").source = zm::Source::demo(1);  // no folder
    w.lib.add(10);  // in the library
    local_photo(w.lib, 11, "/mixed");
    local_photo(w.lib, 12, "/mixed");
    local_photo(w.lib, 13, "/mixed");
    local_photo(w.lib, 14, "/mixed");
    local_photo(w.lib, 15, "/mixed").meta.regions = {
        {{0, 0, 1, 1}, zorva::meta::RegionKind::face(), "Anna", std::nullopt}};  // a named face is a touch
    w.albums[zm::AlbumId{1}] = zm::Album{};
    w.albums[zm::AlbumId{1}].id = zm::AlbumId{1};
    // The cover is left out of the album's photo list, so photo 11 is kept for being the cover and
    // 12 for being a member.
    w.albums[zm::AlbumId{1}].cover = zm::PhotoId{11};
    w.albums[zm::AlbumId{1}].photos = {zm::PhotoId{12}};
    w.stacks[zm::StackId{1}] = {zm::StackId{1}, {zm::PhotoId{13}}, false};
    // A copy in the library keeps its local master, even though the master itself is untouched.
    w.lib.add(16).copy_of = zm::PhotoId{14};

    const auto plan = w.plan(10, {6});
    EXPECT_EQ(plan.forget, (Ids{zm::PhotoId{1}, zm::PhotoId{2}}));
    EXPECT_EQ(plan.stamp, (std::vector<std::string>{"/new"}));
    // /old is unstamped because its photos go with this plan, /gone because it has none. /mixed
    // keeps its stamp, since photos remain there.
    EXPECT_EQ(plan.unstamp, (std::vector<std::string>{"/gone", "/old"}));
    EXPECT_EQ(plan.now, FORGET_NOW);
    EXPECT_EQ(plan.local, 14u);
    EXPECT_EQ(plan.kept_recent, 4u);   // 3 young, 4 and 5 unstamped, 8 unreadable stamp
    EXPECT_EQ(plan.kept_touched, 2u);  // 7 rated, 15 named face
    EXPECT_EQ(plan.kept_in_use, 6u);   // 6 kept by the caller, 9 no folder, 11 cover, 12 album, 13 stack, 14 master
    // Each local photo falls under one heading: 2 + 4 + 2 + 6 = 14. Photo 10 is not local and is
    // not counted.
    EXPECT_EQ(plan.local, plan.forget.size() + plan.kept_recent + plan.kept_touched + plan.kept_in_use);

    // One second younger than the window: kept (only the untouched photo of the old folder goes).
    EXPECT_EQ(w.plan(10, {}, "2024-05-31T11:59:59").forget, (Ids{zm::PhotoId{6}}));
    // Forgetting off: nothing goes, but stamping and unstamping still happen.
    const auto off = w.plan(0);
    EXPECT_TRUE(off.forget.empty());
    EXPECT_EQ(off.stamp, (std::vector<std::string>{"/new"}));
    EXPECT_EQ(off.unstamp, (std::vector<std::string>{"/gone"}));
    // With forgetting off, touched and in-use photos count as recent too: 14 local ones less photo
    // 9, which has no folder.
    EXPECT_EQ(off.kept_recent, 13u);
    // An unreadable `now` never forgets.
    EXPECT_TRUE(w.plan(10, {}, "later").forget.empty());
}

TEST(ForgetLocal, OperationsInBatches) {
    lc::ForgetPlan plan;
    plan.now = FORGET_NOW;
    plan.stamp = {"/a", "/b"};
    plan.unstamp = {"/c"};
    for (std::uint64_t i = 1; i <= 4500; ++i) plan.forget.push_back(zm::PhotoId{i});
    const auto list = plan.ops();
    // Two stamps, three batches and one unstamp, in that order. The 4500 removals split into 2000,
    // 2000 and 500.
    ASSERT_EQ(list.size(), 2u + 3u + 1u);
    EXPECT_EQ(list[0], zorva::catalog::Op(ops::SetBrowsed{"/a", FORGET_NOW}));
    EXPECT_EQ(list[1], zorva::catalog::Op(ops::SetBrowsed{"/b", FORGET_NOW}));
    // Runs on across the batches, so a photo skipped, repeated or out of order at a boundary shows
    // up.
    std::uint64_t next = 1;
    for (std::size_t b = 0; b < 3; ++b) {
        const auto& batch = std::get<ops::Batch>(list[2 + b].value);
        ASSERT_EQ(batch.ops.size(), b < 2 ? 2000u : 500u);
        for (const auto& op : batch.ops) EXPECT_EQ(std::get<ops::RemovePhoto>(op.value).id, zm::PhotoId{next++});
    }
    EXPECT_EQ(list[5], zorva::catalog::Op(ops::SetBrowsed{"/c", std::nullopt}));
    EXPECT_TRUE(lc::ForgetPlan{}.ops().empty());
}

TEST(ForgetLocal, UntouchedTestSplitsOverAtMostEightThreads) {
    struct Case {
        std::size_t count, parallelism;
        std::vector<std::size_t> chunks;
    };
    // Below 256 photos the work stays in one chunk. From there on the parallelism, capped at 8 and
    // raised to 1 when 0, divides the count, rounded up: 257 over 8 gives seven chunks of 33, 231
    // photos, and a last one of 26. No photos still give one chunk, of size 0.
    const std::vector<Case> cases = {
        {255, 12, {255}},
        {256, 12, std::vector<std::size_t>(8, 32)},
        {256, 1, {256}},
        {256, 0, {256}},
        {1000, 3, {334, 334, 332}},
        {257, 8, {33, 33, 33, 33, 33, 33, 33, 26}},
        {0, 12, {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(lc::untouched_chunks(c.count, c.parallelism), c.chunks) << c.count;

    // Threads or not, the answer is the same.
    TestLibrary lib;
    std::vector<const zm::Photo*> photos;
    for (std::uint64_t i = 1; i <= 1000; ++i) {
        auto& p = local_photo(lib, i, "/f");
        // The divisors 3, 7, 11 and 13 overlap, so photos with several of these changes occur as
        // well.
        if (i % 3 == 0) p.rating = 1;
        if (i % 7 == 0) p.meta.regions = {{{0, 0, 1, 1}, zorva::meta::RegionKind::face(), "Bo", std::nullopt}};
        if (i % 11 == 0) p.set_local_baseline();
        if (i % 13 == 0) p.local = false;
    }
    for (const auto& [id, p] : lib.photos) photos.push_back(&p);
    // The reference asks the photos one by one, without chunks or threads.
    std::unordered_set<zm::PhotoId> expected;
    for (const auto* p : photos)
        if (p->untouched_local()) expected.insert(p->id);
    // Keeps the comparison below from passing on a nearly empty set.
    ASSERT_GT(expected.size(), 300u);
    // 255 stays just below the size at which the work is split, 256 is the first that is split.
    for (std::size_t n : {255u, 256u, 1000u})
        for (std::size_t parallelism : {1u, 2u, 8u, 12u}) {
            auto got = lc::untouched_of(std::span(photos).first(n), parallelism);
            ASSERT_TRUE(got);
            std::unordered_set<zm::PhotoId> want;
            for (std::size_t i = 0; i < n; ++i)
                if (expected.contains(photos[i]->id)) want.insert(photos[i]->id);
            EXPECT_EQ(*got, want) << n << " " << parallelism;
        }
}

TEST(ForgetLocal, ForgettableNowAndLookups) {
    World w;
    local_photo(w.lib, 1, "/a");
    local_photo(w.lib, 2, "/a");
    local_photo(w.lib, 3, "/a").flag = zm::Flag::Pick;
    w.lib.add(4);
    w.albums[zm::AlbumId{1}].photos = {zm::PhotoId{2}};
    // Photo 1 passes, 2 is in an album, 3 is flagged, 4 is not local and 9 does not exist. The
    // unknown id is skipped without an error, and the repeated 1 is answered twice, so the result
    // follows the request. No browsed stamp is needed here.
    const Ids ids = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{4}, zm::PhotoId{9}, zm::PhotoId{1}};
    auto got = lc::forgettable_local(w.lib.find(), w.in_use(), ids);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (Ids{zm::PhotoId{1}, zm::PhotoId{1}}));

    w.browsed["/p/a"] = FORGET_NOW;
    EXPECT_EQ(lc::last_browsed(w.browsed, "/p/a/"), FORGET_NOW);
    EXPECT_EQ(lc::last_browsed(w.browsed, "/p/./a"), FORGET_NOW);
    // A stamp belongs to its own folder and says nothing about the parent.
    EXPECT_EQ(lc::last_browsed(w.browsed, "/p"), std::nullopt);

    struct Case {
        zm::Source source;
        std::optional<std::string> folder;
    };
    // A bare file name has no folder, while a file in the root has "/". Windows paths get forward
    // slashes and a lower-case drive letter, with the case of the rest kept.
    const std::vector<Case> cases = {
        {zm::Source::file("/p/a/x.jpg"), "/p/a"},
        {zm::Source::file("/x.jpg"), "/"},
        {zm::Source::file("x.jpg"), std::nullopt},
        {zm::Source::file("rel/x.jpg"), "rel"},
        {zm::Source::file("C:\\Photos\\x.jpg"), "c:/Photos"},
        {zm::Source::demo(2), std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = zm::Photo::create(zm::PhotoId{1}, c.source, "x.jpg", "JPG", 1, 1, FORGET_NOW);
        EXPECT_EQ(lc::folder_of(p), c.folder);
    }
}

}  // namespace
