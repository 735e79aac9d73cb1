#pragma once
// A catalog's collections as library albums: plain collections and smart ones (by their
// current members) as albums, collection sets as folder albums, nested as in the catalog.
// Albums of an earlier import of the same catalog are found through the import index and
// updated rather than made again.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog {
class Catalog;
namespace ops {
class Op;
}
}  // namespace zorva::catalog

namespace zorva::foreign::catalog_rows {
class CatalogRow;
}

namespace zorva::engine::lightroom_catalog {

struct CollectionInput {
    std::string_view catalog_path;
    const std::vector<foreign::catalog_rows::CatalogRow>& collections;
    const std::vector<foreign::catalog_rows::CatalogRow>& collection_images;
    // Catalog photo local id to the library photo it became.
    const std::map<std::int64_t, catalog::model::PhotoId>& photos;
};

// Appends the album operations to `ops` and a warning per smart collection to `warnings`;
// records each album in `index` (collection key to album) and allocates the new albums' ids
// from `library`. Returns how many collections were given an album.
std::size_t collection_albums(catalog::Catalog& library, const CollectionInput& input,
                              std::map<std::string, catalog::model::AlbumId>& index,
                              std::vector<catalog::ops::Op>& ops, std::vector<std::string>& warnings);

}  // namespace zorva::engine::lightroom_catalog
