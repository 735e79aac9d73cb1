/*
 * Finds the stack that holds a photo, through the cache in the indexes when there is one and by
 * scanning the stacks otherwise. stack_of adds the record to the id.
 */
#include <algorithm>

#include "zorva/catalog/catalog.h"

namespace zorva::catalog {

std::optional<StackId> Catalog::stack_id_of(PhotoId photo) const {
    const index::StackCache& cache = indexes().stack_cache(stacks_);
    if (cache) {
        auto it = cache->find(photo);
        // With a cache at hand a miss is final, and no scan follows.
        if (it == cache->end()) return std::nullopt;
        return it->second;
    }
    // Stored stacks share a photo: the first stack in id order wins.
    for (const auto& [id, s] : stacks_)
        if (std::find(s.photos.begin(), s.photos.end(), photo) != s.photos.end()) return id;
    return std::nullopt;
}

std::optional<std::pair<StackId, const model::Stack*>> Catalog::stack_of(PhotoId photo) const {
    auto id = stack_id_of(photo);
    if (!id) return std::nullopt;
    const model::Stack* s = stack(*id);
    if (!s) return std::nullopt;
    return std::pair{*id, s};
}

}  // namespace zorva::catalog
