#pragma once
// Membership of a smart album: the album's filter tested for the photo, never for a
// photo in the trash, under the guard that stops smart albums from including themselves
// and with the answers of one outermost question remembered (rules/evaluate.h).

namespace zorva::catalog::model {
struct Album;
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::query {

class CatalogContext;

// No for an album without a filter.
bool smart_album_contains(const model::Album& album, const model::Photo& photo, const CatalogContext& catalog);

}  // namespace zorva::catalog::query
