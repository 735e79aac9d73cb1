#pragma once
// The catalog's one doorway to filter matching: the views, counts and smart-album
// counts of the catalog call only these.

#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/prepared.h"

namespace zorva::catalog::seam {

using Prepared = query::Prepared;

// Once per query.
Prepared prepare(const query::Filter& filter);

bool matches_in(const query::Filter& filter, const model::Photo& photo, const Catalog& catalog,
                const Prepared& prepared);

// The albums a filter tests: its album term, then the album rules of its rule set.
std::vector<AlbumId> albums_tested(const query::Filter& filter);

}  // namespace zorva::catalog::seam
