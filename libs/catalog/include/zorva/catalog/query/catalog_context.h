#pragma once
// What filter matching, rule checks and descriptions read of the catalog: albums,
// album membership and references, stacks and the user's names for colour labels.
// The catalog answers these; a caller without a catalog (a tool, a test) may supply a
// small one of its own. Every answer is a read; nothing here changes the catalog.

#include <optional>
#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/labels.h"

namespace zorva::catalog::model {
struct Album;
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::query {

class CatalogContext {
public:
    virtual ~CatalogContext() = default;

    // None when no album has the id.
    virtual const model::Album* album(model::AlbumId id) const = 0;
    // Whether the album holds the photo; no for an album the catalog lacks. A smart
    // album answers through smart_album_contains (query/smart_album.h).
    virtual bool album_contains(model::AlbumId id, const model::Photo& photo) const = 0;
    // Whether `to` is reached from `from` by following the albums smart filters test.
    virtual bool album_reaches(model::AlbumId from, model::AlbumId to) const = 0;
    // Whether some stack holds the photo.
    virtual bool in_stack(model::PhotoId photo) const = 0;
    // The label a typed name means: custom names first, then the built-in ones.
    virtual std::optional<model::ColorLabel> label_from_name(std::string_view text) const = 0;
    // The user's own name of a label colour, when it has one.
    virtual std::optional<std::string_view> label_name(model::ColorLabel label) const = 0;
};

}  // namespace zorva::catalog::query
