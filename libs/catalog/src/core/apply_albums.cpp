/*
 * Carries out the operations that add, remove, move and edit albums, and answers each with the
 * operation that undoes it. A handler makes its checks before it changes the catalog, so a refusal
 * leaves the albums as they were. Where the photo list of an album changes, the indexes are told
 * first, while the list they are handed is still in place. Simple edits swap the new value with
 * the stored one, which turns the operation itself into its own inverse.
 */
#include <limits>

#include "core/access.h"

namespace zorva::catalog {
// Shared by adding a smart album and replacing its rules. An id that no album has passes, since
// only an existing smart album is turned down here.
std::expected<void, CatalogError> CatalogAccess::validate_rules(const query::Filter& rules) const {
    if (rules.deleted) return refuse(CatalogError::invalid("smart album rules can't select deleted photos"));
    if (rules.album) {
        const model::Album* named = c.album(*rules.album);
        if (named && named->smart)
            return refuse(CatalogError::invalid("smart album rules can't reference another smart album"));
    }
    return {};
}

Applied CatalogAccess::on(ops::AddAlbum& op) {
    model::Album& album = *op.album;
    const AlbumId id = album.id;
    if (c.albums_.contains(id)) return refuse(CatalogError::invalid("album " + model::to_string(id) + " exists"));
    if (album.parent) {
        const model::Album* parent = c.album(*album.parent);
        if (!parent || !parent->folder) return refuse(CatalogError::invalid("parent must be an existing folder"));
    }
    if (album.smart) {
        if (album.folder || !album.photos.empty())
            return refuse(CatalogError::invalid("a smart album holds rules, not photos"));
        if (auto r = validate_rules(*album.smart); !r) return refuse(r.error());
    }
    // Keeps the counter above every id added with a number of its own: with the counter at 5,
    // adding album 7 moves it to 8. At U64_MAX it stays put instead of wrapping to 0.
    if (c.next_album_ <= id.value) c.next_album_ = id.value == U64_MAX ? U64_MAX : id.value + 1;
    c.indexes().album_changed(id, &album.photos);
    c.albums_.emplace(id, std::move(album));
    return ops::RemoveAlbum{id};
}

Applied CatalogAccess::on(ops::RemoveAlbum& op) {
    // Children name their parent by id, so removing a folder that still has some would leave them
    // pointing at nothing.
    for (const auto& [other, album] : c.albums_)
        if (album.parent == op.id) return refuse(CatalogError::invalid("folder is not empty"));
    auto it = c.albums_.find(op.id);
    if (it == c.albums_.end()) return refuse(CatalogError::no_such_album(op.id));
    c.indexes().album_changed(op.id, nullptr);
    ops::AddAlbum inverse{ops::Box<model::Album>(std::move(it->second))};
    c.albums_.erase(it);
    return inverse;
}

Applied CatalogAccess::on(ops::RenameAlbum& op) {
    auto it = c.albums_.find(op.id);
    if (it == c.albums_.end()) return refuse(CatalogError::no_such_album(op.id));
    std::swap(it->second.name, op.name);
    return std::move(op);
}

Applied CatalogAccess::on(ops::MoveAlbum& op) {
    if (op.parent) {
        const AlbumId p = *op.parent;
        const model::Album* parent = c.album(p);
        if (p == op.id || !parent || !parent->folder)
            return refuse(CatalogError::invalid("parent must be another folder"));
        // Climbs from the new parent towards the top level; meeting the moved album on the way
        // means it would end up below itself. A chain without a loop has at most as many albums as
        // the catalog, so a higher step count proves that the stored parents already form a loop.
        std::size_t steps = 0;
        AlbumId at = p;
        while (true) {
            if (at == op.id) return refuse(CatalogError::invalid("cannot move a folder into itself"));
            if (steps > c.albums_.size())
                return refuse(CatalogError::invalid("the folder tree loops; move the folders to the top level first"));
            ++steps;
            const model::Album* here = c.album(at);
            if (!here || !here->parent) break;
            at = *here->parent;
        }
    }
    auto it = c.albums_.find(op.id);
    if (it == c.albums_.end()) return refuse(CatalogError::no_such_album(op.id));
    model::Album& album = it->second;
    if (album.parent == op.parent) return std::move(op);
    const std::optional<AlbumId> old_parent = std::exchange(album.parent, op.parent);
    // The order number ranks the album among its old siblings, so it is dropped on a move to
    // another parent.
    const std::optional<std::uint32_t> old_order = std::exchange(album.order, std::nullopt);
    if (!old_order) return ops::MoveAlbum{op.id, old_parent};
    ops::Batch inverse;
    // The move has to come first: it clears the order again, and only then can the old number be
    // put back.
    inverse.ops.emplace_back(ops::MoveAlbum{op.id, old_parent});
    inverse.ops.emplace_back(ops::SetAlbumOrder{op.id, old_order});
    return inverse;
}

Applied CatalogAccess::on(ops::SetAlbumOrder& op) {
    auto it = c.albums_.find(op.id);
    if (it == c.albums_.end()) return refuse(CatalogError::no_such_album(op.id));
    std::swap(it->second.order, op.order);
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetAlbumPhotos& op) {
    auto it = c.albums_.find(op.id);
    if (it == c.albums_.end()) return refuse(CatalogError::no_such_album(op.id));
    model::Album& album = it->second;
    // An empty list is accepted for folders and smart albums, as it adds nothing to them.
    if (album.folder && !op.photos.empty()) return refuse(CatalogError::invalid("folders can't hold photos"));
    if (album.smart && !op.photos.empty()) return refuse(CatalogError::invalid("smart albums update automatically"));
    c.indexes().album_changed(op.id, &op.photos);
    std::swap(album.photos, op.photos);
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetAlbumCover& op) {
    auto it = c.albums_.find(op.id);
    if (it == c.albums_.end()) return refuse(CatalogError::no_such_album(op.id));
    std::swap(it->second.cover, op.cover);
    return std::move(op);
}

Applied CatalogAccess::on(ops::SetAlbumRules& op) {
    if (auto r = validate_rules(*op.rules); !r) return refuse(r.error());
    auto it = c.albums_.find(op.id);
    if (it == c.albums_.end()) return refuse(CatalogError::no_such_album(op.id));
    model::Album& album = it->second;
    if (!album.smart) return refuse(CatalogError::invalid("not a smart album"));
    std::swap(*album.smart, *op.rules);
    return std::move(op);
}

}  // namespace zorva::catalog
