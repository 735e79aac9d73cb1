/*
 * Finds a photo's zero-based place in a stack by linear search, with nullopt when it isn't there.
 */
#include "zorva/catalog/model/album.h"

#include <algorithm>

namespace zorva::catalog::model {

std::optional<std::size_t> Stack::position(PhotoId photo) const {
    const auto it = std::find(photos.begin(), photos.end(), photo);
    if (it == photos.end()) return std::nullopt;
    return static_cast<std::size_t>(it - photos.begin());
}

}  // namespace zorva::catalog::model
