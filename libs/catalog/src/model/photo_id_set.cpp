#include "zorva/catalog/model/photo_id_set.h"

#include <algorithm>

namespace zorva::catalog::model {

namespace {
// Bits are used while they take at most this many bytes per id held (and a few KiB
// whatever the count).
constexpr std::uint64_t BIT_BYTES_PER_ID = 2;
constexpr std::uint64_t BIT_BYTES_FLOOR = 4096;
}  // namespace

PhotoIdSet::PhotoIdSet(std::span<const PhotoId> ids) {
    if (ids.empty()) return;
    std::uint64_t top = 0;
    for (const PhotoId id : ids) top = std::max(top, id.value);
    if (top / 8 <= BIT_BYTES_PER_ID * ids.size() + BIT_BYTES_FLOOR) {
        bits_.assign(top / 64 + 1, 0);
        for (const PhotoId id : ids) bits_[id.value / 64] |= std::uint64_t{1} << (id.value % 64);
        return;
    }
    sorted_.assign(ids.begin(), ids.end());
    std::sort(sorted_.begin(), sorted_.end());
}

bool PhotoIdSet::contains(PhotoId id) const {
    if (!bits_.empty()) {
        const std::uint64_t word = id.value / 64;
        return word < bits_.size() && ((bits_[word] >> (id.value % 64)) & 1) != 0;
    }
    return std::binary_search(sorted_.begin(), sorted_.end(), id);
}

}  // namespace zorva::catalog::model
