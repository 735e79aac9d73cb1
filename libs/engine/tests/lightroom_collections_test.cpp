// A catalog's collections as album operations: new albums in parent order, sets as folders,
// smart collections by their members, system collections left out, and a second import
// appending to the albums the first one made while leaving the user's own changes alone.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/migrate/lightroom_collections.h"

namespace lightroom_collections_tests {

namespace lc = zorva::engine::lightroom_catalog;
namespace ops = zorva::catalog::ops;
using zorva::catalog::Catalog;
using zorva::catalog::model::Album;
using zorva::catalog::model::AlbumId;
using zorva::catalog::model::PhotoId;
using RowValue = zorva::foreign::catalog_rows::RowValue;

// Written with backslashes on purpose: the index keys below hold the same path with forward
// slashes.
constexpr std::string_view CATALOG = "C:\\Users\\ana\\Main.lrcat";

// By default the row is a plain collection at the top level: parent 0 means no parent, and
// systemOnly 0 an ordinary one.
zorva::foreign::catalog_rows::CatalogRow collection(std::int64_t id, std::string_view name, std::int64_t parent = 0,
                          std::string_view creation = "com.adobe.ag.library.collection", std::int64_t system = 0) {
    return zorva::foreign::catalog_rows::CatalogRow::of({{"id_local", id}, {"name", name}, {"parent", parent},
                               {"creationId", creation}, {"systemOnly", system}});
}

// The position is text, and a collection's photos are expected in its order, not in the order of
// the rows.
zorva::foreign::catalog_rows::CatalogRow member(std::int64_t collection_id, std::int64_t image, std::string_view position) {
    return zorva::foreign::catalog_rows::CatalogRow::of({{"collection", collection_id}, {"image", image}, {"positionInCollection", position}});
}

// mapped counts the collections that have an album and not the operations: a second import can map
// four with two operations.
struct Applied {
    std::vector<ops::Op> ops;
    std::vector<std::string> warnings;
    std::size_t mapped = 0;
};

// The index is read and updated, so passing the same map again is what makes a later run a second
// import. The operations are only collected; the caller applies them to the library.
Applied run(Catalog& library, const std::vector<zorva::foreign::catalog_rows::CatalogRow>& collections, const std::vector<zorva::foreign::catalog_rows::CatalogRow>& members,
        const std::map<std::int64_t, PhotoId>& photos, std::map<std::string, AlbumId>& index) {
    Applied r;
    r.mapped = lc::collection_albums(library, {CATALOG, collections, members, photos}, index, r.ops, r.warnings);
    return r;
}

// The reference leads to the album the operation holds, so the operations must outlive its use.
// Any other kind of operation throws, which fails the test.
const Album& added(const ops::Op& op) {
    const auto* add = std::get_if<ops::AddAlbum>(&op.value);
    if (!add) throw std::runtime_error("not an addAlbum");
    return *add->album;
}

TEST(CatalogCollections, NewAlbumsFollowTheCatalogsShape) {
    Catalog library;
    std::map<std::string, AlbumId> index;
    // From the catalog's image ids to the library's photos. Image 999, used below, is missing on
    // purpose.
    const std::map<std::int64_t, PhotoId> photos{{100, PhotoId{1}}, {101, PhotoId{2}}, {102, PhotoId{3}}};
    // The child is listed before its parent; the system collection's child has no parent album.
    const std::vector<zorva::foreign::catalog_rows::CatalogRow> collections{
        collection(5, "Trips 2024", 4),
        collection(4, "Trips", 0, "com.adobe.ag.library.group"),
        collection(9, "Quick Collection", 0, "com.adobe.ag.library.collection", 1),
        collection(10, "Under system", 9),
        collection(6, "Best", 0, "com.adobe.ag.library.smart_collection"),
    };
    // Sorted by position, collection 5 holds 100, 999, 101 and 101. The unknown 999 drops out and
    // the repeated image stays, which gives photos 1, 2, 2.
    const std::vector<zorva::foreign::catalog_rows::CatalogRow> members{
        member(5, 101, "b"), member(5, 100, "a"), member(5, 999, "a2"), member(5, 101, "c"),
        member(4, 102, "a"),  // a set's members give the folder no photos
        member(9, 100, "a"),  // nor does a collection without an album
        member(6, 102, "z"),
    };
    const Applied r = run(library, collections, members, photos, index);
    // Five collections less the system one.
    EXPECT_EQ(r.mapped, 4u);
    ASSERT_EQ(r.ops.size(), 4u);

    // The set comes first although the table lists its child before it, since the child's album
    // needs the set's id as its parent.
    const Album& trips = added(r.ops[0]);
    EXPECT_EQ(trips.name, "Trips");
    EXPECT_TRUE(trips.folder);
    EXPECT_TRUE(trips.photos.empty());
    EXPECT_FALSE(trips.parent);

    struct Want {
        std::string name;
        std::optional<AlbumId> parent;
        std::vector<PhotoId> photos;
    };
    // "Under system" ends up without a parent, yet it comes among the children because its row
    // names one.
    const std::vector<Want> rest{
        {"Best", std::nullopt, {PhotoId{3}}},
        {"Trips 2024", trips.id, {PhotoId{1}, PhotoId{2}, PhotoId{2}}},
        {"Under system", std::nullopt, {}},
    };
    // Top-level collections in table order, then the children in theirs.
    std::vector<Want> got;
    // Starts at 1, as the folder in the first place has been checked above.
    for (std::size_t i = 1; i < r.ops.size(); ++i) {
        const Album& a = added(r.ops[i]);
        EXPECT_FALSE(a.folder) << a.name;
        EXPECT_FALSE(a.smart) << a.name;
        got.push_back({a.name, a.parent, a.photos});
    }
    ASSERT_EQ(got.size(), rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(got[i].name, rest[i].name);
        EXPECT_EQ(got[i].parent, rest[i].parent) << rest[i].name;
        EXPECT_EQ(got[i].photos, rest[i].photos) << rest[i].name;
    }
    EXPECT_EQ(r.warnings, std::vector<std::string>{"Best: smart rules preserved in archive; imported current membership"});
    EXPECT_EQ(index.size(), 4u);
    // A key is the catalog's path with forward slashes, a colon and the collection's id_local.
    EXPECT_EQ(index.at("C:/Users/ana/Main.lrcat:4"), trips.id);
    EXPECT_FALSE(index.contains("C:/Users/ana/Main.lrcat:9"));
}

TEST(CatalogCollections, ASecondImportUpdatesOnlyPlainAlbums) {
    Catalog library;
    // The albums are applied to the library in this test, so their photos must exist there, under
    // the ids 1 to 3 that the map below assumes.
    for (std::uint64_t n = 1; n <= 3; ++n) {
        const PhotoId id = library.alloc_photo_id();
        ASSERT_EQ(id, PhotoId{n});
        ASSERT_TRUE(library
                        .apply(ops::AddPhoto{zorva::catalog::model::Photo::create(
                            id, zorva::catalog::model::Source::file("/p/" + std::to_string(n) + ".jpg"),
                            std::to_string(n) + ".jpg", "JPG", 10, 10, "2026-01-01T00:00:00Z")})
                        .has_value());
    }
    std::map<std::string, AlbumId> index;
    const std::map<std::int64_t, PhotoId> photos{{100, PhotoId{1}}, {101, PhotoId{2}}, {102, PhotoId{3}}};
    const std::vector<zorva::foreign::catalog_rows::CatalogRow> collections{collection(1, "Plain"), collection(2, "Made smart"),
                                                  collection(3, "Made folder"), collection(4, "Removed")};
    // Only "Plain" has members in the first import; the other three albums start empty.
    const Applied first = run(library, collections, {member(1, 100, "a"), member(1, 101, "b")}, photos, index);
    for (const ops::Op& op : first.ops) ASSERT_TRUE(library.apply(op).has_value());
    const AlbumId plain = index.at("C:/Users/ana/Main.lrcat:1");
    const AlbumId smart = index.at("C:/Users/ana/Main.lrcat:2");
    const AlbumId folder = index.at("C:/Users/ana/Main.lrcat:3");
    const AlbumId removed = index.at("C:/Users/ana/Main.lrcat:4");

    // The user reorders, turns one into a smart album, makes one a folder, removes one.
    ASSERT_TRUE(library.apply(ops::SetAlbumPhotos{plain, {PhotoId{2}, PhotoId{1}}}).has_value());
    // The album is removed and added again under the same id, so the index still leads to it but
    // now finds a smart album or a folder.
    for (const AlbumId id : {smart, folder}) {
        ASSERT_TRUE(library.apply(ops::RemoveAlbum{id}).has_value());
        Album mine;
        mine.id = id;
        mine.name = "Mine";
        if (id == folder) mine.folder = true;
        else mine.smart = zorva::catalog::query::Filter{};
        ASSERT_TRUE(library.apply(ops::AddAlbum{mine}).has_value());
    }
    ASSERT_TRUE(library.apply(ops::RemoveAlbum{removed}).has_value());

    // Image 102 is new in all three collections, so each album has something to gain if the import
    // chose to change it.
    const Applied second = run(library, collections,
                           {member(1, 100, "a"), member(1, 102, "c"), member(1, 101, "b"), member(2, 102, "a"),
                            member(3, 102, "a")},
                           photos, index);
    // All four collections count as mapped, but the smart album and the folder get no operation.
    EXPECT_EQ(second.mapped, 4u);
    ASSERT_EQ(second.ops.size(), 2u);
    const auto* set = std::get_if<ops::SetAlbumPhotos>(&second.ops[0].value);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->id, plain);
    // The user's order 2, 1 stays and photo 3 goes to the end, although its position "c" is the
    // last in the catalog's order 1, 2, 3 as well.
    EXPECT_EQ(set->photos, (std::vector<PhotoId>{PhotoId{2}, PhotoId{1}, PhotoId{3}}));
    // The album the user removed is made again under a new id.
    const Album& again = added(second.ops[1]);
    EXPECT_EQ(again.name, "Removed");
    EXPECT_NE(again.id, removed);
    // The index entry moves to the new id, so a later import would find this album and not the
    // removed one.
    EXPECT_EQ(index.at("C:/Users/ana/Main.lrcat:4"), again.id);
    EXPECT_EQ(index.at("C:/Users/ana/Main.lrcat:1"), plain);
}

TEST(CatalogCollections, LoopingParentsStillEnd) {
    Catalog library;
    std::map<std::string, AlbumId> index;
    // Each collection is the other's parent, so neither can come after its parent. Both must still
    // get an album, and just one each.
    const Applied r = run(library, {collection(1, "A", 2), collection(2, "B", 1)}, {}, {}, index);
    EXPECT_EQ(r.mapped, 2u);
    EXPECT_EQ(r.ops.size(), 2u);
}

}  // namespace lightroom_collections_tests
