// Repair of a catalog read from a damaged snapshot, and the permanent-deletion batch.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "catalog_samples.h"

namespace zorva_test {
namespace {

// A snapshot object from hand-written parts, as a damaged file might hold them.
zc::Catalog read(const std::string& photos, const std::string& albums, const std::string& rest) {
    // The commas between the parts are fixed, so `photos` and `albums` may be empty, but `rest`
    // must hold at least one member and must not end in a comma.
    auto c = zc::Catalog::from_snapshot("{\"photos\":{" + photos + "},\"albums\":{" + albums + "}," + rest + "}");
    // Text that cannot be read at all throws here, so each test starts from damage that loading
    // lets through and leaves to `repair()`.
    if (!c) throw std::runtime_error(c.error().message());
    return std::move(*c);
}

// Files each photo under its own id, so these records are sound; a test that wants a misfiled
// photo writes the key by hand.
std::string photos_text(std::initializer_list<std::uint64_t> ids) {
    std::string out;
    for (auto id : ids) out += (out.empty() ? "" : ",") + ("\"" + std::to_string(id) + "\":" + zj::to_text(photo_with_id(id)));
    return out;
}

// The key starts at position 1, just after the quote. The misfiled album case relies on this to
// swap a one-digit key for another.
std::string album_text(const zm::Album& a) { return "\"" + std::to_string(a.id.value) + "\":" + zj::to_text(a); }

// Goes last in `rest`, since it has no trailing comma. At 100 the counters are above every id in
// the cases that use it, so no counter message joins the one under test.
const std::string COUNTERS = R"("next_photo":100,"next_album":100,"next_stack":100)";

// Each case pairs a damaged catalog with the exact messages `repair()` must return, in order; an
// empty list means nothing to put right.
TEST(CatalogRepair, EachFaultGetsItsMessageAndFix) {
    struct Case {
        std::string name;
        zc::Catalog catalog;
        std::vector<std::string> messages;
    };
    // The checks after the loop pick cases by position (2, 6, 7 and 10), so a new case belongs at
    // the end, or those numbers must change.
    std::vector<Case> cases;
    cases.push_back({"sound", read(photos_text({1, 2}), "", COUNTERS), {}});
    cases.push_back({"empty with counters at 1", zc::Catalog(), {}});
    cases.push_back({"misfiled photo",
                     read("\"7\":" + zj::to_text(photo_with_id(9)), "", COUNTERS),
                     {"photo 9 was filed as 7"}});
    cases.push_back({"misfiled album", read("", album_text(plain_album(3, "a")).replace(1, 1, "5"), COUNTERS),
                     {"album 3 was filed as 5"}});
    // The second 4 is a repeat and 8 has no photo, so two entries go. That leaves [4], too short
    // for a stack, hence the second message.
    cases.push_back({"stack with a repeat and a missing photo",
                     read(photos_text({4}), "", R"("stacks":{"1":{"id":1,"photos":[4,4,8]}},)" + COUNTERS),
                     {"stack 1: 2 missing or repeated photo(s) left out", "stack 1 had fewer than two photos: removed"}});
    cases.push_back({"misfiled stack",
                     read(photos_text({4, 5}), "", R"("stacks":{"2":{"id":6,"photos":[4,5]}},)" + COUNTERS),
                     {"stack 6 was filed as 2"}});
    // Stack 1 comes first and keeps photo 4. Stack 2 is left with only 5 and goes too, but here
    // without a "fewer than two photos" message.
    cases.push_back({"photo in two stacks",
                     read(photos_text({2, 3, 4, 5}), "",
                          R"("stacks":{"1":{"id":1,"photos":[2,3,4]},"2":{"id":2,"photos":[4,5]}},)" + COUNTERS),
                     {"stack 2: 1 photo(s) already in another stack left out"}});
    // Album 3 is inside 5 and 5 is inside 3. Moving 3 to the top level already breaks the loop, so
    // 5 keeps its parent and only one message appears.
    cases.push_back({"folders inside each other",
                     read("", album_text(folder_album(3, "a", 5)) + "," + album_text(folder_album(5, "b", 3)), COUNTERS),
                     {"album 3: its folder 5 is missing, not a folder or inside it: moved to the top level"}});
    // Album 2 exists but is a smart album, which cannot hold others; the message is the same as
    // for a parent that is not there.
    cases.push_back({"parent that is a smart album",
                     read("", album_text(smart_album(2, "s", 1)) + "," + album_text(plain_album(4, "p", {}, 2)), COUNTERS),
                     {"album 4: its folder 2 is missing, not a folder or inside it: moved to the top level"}});
    cases.push_back({"parent missing", read("", album_text(plain_album(4, "p", {}, 77)), COUNTERS),
                     {"album 4: its folder 77 is missing, not a folder or inside it: moved to the top level"}});
    // Photo ids run to 10 while the next would be 4, so the counter moves to 11. With no albums or
    // stacks in use, their counters stay at 1.
    cases.push_back({"counters behind",
                     read(photos_text({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "", R"("next_photo":4,"next_album":1)"),
                     {"id counters behind the ids in use: moved past them"}});

    // Taken by reference so that the repaired catalogs stay in `cases` for the checks below.
    for (auto& k : cases) {
        const zc::ViewStamp before = k.catalog.stamp();
        const auto messages = k.catalog.repair();
        EXPECT_EQ(messages, k.messages) << k.name;
        // A repair is a change: what was kept under the stamp before is stale.
        EXPECT_EQ(k.catalog.stamp() != before, !messages.empty()) << k.name;
        // No list of changed aspects is given across a repair, so a holder of the old stamp cannot
        // update only some parts.
        if (!messages.empty()) EXPECT_EQ(k.catalog.aspects_since(before), std::nullopt) << k.name;
        EXPECT_TRUE(k.catalog.repair().empty()) << k.name << ": a second repair finds nothing";
    }

    const zc::Catalog& misfiled = cases[2].catalog;
    // The key wins over the id inside the record: photo 9 filed as 7 becomes photo 7.
    EXPECT_EQ(misfiled.photo(zm::PhotoId{7})->id, zm::PhotoId{7});
    const zc::Catalog& shared = cases[6].catalog;
    EXPECT_EQ(shared.stack(zm::StackId{1})->photos, (std::vector{zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{4}}));
    EXPECT_EQ(shared.stack(zm::StackId{2}), nullptr);
    const zc::Catalog& looped = cases[7].catalog;
    EXPECT_EQ(looped.album(zm::AlbumId{3})->parent, std::nullopt);
    EXPECT_EQ(looped.album(zm::AlbumId{5})->parent, zm::AlbumId{3});
    const zc::Catalog& behind = cases[10].catalog;
    EXPECT_EQ(behind.next_photo(), 11u);
    EXPECT_EQ(behind.next_album(), 1u);
    EXPECT_EQ(behind.next_stack(), 1u);
}

TEST(CatalogRepair, FaultsAmongThousandsOfRecordsArePutRightInTheOrderOfTheirKeys) {
    // Enough photos and stacks that they are looked at in several parts at once: faults at
    // the first and last key and on either side of where parts may meet.
    constexpr std::uint64_t PHOTOS = 9000;
    // Three photos each makes 1800, well within the 9000 photos, so the regular stacks are sound.
    constexpr std::uint64_t STACKS = 600;
    // The wrong ids lie above every key, so none clashes with a real photo, and below the
    // `next_photo` of 30000, so the counters raise no message.
    const std::map<std::uint64_t, std::uint64_t> misfiled = {{1, 20001}, {4096, 20002}, {4097, 20003}, {PHOTOS, 20004}};
    std::string photos;
    for (std::uint64_t key = 1; key <= PHOTOS; ++key) {
        const auto wrong = misfiled.find(key);
        photos += (key == 1 ? "\"" : ",\"") + std::to_string(key) + "\":" +
                  zj::to_text(photo_with_id(wrong != misfiled.end() ? wrong->second : key));
    }
    // Stack k holds photos 3k-2, 3k-1 and 3k, but for these.
    const std::map<std::uint64_t, std::string> odd_stacks = {{1, R"({"id":1,"photos":[1,2,99999]})"},
                                                             {256, R"({"id":256,"photos":[766,766,766]})"},
                                                             {257, R"({"id":900,"photos":[769,770,771]})"},
                                                             {STACKS, R"({"id":600,"photos":[1798,1799,1800,1800]})"}};
    std::string stacks;
    for (std::uint64_t k = 1; k <= STACKS; ++k) {
        // Stack 1 names a photo that does not exist, 256 repeats its first photo (3 * 256 - 2 =
        // 766), 257 carries the id 900, and 600 repeats its last photo.
        const auto odd = odd_stacks.find(k);
        stacks += fmt::format("{}\"{}\":", k == 1 ? "" : ",", k) +
                  (odd != odd_stacks.end() ? odd->second
                                           : fmt::format(R"({{"id":{},"photos":[{},{},{}]}})", k, 3 * k - 2, 3 * k - 1, 3 * k));
    }
    zc::Catalog c = read(photos, "", "\"stacks\":{" + stacks + R"(},"next_photo":30000,"next_album":1,"next_stack":1000)");
    std::vector<std::string> expected;
    // The map is walked in key order, which is the order the messages must have; each names the
    // stored id first and the key second.
    for (const auto& [key, id] : misfiled) expected.push_back(fmt::format("photo {} was filed as {}", id, key));
    expected.insert(expected.end(), {"stack 1: 1 missing or repeated photo(s) left out",
                                     "stack 256: 2 missing or repeated photo(s) left out",
                                     "stack 256 had fewer than two photos: removed", "stack 900 was filed as 257",
                                     "stack 600: 1 missing or repeated photo(s) left out"});
    // Compares the whole list, so photo messages must precede stack messages, and the two about
    // stack 256 must stay together.
    EXPECT_EQ(c.repair(), expected);
    for (std::uint64_t key = 1; key <= PHOTOS; ++key) ASSERT_EQ(c.photo(zm::PhotoId{key})->id, zm::PhotoId{key}) << key;
    // Only the id is rewritten; the rest of the misfiled record is kept.
    EXPECT_EQ(c.photo(zm::PhotoId{4096})->file_name, photo_with_id(20002).file_name);
    EXPECT_EQ(c.stacks().size(), STACKS - 1);
    EXPECT_EQ(c.stack(zm::StackId{1})->photos, (std::vector{zm::PhotoId{1}, zm::PhotoId{2}}));
    EXPECT_EQ(c.stack(zm::StackId{256}), nullptr);
    EXPECT_EQ(c.stack(zm::StackId{257})->id, zm::StackId{257});
    EXPECT_EQ(c.stack(zm::StackId{STACKS})->photos.size(), 3u);
    // A stack without a fault keeps its photos: 3 * 300 - 2 = 898 up to 900.
    EXPECT_EQ(c.stack(zm::StackId{300})->photos, (std::vector{zm::PhotoId{898}, zm::PhotoId{899}, zm::PhotoId{900}}));
}

TEST(CatalogRepair, IndexesBuiltBeforeRepairAreRebuilt) {
    zc::Catalog c = read(photos_text({2, 3, 4, 5}), "",
                         R"("stacks":{"1":{"id":1,"photos":[2,3,4]},"2":{"id":2,"photos":[4,5]}},)" + COUNTERS);
    // Two stacks share photo 4: lookups walk the stacks, and the lower id wins.
    EXPECT_EQ(c.stack_id_of(zm::PhotoId{4}), zm::StackId{1});
    EXPECT_EQ(c.stack_id_of(zm::PhotoId{5}), zm::StackId{2});
    ASSERT_FALSE(c.repair().empty());
    // Stack 2 lost photo 4 and was removed, so an index kept from the lookups above would still
    // give 2 here.
    EXPECT_EQ(c.stack_id_of(zm::PhotoId{5}), std::nullopt);
    // Photo 5 is free now, but 4 is still in stack 1, so the new stack is refused.
    EXPECT_TRUE(c.apply(zo::AddStack{zm::Stack{zm::StackId{9}, {zm::PhotoId{5}, zm::PhotoId{4}}, false}}) ==
                std::unexpected(zc::CatalogError::invalid("a photo can be in only one stack")));
}

TEST(CatalogDeletion, BuildsAlbumAndStackEditsThenRemovals) {
    zc::Catalog c = catalog_with_photos({1, 3, 5, 6, 8});
    must_apply(c, zo::AddAlbum{plain_album(2, "a", {zm::PhotoId{1}, zm::PhotoId{3}})});
    must_apply(c, zo::AddAlbum{plain_album(4, "untouched", {zm::PhotoId{1}})});
    must_apply(c, zo::AddStack{zm::Stack{zm::StackId{1}, {zm::PhotoId{3}, zm::PhotoId{5}}, true}});
    must_apply(c, zo::AddStack{zm::Stack{zm::StackId{2}, {zm::PhotoId{6}, zm::PhotoId{8}, zm::PhotoId{1}}, true}});

    // Out of order and with 3 twice; the batch must still remove each photo once, in ascending
    // order.
    const std::vector<zm::PhotoId> ids = {zm::PhotoId{8}, zm::PhotoId{3}, zm::PhotoId{3}};
    auto deletion = c.delete_photos_permanently_ops(ids);
    EXPECT_TRUE(deletion.skipped.empty());
    // Stack 1 would keep only photo 5, so it is removed whole, while stack 2 still has 6 and 1 and
    // is rewritten in its old order. Album 4 holds neither deleted photo and gets no edit.
    EXPECT_EQ(deletion.batch,
              zo::Op(zo::Batch{{zo::SetAlbumPhotos{zm::AlbumId{2}, {zm::PhotoId{1}}}, zo::RemoveStack{zm::StackId{1}},
                                zo::SetStack{zm::StackId{2}, {zm::PhotoId{6}, zm::PhotoId{1}}, true},
                                zo::RemovePhoto{zm::PhotoId{3}}, zo::RemovePhoto{zm::PhotoId{8}}}}));

    const zc::Catalog before = c;
    zo::Op inverse = must_apply(c, deletion.batch);
    EXPECT_EQ(c.find_photo(zm::PhotoId{3}), nullptr);
    // The inverse of the batch must bring back the photos together with their places in the album
    // and both stacks.
    must_apply(c, std::move(inverse));
    EXPECT_EQ(c, before);
}

TEST(CatalogDeletion, AnIdWithoutAPhotoIsSkippedAndReported) {
    zc::Catalog c = catalog_with_photos({1, 2});
    // The album lists photo 9 although the catalog has no such photo.
    must_apply(c, zo::AddAlbum{plain_album(1, "a", {zm::PhotoId{1}, zm::PhotoId{9}})});
    const std::vector<zm::PhotoId> ids = {zm::PhotoId{9}, zm::PhotoId{1}, zm::PhotoId{7}};
    auto deletion = c.delete_photos_permanently_ops(ids);
    // Skipped ids come back in ascending order, not in the order asked for.
    EXPECT_EQ(deletion.skipped, (std::vector{zm::PhotoId{7}, zm::PhotoId{9}}));
    ASSERT_TRUE(c.apply(deletion.batch));
    EXPECT_EQ(c.find_photo(zm::PhotoId{1}), nullptr);
    EXPECT_NE(c.find_photo(zm::PhotoId{2}), nullptr);
    // A skipped id is left alone everywhere: the batch takes 1 out of the album but keeps the
    // entry for 9.
    EXPECT_EQ(c.album(zm::AlbumId{1})->photos, std::vector{zm::PhotoId{9}});
}

}  // namespace
}  // namespace zorva_test
