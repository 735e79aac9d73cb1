/*
 * Turns the collections of a Lightroom catalog into album operations for the library. One pass
 * gives each collection that isn't a system one an album id, taken from `index` when the album
 * still exists, so that a repeated import finds its earlier albums. Later passes gather parent
 * links and member rows, then the collections are walked parents first, and new ones become an
 * AddAlbum while ordinary albums already in the library only gain photos. The operations are
 * appended to `ops` for the caller; none is applied here.
 */
#include "zorva/engine/migrate/lightroom_collections.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/foreign/catalog_rows.h"

namespace zorva::engine::lightroom_catalog {

namespace catalog_rows = foreign::catalog_rows;

using catalog::model::Album;
using catalog::model::AlbumId;
using catalog::model::PhotoId;

namespace {

// Deep enough for any real hierarchy; a loop still ends here.
constexpr int COLLECTION_DEPTH_LIMIT = 64;

// Counts the steps up to a collection without a parent. With parents 3→2, 2→1 and 1→0 the depths
// are 2, 1 and 0. An id that isn't in the map counts as 0.
int collection_depth(std::int64_t id, const std::unordered_map<std::int64_t, std::int64_t>& parents) {
    auto it = parents.find(id);
    if (it == parents.end() || it->second == 0) return 0;
    int depth = 1;
    for (std::int64_t up = it->second; depth < COLLECTION_DEPTH_LIMIT; ++depth) {
        const auto next = parents.find(up);
        if (next == parents.end() || next->second == 0) break;
        up = next->second;
    }
    return depth;
}

// `present` followed by each of `added` not yet among them, first occurrences kept.
std::vector<PhotoId> appended_members(std::vector<PhotoId> present, const std::vector<PhotoId>& added) {
    // With 5, 7 present and 7, 9, 9 added the result is 5, 7, 9. A repeat already inside `present`
    // stays, since only added ids are filtered.
    std::unordered_set<std::uint64_t> held;
    for (const PhotoId id : present) held.insert(id.value);
    for (const PhotoId id : added)
        if (held.insert(id.value).second) present.push_back(id);
    return present;
}

}  // namespace

std::size_t collection_albums(catalog::Catalog& library, const CollectionInput& input,
                              std::map<std::string, AlbumId>& index, std::vector<catalog::ops::Op>& ops,
                              std::vector<std::string>& warnings) {
    // Ids are handed out for the whole table before a record is built, so a parent is found
    // wherever its row stands.
    std::unordered_map<std::int64_t, AlbumId> albums;
    for (const catalog_rows::CatalogRow& row : input.collections) {
        // A system collection gets no entry in `albums`: the last loop skips it, and a collection
        // below it ends up without a parent.
        if (catalog_rows::number_for_job(row, "systemOnly") != 0) continue;
        const std::int64_t id = catalog_rows::number_for_job(row, "id_local");
        const std::string key = catalog_key(input.catalog_path, id);
        const auto known = index.find(key);
        // A known id counts only while the library still holds that album; after a deletion a new
        // id replaces it in the index.
        const AlbumId album = known != index.end() && library.album(known->second) ? known->second
                                                                                    : library.alloc_album_id();
        index[key] = album;
        albums[id] = album;
    }

    std::unordered_map<std::int64_t, std::int64_t> parents;
    for (const catalog_rows::CatalogRow& row : input.collections)
        parents[catalog_rows::number_for_job(row, "id_local")] = catalog_rows::number_for_job(row, "parent");

    std::unordered_map<std::int64_t, std::vector<const catalog_rows::CatalogRow*>> members;
    for (const catalog_rows::CatalogRow& row : input.collection_images)
        members[catalog_rows::number_for_job(row, "collection")].push_back(&row);
    // Positions are compared as text, not as numbers, and equal ones keep their table order.
    for (auto& [collection, rows] : members)
        std::ranges::stable_sort(rows, {}, [](const catalog_rows::CatalogRow* r) { return catalog_rows::text(*r, "positionInCollection"); });

    std::vector<std::pair<int, const catalog_rows::CatalogRow*>> ordered;
    ordered.reserve(input.collections.size());
    for (const catalog_rows::CatalogRow& row : input.collections)
        ordered.emplace_back(collection_depth(catalog_rows::number_for_job(row, "id_local"), parents), &row);
    // Parents come before their children in `ops`; the stable sort keeps table order within a
    // depth.
    std::ranges::stable_sort(ordered, {}, &std::pair<int, const catalog_rows::CatalogRow*>::first);

    for (const auto& [depth, row_ptr] : ordered) {
        const catalog_rows::CatalogRow& row = *row_ptr;
        const std::int64_t id = catalog_rows::number_for_job(row, "id_local");
        const auto own = albums.find(id);
        if (own == albums.end()) continue;
        const std::string_view creation = catalog_rows::text(row, "creationId");
        Album record;
        record.id = own->second;
        record.name = std::string(catalog_rows::text(row, "name"));
        if (const auto parent = albums.find(catalog_rows::number_for_job(row, "parent")); parent != albums.end())
            record.parent = parent->second;
        record.folder = creation.find("group") != std::string_view::npos;
        if (creation.find("smart") != std::string_view::npos)
            warnings.push_back(fmt::format("{}: smart rules preserved in archive; imported current membership",
                                           record.name));
        // A folder takes no photos, and a member image without an entry in `input.photos` is left
        // out.
        if (!record.folder)
            if (const auto listed = members.find(id); listed != members.end())
                for (const catalog_rows::CatalogRow* member : listed->second)
                    if (const auto photo = input.photos.find(catalog_rows::number_for_job(*member, "image"));
                        photo != input.photos.end())
                        record.photos.push_back(photo->second);

        if (const Album* existing = library.album(record.id)) {
            // A folder or smart album in the library is left as it is. An ordinary one keeps its
            // name, parent and present photos, so a second import adds but doesn't remove.
            if (existing->folder || existing->smart) continue;
            ops.emplace_back(catalog::ops::SetAlbumPhotos{record.id, appended_members(existing->photos, record.photos)});
        } else {
            ops.emplace_back(catalog::ops::AddAlbum{std::move(record)});
        }
    }
    // Counts the collections given an album id, including those that led to no operation.
    return albums.size();
}

}  // namespace zorva::engine::lightroom_catalog
