/*
 * Keeps album counts, and the member sets of smart albums, in step with a catalog. A full build
 * asks the catalog about every photo for each smart album; an update asks only about the photos
 * touched since the stamp in seen_, and falls back to a full build when that list is unavailable
 * or too long. A member set is a bit list indexed by photo id until an id lies too far out, then a
 * hash set.
 */
#include "zorva/catalog/tally/album_tally.h"

#include <limits>

namespace zorva::catalog::tally {
namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// Compares with U64_MAX - b because a + b itself could wrap before it was tested.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > U64_MAX - b ? U64_MAX : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > U64_MAX / b ? U64_MAX : a * b; }

}  // namespace

// Safe to repeat: count_ moves only when a bit really changes. Id 130 is bit 2 of word 2.
void Members::set(PhotoId id, bool present) {
    if (sparse_) {
        if (present) {
            sparse_->insert(id);
        } else {
            sparse_->erase(id);
        }
        return;
    }
    const std::uint64_t w = id.value / 64;
    const std::uint64_t bit = std::uint64_t{1} << (id.value % 64);
    if (w < words_.size()) {
        std::uint64_t& word = words_[w];
        if (present && !(word & bit)) {
            word |= bit;
            ++count_;
        } else if (!present && (word & bit)) {
            word &= ~bit;
            if (count_ > 0) --count_;
        }
        return;
    }
    if (!present) return;
    // The list may grow to four words per member plus 1024. An empty set thus takes ids up to
    // 65535 as bits, and one of 1000 members ids up to 321535.
    if (w < sat_add(sat_mul(4, count_), 1024)) {
        words_.resize(w + 1, 0);
        words_[w] |= bit;
        ++count_;
        return;
    }
    // An id far beyond the members: a bit list up to it would be mostly empty.
    std::unordered_set<PhotoId> ids;
    for (std::size_t i = 0; i < words_.size(); ++i)
        for (unsigned b = 0; b < 64; ++b)
            if (words_[i] & (std::uint64_t{1} << b)) ids.insert(PhotoId{i * 64 + b});
    ids.insert(id);
    sparse_ = std::move(ids);
    std::vector<std::uint64_t>().swap(words_);
    // From here size() asks the hash set, and later calls to set() never come back to the bit
    // list.
    count_ = 0;
}

bool Members::contains(PhotoId id) const {
    if (sparse_) return sparse_->contains(id);
    const std::uint64_t w = id.value / 64;
    return w < words_.size() && (words_[w] & (std::uint64_t{1} << (id.value % 64)));
}

std::size_t Members::size() const { return sparse_ ? sparse_->size() : count_; }

AlbumTally AlbumTally::of(const Catalog& catalog) {
    AlbumTally t;
    for (const auto& [id, album] : catalog.albums()) {
        if (album.smart) {
            Members& m = t.members_[id];
            for (const auto& [pid, photo] : catalog.photos())
                if (catalog.album_contains(id, *photo)) m.set(pid, true);
            t.counts_[id] = m.size();
        } else {
            t.counts_[id] = catalog.album_count(id);
        }
    }
    t.seen_ = catalog.stamp();
    return t;
}

// True when the tally was current or could be brought up to date in place, false when it was
// rebuilt whole.
bool AlbumTally::update(const Catalog& catalog) {
    if (seen_ == catalog.stamp()) return true;
    auto touched = catalog.touched_since(seen_);
    auto aspects = catalog.aspects_since(seen_);
    if (!touched || !aspects || touched->size() > MAX_TOUCHED) {
        *this = of(catalog);
        return false;
    }
    for (auto& [id, m] : members_) {
        for (PhotoId pid : *touched) {
            const model::Photo* photo = catalog.find_photo(pid);
            // A photo no longer in the catalog is found as null and so leaves the set.
            m.set(pid, photo && catalog.album_contains(id, *photo));
        }
        counts_[id] = m.size();
    }
    if (aspects->any(Aspects::PRESENCE))
        for (const auto& [id, album] : catalog.albums())
            if (!album.smart) counts_[id] = catalog.album_count(id);
    seen_ = catalog.stamp();
    return true;
}

std::size_t AlbumTally::count(AlbumId album) const {
    auto it = counts_.find(album);
    return it == counts_.end() ? 0 : it->second;
}

// Null for an album without a member set, such as a plain one. A rebuild in update() replaces the
// map this points into.
const Members* AlbumTally::members(AlbumId album) const {
    auto it = members_.find(album);
    return it == members_.end() ? nullptr : &it->second;
}

}  // namespace zorva::catalog::tally
