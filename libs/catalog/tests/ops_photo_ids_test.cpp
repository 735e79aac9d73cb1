/*
 * Checks which photo ids an operation reports through photo_ids. ids_of gathers them in the order
 * visited, repeats included. A table covers albums, stacks, nested batches and alternatives that
 * name no photo, and a second test compares the samples of every_alternative with the "id" in
 * their JSON text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include <nlohmann/json.hpp>

#include "ops_samples.h"

namespace {

using namespace zorva_test;

std::vector<std::uint64_t> ids_of(const ops::Op& op) {
    std::vector<std::uint64_t> out;
    op.photo_ids([&](zm::PhotoId id) { out.push_back(id.value); });
    return out;
}

TEST(OpPhotoIds, VisitsTheIdsEachAlternativeNames) {
    const zm::PhotoId p7{7};
    const zm::PhotoId p8{8};
    zm::Album album;
    album.id = zm::AlbumId{1};
    album.photos = {p8, p7, p8};
    // The cover is not among the photos, so its separate visit after the list can be seen.
    album.cover = zm::PhotoId{9};
    zm::Album coverless = album;
    coverless.cover.reset();
    zm::Photo photo = minimal_photo();
    photo.id = zm::PhotoId{42};

    struct Case {
        ops::Op op;
        std::vector<std::uint64_t> ids;
    };
    // Album and stack ids reuse the numbers 7 and 8, so one reported as a photo id would show up.
    // The last batch is walked in order and in depth: 8 for the rating, 7 for the removal, 8, 7,
    // 8, 9 for the album and 8 for the flag.
    const std::vector<Case> cases = {
        {ops::AddPhoto{photo}, {42}},
        {ops::SetRating{p7, 3}, {7}},
        {ops::SetAsShotWb{p8, std::nullopt}, {8}},
        {ops::SetContent{p7}, {7}},
        {ops::AddAlbum{album}, {8, 7, 8, 9}},
        {ops::AddAlbum{coverless}, {8, 7, 8}},
        {ops::SetAlbumPhotos{zm::AlbumId{1}, {p8, p8, p7}}, {8, 8, 7}},
        {ops::SetStack{zm::StackId{1}, {p7, p8}, false}, {7, 8}},
        {ops::SetAlbumCover{zm::AlbumId{1}, p8}, {8}},
        {ops::SetAlbumCover{zm::AlbumId{1}, std::nullopt}, {}},
        {ops::AddStack{zm::Stack{zm::StackId{1}, {p8, p7}, false}}, {8, 7}},
        {ops::RemoveAlbum{zm::AlbumId{7}}, {}},
        {ops::MoveAlbum{zm::AlbumId{7}, zm::AlbumId{8}}, {}},
        {ops::SetAlbumOrder{zm::AlbumId{7}, 1u}, {}},
        {ops::RemoveStack{zm::StackId{7}}, {}},
        {ops::SetLabelName{zm::ColorLabel::Red, "x"}, {}},
        {ops::SetBrowsed{"/p", std::nullopt}, {}},
        {ops::SetKeyword{"A", std::nullopt}, {}},
        {ops::SetFolderRecord{"/p", std::nullopt}, {}},
        {ops::Batch{}, {}},
        {ops::Batch{{ops::SetRating{p8, 1}, ops::Batch{{ops::RemovePhoto{p7}, ops::AddAlbum{album}}},
                     ops::SetFlag{p8, zm::Flag::Pick}}},
         {8, 7, 8, 7, 8, 9, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zj::to_text(c.op));
        EXPECT_EQ(ids_of(c.op), c.ids);
    }
}

TEST(OpPhotoIds, EveryPhotoAlternativeVisitsItsId) {
    for (const auto& c : every_alternative()) {
        const auto index = c.op.index();
        const bool photo_target = index <= 12 || (index >= 24 && index <= 30);
        // AddPhoto, index 0, is passed over because its id lies inside the photo, not at the top
        // level where the check below looks.
        if (!photo_target || index == 0) continue;
        SCOPED_TRACE(c.text);
        auto ids = ids_of(c.op);
        ASSERT_EQ(ids.size(), 1u);
        auto value = zj::parse_value(c.text);
        EXPECT_EQ(ids[0], (*value)["id"].get<std::uint64_t>());
    }
}

}  // namespace
