#pragma once
// The catalog's derived caches: the photo set of every album's hand-made list, the
// stack that holds each photo, and the keyword texts the photos carry. Each is built on first use under a one-time guard, so
// read-only lookups may run on several threads over one catalog; the catalog keeps
// built caches current as operations apply, and leaves unbuilt ones unbuilt.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::keywords {
struct UsedKeywords;
}

namespace zorva::catalog::index {

using AlbumLists = std::unordered_map<model::AlbumId, std::unordered_set<model::PhotoId>>;
// None when stored stacks share a photo: lookups then walk the stacks.
using StackCache = std::optional<std::unordered_map<model::PhotoId, model::StackId>>;

// Every photo record in ascending id order, in one contiguous list: a walk over all
// photos then reads one array instead of chasing the nodes of the ordered map.
using PhotoList = std::vector<std::pair<model::PhotoId, const model::Photo*>>;

class Indexes {
public:
    // Out of line: inline, every unit that sees the catalog would compile the maps'
    // construction and destruction.
    Indexes();
    // A copy starts unbuilt.
    Indexes(const Indexes&);
    Indexes& operator=(const Indexes&) = delete;
    ~Indexes();

    const AlbumLists& album_lists(const std::map<model::AlbumId, model::Album>& albums) const;
    const StackCache& stack_cache(const std::map<model::StackId, model::Stack>& stacks) const;

    const PhotoList& photo_list(const std::map<model::PhotoId, std::shared_ptr<const model::Photo>>& photos) const;
    // With exclusive access: a photo was added or removed.
    void photos_added_or_removed();
    // With exclusive access: the record filed under the id was replaced by a copy.
    void photo_replaced(model::PhotoId id, const model::Photo* record);

    // Built from the photo list; valid until a record is written.
    const keywords::UsedKeywords& used_keywords(
        const std::map<model::PhotoId, std::shared_ptr<const model::Photo>>& photos) const;
    // With exclusive access: a photo record is about to be written.
    void photo_written();

    // With exclusive access, after an album's photo list changed (none: the album is gone).
    void album_changed(model::AlbumId id, const std::vector<model::PhotoId>* photos);
    // With exclusive access, after a stack's photo list changed.
    void stack_changed(model::StackId id, std::span<const model::PhotoId> old_photos,
                       std::span<const model::PhotoId> new_photos);

private:
    struct Photos {
        std::once_flag once;
        bool built = false;
        PhotoList list;
    };
    std::unique_ptr<Photos> photos_ = std::make_unique<Photos>();
    // Rebuilt after writes, so a mutex rather than a one-time guard.
    struct Used;
    std::unique_ptr<Used> used_;
    mutable std::once_flag albums_once_;
    mutable bool albums_built_ = false;
    mutable AlbumLists albums_;
    mutable std::once_flag stacks_once_;
    mutable bool stacks_built_ = false;
    mutable StackCache stacks_;
};

}  // namespace zorva::catalog::index
