#pragma once
// The catalog's photos as the walks and lookups the views take.

#include <algorithm>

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

// A record in a list in id order, or null. Ids are unique and ascending in the list, so a
// photo stands at or before its id's place; ids are handed out in order from 1, so most of
// them (all where none was removed) stand just before it: that place is tried first, the
// records up to it halved after.
inline const model::Photo* listed_photo(const index::PhotoList& list, model::PhotoId id) {
    const std::uint64_t v = id.value;
    if (v >= 1 && v <= list.size() && list[v - 1].first == id) return list[v - 1].second;
    const auto end = list.begin() + static_cast<std::ptrdiff_t>(v < list.size() ? v + 1 : list.size());
    const auto it = std::lower_bound(list.begin(), end, id, [](const auto& e, model::PhotoId x) { return e.first < x; });
    return it != end && it->first == id ? it->second : nullptr;
}

}  // namespace zorva::catalog::detail
