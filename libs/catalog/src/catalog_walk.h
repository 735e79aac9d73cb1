#pragma once
// The catalog's photos as the walks and lookups the views take.

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/library_view.h"

namespace zorva::catalog::detail {

inline auto walk_of(const Catalog& c) {
    return [&c](PhotoVisit visit) {
        for (const auto& [id, p] : c.photos()) visit(*p);
    };
}

inline auto find_of(const Catalog& c) {
    return [&c](model::PhotoId id) { return c.find_photo(id); };
}

}  // namespace zorva::catalog::detail
