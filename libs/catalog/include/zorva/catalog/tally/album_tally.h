#pragma once
// Photo counts of every album, kept current from the catalog's change log instead of
// recounting after every edit. Smart albums keep their member sets, so that a few
// touched photos are re-tested rather than every photo.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "zorva/catalog/catalog.h"

namespace zorva::catalog::tally {

// The photos one smart album holds: one bit per id while ids are dense, a hash set once
// an id lies far beyond the members (it never goes back).
class Members {
public:
    void set(PhotoId id, bool present);
    bool contains(PhotoId id) const;
    std::size_t size() const;
    bool is_sparse() const { return sparse_.has_value(); }

private:
    std::vector<std::uint64_t> words_;
    std::size_t count_ = 0;
    std::optional<std::unordered_set<PhotoId>> sparse_;
};

class AlbumTally {
public:
    static AlbumTally of(const Catalog& catalog);

    // True when brought up to date from the change log, false when rebuilt.
    bool update(const Catalog& catalog);

    // 0 for an album it does not know.
    std::size_t count(AlbumId album) const;
    const std::unordered_map<AlbumId, std::size_t>& counts() const { return counts_; }
    const Members* members(AlbumId album) const;
    ViewStamp seen() const { return seen_; }

    // More touched photos than this rebuild the tally.
    static constexpr std::size_t MAX_TOUCHED = 256;

private:
    std::unordered_map<AlbumId, std::size_t> counts_;
    std::unordered_map<AlbumId, Members> members_;
    ViewStamp seen_;
};

}  // namespace zorva::catalog::tally
