/*
 * Implements the CatalogContext queries over one Catalog, so code written against that interface
 * can read a real catalog.
 */
#pragma once
// The in-memory catalog as filter matching, rule checks and descriptions read it.

#include "zorva/catalog/query/catalog_context.h"

namespace zorva::catalog {
// A declaration is enough here because the class below holds only a reference.
class Catalog;
}  // namespace zorva::catalog

namespace zorva::catalog::query {

class CatalogReader final : public CatalogContext {
public:
    explicit CatalogReader(const Catalog& catalog) : catalog_(catalog) {}

    const model::Album* album(model::AlbumId id) const override;
    bool album_contains(model::AlbumId id, const model::Photo& photo) const override;
    bool album_reaches(model::AlbumId from, model::AlbumId to) const override;
    bool in_stack(model::PhotoId photo) const override;
    std::optional<model::ColorLabel> label_from_name(std::string_view text) const override;
    std::optional<std::string_view> label_name(model::ColorLabel label) const override;

private:
    // Not owned: the catalog must outlive this reader, so never construct one from a temporary.
    const Catalog& catalog_;
};

}  // namespace zorva::catalog::query
