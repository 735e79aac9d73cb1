#pragma once
// Which collection of photos the browser is looking at.
//
// JSON: {"kind": name} with "id" (the album id) after it for an album; the reader takes
// the keys in any order, skips other keys, refuses a repeated key, wants "id" null (or
// absent) for the kinds without data, and also reads the two-element array [kind, id].

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "zorva/catalog/model/ids.h"
#include "zorva/json/describe.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::query {
struct Filter;
}

namespace zorva::engine::view {

struct LibrarySource {
    // In this order in readers' lists of accepted kinds.
    enum class Kind : std::uint8_t { All, RecentlyAdded, Album, RecentlyDeleted, Picks, Folder, Missing, LibraryFolder };

    Kind kind = Kind::All;
    catalog::model::AlbumId album;  // only for Kind::Album

    static LibrarySource of(Kind kind) { return {kind, {}}; }
    static LibrarySource of_album(catalog::model::AlbumId id) { return {Kind::Album, id}; }

    std::optional<catalog::model::AlbumId> album_id() const {
        return kind == Kind::Album ? std::optional(album) : std::nullopt;
    }

    // The English label: "All Photos", "Recently Added", the album's own name ("Album" when
    // the catalog has no such album), "Recently Deleted", "Picks", "Folder" (both folder
    // kinds), "Missing Photos". Callers translate all but an album's name.
    std::string label(const catalog::Catalog& catalog) const;

    // The browser filter of this source: the filter bar's with the source's own condition
    // written over it. Folder, library-folder and missing sources add nothing here: the
    // view completes those.
    catalog::query::Filter to_filter(const catalog::query::Filter& bar, const catalog::Catalog& catalog) const;

    friend bool operator==(const LibrarySource& a, const LibrarySource& b) {
        return a.kind == b.kind && (a.kind != Kind::Album || a.album == b.album);
    }
};

// The JSON names, in Kind order.
inline constexpr std::array<std::string_view, 8> SOURCE_KINDS{
    "all", "recentlyAdded", "album", "recentlyDeleted", "picks", "folder", "missing", "libraryFolder"};

// "All", "RecentlyAdded", "Album(AlbumId(3))": differs whenever the value does.
std::string debug_text(const LibrarySource& source);

// Recently Added's threshold: 30 days before the newest import of a photo that is
// neither deleted nor local; empty (everything) when there is none.
std::string recently_added_from(const catalog::Catalog& catalog);

}  // namespace zorva::engine::view

template <>
struct zorva::json::Codec<zorva::engine::view::LibrarySource> {
    static void write(Writer& w, const engine::view::LibrarySource& v);
    static Result<void> read(Source& s, engine::view::LibrarySource& out);
};
