/*
 * Builds the catalog's errors and gives each a broad kind and a readable message. A factory pairs
 * a reason with one detail string: the id's text for a missing record, the caller's own words or
 * path for the rest. kind() and message() both switch on the stored reason, so a new reason needs
 * a factory and a case in each.
 */
#include "zorva/catalog/catalog_error.h"

namespace zorva::catalog {

CatalogError CatalogError::no_such_photo(model::PhotoId id) { return {Kind::NoSuchPhoto, model::to_string(id)}; }
CatalogError CatalogError::no_such_album(model::AlbumId id) { return {Kind::NoSuchAlbum, model::to_string(id)}; }
CatalogError CatalogError::no_such_stack(model::StackId id) { return {Kind::NoSuchStack, model::to_string(id)}; }
CatalogError CatalogError::invalid(std::string text) { return {Kind::Invalid, std::move(text)}; }
CatalogError CatalogError::keyword_exists(std::string path) { return {Kind::KeywordExists, std::move(path)}; }
CatalogError CatalogError::corrupt(std::string text) { return {Kind::Corrupt, std::move(text)}; }
CatalogError CatalogError::storage(std::string text) { return {Kind::Storage, std::move(text)}; }
CatalogError CatalogError::newer_version(std::string text) { return {Kind::NewerVersion, std::move(text)}; }

// Several reasons fold into one kind: an unknown photo, album or stack gives NotFound alike, so
// the kind alone does not tell which was missing.
base::ErrorKind CatalogError::kind() const noexcept {
    switch (reason_) {
        case Kind::NoSuchPhoto:
        case Kind::NoSuchAlbum:
        case Kind::NoSuchStack: return base::ErrorKind::NotFound;
        case Kind::Invalid:
        case Kind::KeywordExists: return base::ErrorKind::Invalid;
        case Kind::Corrupt: return base::ErrorKind::Corrupt;
        case Kind::Storage: return base::ErrorKind::Io;
        case Kind::NewerVersion: return base::ErrorKind::Unsupported;
    }
    // The switch has no default, which lets a compiler warn about an enumerator left out; this
    // return covers a value outside the cases.
    return base::ErrorKind::Invalid;
}

std::string CatalogError::message() const {
    const std::string& detail = detail_;
    switch (reason_) {
        case Kind::NoSuchPhoto: return "no such photo " + detail;
        case Kind::NoSuchAlbum: return "no such album " + detail;
        case Kind::NoSuchStack: return "no such stack " + detail;
        case Kind::Invalid: return "invalid: " + detail;
        case Kind::KeywordExists: return "there is a keyword \u201c" + detail + "\u201d already";
        case Kind::Corrupt: return "corrupt catalog data: " + detail;
        case Kind::Storage: return "catalog storage: " + detail;
        case Kind::NewerVersion:
            // The detail lands in parentheses in mid-sentence, so it has to be a short phrase. The
            // text also promises that nothing was written, so this reason suits a caller that
            // stopped before changing the library.
            return "this library was written by a newer version of Kelvara Zorva (" + detail +
                   "); update Kelvara Zorva to open it. The library was left unchanged.";
    }
    return detail;
}

}  // namespace zorva::catalog
