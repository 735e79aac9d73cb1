#pragma once
// The catalog's workings behind its public face: one handler per operation kind and the
// snapshot codec, with access to the catalog's fields.

#include <cstdint>
#include <expected>
#include <limits>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/index/query_index.h"

namespace zorva::catalog {

using Applied = std::expected<ops::Op, CatalogError>;

// Id counters stop at the largest id instead of wrapping.
inline constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

inline std::unexpected<CatalogError> refuse(CatalogError e) { return std::unexpected(std::move(e)); }

struct CatalogAccess {
    Catalog& c;

    // A lookup of records by id: through the query index's table once it is ready, else down
    // the map (for the many lookups of a new result list in a large library).
    static auto finder(const Catalog& catalog) {
        return [&catalog, index = catalog.ready_index()](PhotoId id) {
            return index ? index->find(id) : catalog.find_photo(id);
        };
    }

    // Photo operations (apply_photos.cpp).
    Applied on(ops::AddPhoto& op);
    Applied on(ops::RemovePhoto& op);
    Applied on(ops::SetRating& op);
    Applied on(ops::SetFlag& op);
    Applied on(ops::SetLabel& op);
    Applied on(ops::SetDevelop& op);
    Applied on(ops::SetMeta& op);
    Applied on(ops::SetDeleted& op);
    Applied on(ops::SetLocal& op);
    Applied on(ops::SetVersions& op);
    Applied on(ops::SetHistory& op);
    Applied on(ops::PushHistory& op);
    Applied on(ops::SetHistoryCursor& op);
    Applied on(ops::SetCaptured& op);
    Applied on(ops::SetAnalysis& op);
    Applied on(ops::SetFile& op);
    Applied on(ops::Relink& op);
    Applied on(ops::SetContent& op);
    Applied on(ops::SetEmbeddedLens& op);
    Applied on(ops::SetAsShotWb& op);

    // Albums (apply_albums.cpp).
    Applied on(ops::AddAlbum& op);
    Applied on(ops::RemoveAlbum& op);
    Applied on(ops::RenameAlbum& op);
    Applied on(ops::MoveAlbum& op);
    Applied on(ops::SetAlbumOrder& op);
    Applied on(ops::SetAlbumPhotos& op);
    Applied on(ops::SetAlbumCover& op);
    Applied on(ops::SetAlbumRules& op);

    // Stacks, names, stamps, keywords, folder records, batches (apply_library.cpp).
    Applied on(ops::AddStack& op);
    Applied on(ops::RemoveStack& op);
    Applied on(ops::SetStack& op);
    Applied on(ops::SetLabelName& op);
    Applied on(ops::SetBrowsed& op);
    Applied on(ops::SetKeyword& op);
    Applied on(ops::SetFolderRecord& op);
    Applied on(ops::Batch& op);

    // The stack rules, checked when a stack is written.
    std::expected<void, CatalogError> validate_stack(StackId id, const std::vector<PhotoId>& photos) const;
    // The smart-album rules, checked when rules are stored.
    std::expected<void, CatalogError> validate_rules(const query::Filter& rules) const;
};

}  // namespace zorva::catalog
