#pragma once
// A set of photo ids made once for many membership tests (a view's list, a batch's
// photos): a bit per id while the ids are dense enough, else the ids sorted. Either way
// one allocation, where a hash set would take one per id.

#include <cstdint>
#include <span>
#include <vector>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog::model {

class PhotoIdSet {
public:
    PhotoIdSet() = default;
    explicit PhotoIdSet(std::span<const PhotoId> ids);

    bool contains(PhotoId id) const;

private:
    std::vector<std::uint64_t> bits_;  // bit i: id i is in
    std::vector<PhotoId> sorted_;      // when the ids are too sparse for bits
};

}  // namespace zorva::catalog::model
