/*
 * Answers the questions of query code by handing each one to catalog_, and keeps nothing between
 * calls. Only stacks and label names are adapted on the way.
 */
#include "zorva/catalog/query/catalog_reader.h"

#include "zorva/catalog/catalog.h"

namespace zorva::catalog::query {

const model::Album* CatalogReader::album(model::AlbumId id) const { return catalog_.album(id); }

bool CatalogReader::album_contains(model::AlbumId id, const model::Photo& photo) const {
    return catalog_.album_contains(id, photo);
}

bool CatalogReader::album_reaches(model::AlbumId from, model::AlbumId to) const {
    return catalog_.album_reaches(from, to);
}

// Only whether a stack was found is passed on, not which one.
bool CatalogReader::in_stack(model::PhotoId photo) const { return catalog_.stack_of(photo).has_value(); }

std::optional<model::ColorLabel> CatalogReader::label_from_name(std::string_view text) const {
    return catalog_.label_from_name(text);
}

std::optional<std::string_view> CatalogReader::label_name(model::ColorLabel label) const {
    const auto& names = catalog_.label_names();
    const auto it = names.find(label);
    // A label without an entry gives nullopt, so callers can tell it from a name that is empty.
    if (it == names.end()) return std::nullopt;
    return it->second;
}

}  // namespace zorva::catalog::query
