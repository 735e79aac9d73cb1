#pragma once
// The error value of the catalog and of its journal: one of eight kinds, each with the
// text the user sees. Ids are kept in their debug form ("PhotoId(12)").

#include <cstdint>
#include <string>
#include <string_view>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"

namespace zorva::catalog {

class CatalogError {
public:
    enum class Kind : std::uint8_t {
        NoSuchPhoto,
        NoSuchAlbum,
        NoSuchStack,
        Invalid,
        KeywordExists,
        Corrupt,
        Storage,
        NewerVersion,
    };

    static CatalogError no_such_photo(model::PhotoId id);
    static CatalogError no_such_album(model::AlbumId id);
    static CatalogError no_such_stack(model::StackId id);
    static CatalogError invalid(std::string text);
    static CatalogError keyword_exists(std::string path);
    static CatalogError corrupt(std::string text);
    static CatalogError storage(std::string text);
    static CatalogError newer_version(std::string text);

    Kind reason() const noexcept { return reason_; }
    const std::string& detail() const noexcept { return detail_; }  // the id's debug form, or the kind's text
    base::ErrorKind kind() const noexcept;
    // What the user sees: "no such photo PhotoId(12)", "invalid: empty file name".
    std::string message() const;

    friend bool operator==(const CatalogError&, const CatalogError&) = default;

private:
    CatalogError(Kind reason, std::string detail) : reason_(reason), detail_(std::move(detail)) {}

    Kind reason_ = Kind::Invalid;
    std::string detail_;
};

static_assert(base::LibraryError<CatalogError>);

}  // namespace zorva::catalog
