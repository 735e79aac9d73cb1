#include "core/filter_seam.h"

#include "zorva/catalog/query/catalog_reader.h"

// The browser filter's own matcher, reached through the catalog's one doorway.

namespace zorva::catalog::seam {

Prepared prepare(const query::Filter& filter) { return filter.prepare(); }

std::vector<AlbumId> albums_tested(const query::Filter& filter) { return filter.albums_tested(); }

bool matches_in(const query::Filter& filter, const model::Photo& photo, const Catalog& catalog,
                const Prepared& prepared) {
    return filter.matches_in(photo, query::CatalogReader(catalog), prepared);
}

}  // namespace zorva::catalog::seam
