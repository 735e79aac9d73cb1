/*
 * Answers album membership in two ways: a smart album tests its rules against the photo, while a
 * hand-made one relies on its stored list, through the shared index for single lookups. For
 * hand-made albums, album_contains doesn't look at the deleted mark, whereas album_count skips
 * deleted photos.
 */
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/catalog/query/smart_album.h"

namespace zorva::catalog {

bool Catalog::album_contains(AlbumId id, const model::Photo& photo) const {
    const model::Album* a = album(id);
    if (!a) return false;
    if (a->smart) return query::smart_album_contains(*a, photo, query::CatalogReader(*this));
    const index::AlbumLists& lists = indexes().album_lists(albums_);
    auto it = lists.find(id);
    return it != lists.end() && it->second.contains(photo.id);
}

std::vector<AlbumId> Catalog::albums_of(PhotoId photo) const {
    std::vector<AlbumId> out;
    const model::Photo* p = find_photo(photo);
    if (!p) return out;
    for (const auto& [id, a] : albums_)
        if (album_contains(id, *p)) out.push_back(id);
    return out;
}

std::size_t Catalog::album_count(AlbumId id) const {
    const model::Album* a = album(id);
    if (!a) return 0;
    std::size_t n = 0;
    if (a->smart) {
        const query::CatalogReader reader(*this);
        for (const auto& [pid, p] : photos_)
            if (!p->deleted && query::smart_album_contains(*a, *p, reader)) ++n;
        return n;
    }
    for (PhotoId pid : a->photos) {
        const model::Photo* p = find_photo(pid);
        // Listed ids without a record are skipped too: a list of 5, 8 and 9, with 8 deleted and 9
        // not found, counts 1.
        if (p && !p->deleted) ++n;
    }
    return n;
}

}  // namespace zorva::catalog
