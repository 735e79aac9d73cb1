#pragma once
// The catalog's one doorway to filter matching. The views, counts and smart-album
// membership of the catalog call only these; the browser filter's own matcher takes
// their place behind this doorway when it is in the library.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/json/function_ref.h"

namespace zorva::catalog::seam {

struct Prepared {
    std::optional<std::string> library_key;
    std::optional<std::unordered_set<PhotoId>> only_ids;
};

// Once per query.
Prepared prepare(const query::Filter& filter);
// What a smart album's membership test uses: the library folder's key, no id set.
Prepared prepare_for_album(const query::Filter& filter);

bool matches_in(const query::Filter& filter, const model::Photo& photo, const Catalog& catalog,
                const Prepared& prepared);

// The albums a filter tests: its album term, then the album rules of its rule set,
// depth first, repeats kept.
std::vector<AlbumId> albums_tested(const query::Filter& filter);

// Whether a smart album holds a photo, with the guard that stops albums that include
// themselves (directly or through other smart albums).
bool smart_album_holds(AlbumId album, PhotoId photo, json::FunctionRef<bool()> evaluate);

}  // namespace zorva::catalog::seam
