/*
 * Gives a library source its label, its debug text, its filter and its JSON form. to_filter lays
 * the source's own condition over the filter bar's, and for recent additions takes the lower bound
 * from recently_added_from. The JSON codec writes an object with a kind and, for albums, an id,
 * and reads that object or a two-element array. The numeric value of Kind indexes both DEBUG_NAMES
 * and SOURCE_KINDS, so the enum and these tables must keep the same order.
 */
#include "zorva/engine/view/source.h"

#include <algorithm>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/stacks/iso_seconds.h"
#include "zorva/json/read.h"

namespace zorva::engine::view {
namespace {

constexpr std::string_view DEBUG_NAMES[] = {"All",   "RecentlyAdded", "Album",   "RecentlyDeleted",
                                            "Picks", "Folder",        "Missing", "LibraryFolder"};

constexpr std::int64_t THIRTY_DAYS = 30 * 24 * 60 * 60;

}  // namespace

std::string LibrarySource::label(const catalog::Catalog& catalog) const {
    switch (kind) {
        case Kind::All: return "All Photos";
        case Kind::RecentlyAdded: return "Recently Added";
        case Kind::Album: {
            const catalog::model::Album* found = catalog.album(album);
            // An album id the catalog doesn't know gets the general word in place of a name.
            return found ? found->name : "Album";
        }
        case Kind::RecentlyDeleted: return "Recently Deleted";
        case Kind::Picks: return "Picks";
        case Kind::Folder:
        case Kind::LibraryFolder: return "Folder";
        case Kind::Missing: return "Missing Photos";
    }
    return "All Photos";
}

std::string debug_text(const LibrarySource& source) {
    std::string out(DEBUG_NAMES[static_cast<std::size_t>(source.kind)]);
    if (source.kind == LibrarySource::Kind::Album) out += "(" + catalog::model::to_string(source.album) + ")";
    return out;
}

// The lower import bound for recent additions, counted from the newest import and not from today:
// a newest import on 31 March gives 1 March. Deleted and local photos don't count, and without any
// other photo the result is empty.
std::string recently_added_from(const catalog::Catalog& catalog) {
    const std::string* newest = nullptr;
    for (const auto& [id, photo] : catalog.photos()) {
        if (photo->deleted || photo->local) continue;
        // Import times are compared as text, which follows time order as long as they share one
        // ISO layout.
        if (!newest || photo->imported > *newest) newest = &photo->imported;
    }
    if (!newest) return {};
    if (auto seconds = catalog::stacks::iso_seconds(*newest)) return catalog::dates::civil(*seconds - THIRTY_DAYS);
    // Not a date-time: its date part, when the text has one that ends on a character.
    const std::string& text = *newest;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut in front of it would split
    // that character. This fallback takes no thirty days off.
    if (text.size() >= 10 && (text.size() == 10 || (static_cast<unsigned char>(text[10]) & 0xC0) != 0x80))
        return text.substr(0, 10);
    return {};
}

catalog::query::Filter LibrarySource::to_filter(const catalog::query::Filter& bar,
                                                const catalog::Catalog& catalog) const {
    // Starts from a copy of the bar's filter, so its conditions stay, except where the source sets
    // the same field: Picks replaces a flag chosen in the bar.
    auto filter = bar;
    switch (kind) {
        case Kind::Album: filter.album = album; break;
        case Kind::RecentlyDeleted: filter.deleted = true; break;
        case Kind::Picks: filter.flag = catalog::model::Flag::Pick; break;
        case Kind::RecentlyAdded: filter.imported_from = recently_added_from(catalog); break;
        case Kind::All:
        case Kind::Folder:
        case Kind::Missing:
        case Kind::LibraryFolder: break;
    }
    return filter;
}

}  // namespace zorva::engine::view

namespace zorva::json {
namespace {

using engine::view::LibrarySource;
using engine::view::SOURCE_KINDS;

constexpr std::string_view EXPECTED = "adjacently tagged enum LibrarySource";

Result<LibrarySource::Kind> read_kind(Source& s) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::String) return fail(invalid_type(s.found(), "variant identifier"));
    auto text = s.get_string();
    if (!text) return fail(text.error());
    const auto* at = std::find(SOURCE_KINDS.begin(), SOURCE_KINDS.end(), *text);
    if (at == SOURCE_KINDS.end()) return fail(unknown_variant(*text, SOURCE_KINDS));
    // The position in SOURCE_KINDS is the enum value, the reverse of the lookup in write.
    return static_cast<LibrarySource::Kind>(at - SOURCE_KINDS.begin());
}

// The value beside the kind: the album id, or null for the kinds without data.
Result<void> read_data(Source& s, LibrarySource& out) {
    if (out.kind == LibrarySource::Kind::Album) return Codec<catalog::model::AlbumId>::read(s, out.album);
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::Null) return fail(invalid_type(s.found(), "unit"));
    return s.get_null();
}

// Fields may come in either order, but how id is read depends on the kind. The id is therefore
// held as raw content and decoded only after all fields are seen. A repeated kind or id is an
// error, while other keys are accepted and ignored.
Result<void> read_object(Source& s, LibrarySource& out) {
    bool has_kind = false;
    std::optional<Content> id;
    auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
        if (key == "kind") {
            if (has_kind) return fail(duplicate_field("kind"));
            has_kind = true;
            auto kind = read_kind(value);
            if (!kind) return fail(std::move(kind.error()));
            out.kind = *kind;
            return {};
        }
        if (key == "id") {
            if (id) return fail(duplicate_field("id"));
            auto content = value.take_content();
            if (!content) return fail(std::move(content.error()));
            id = std::move(*content);
        }
        return {};
    });
    if (!r) return r;
    if (!has_kind) return fail(missing_field("kind"));
    // Only an album needs an id. The other kinds may leave it out, or give null, which read_data
    // accepts.
    if (!id) {
        if (out.kind == LibrarySource::Kind::Album) return fail(missing_field("id"));
        return {};
    }
    return read_content(*id, [&](Source& value) { return read_data(value, out); });
}

// The array form is [kind, data] with exactly two elements. The kind always comes first, so the
// data can be decoded at once without being held. Kinds without data still need the second
// element, as null.
Result<void> read_array(Source& s, LibrarySource& out) {
    std::size_t count = 0;
    auto r = s.for_each_element([&](std::size_t i, Source& value) -> Result<void> {
        if (i >= 2) return fail(s.array_too_long(2));
        ++count;
        if (i == 0) {
            auto kind = read_kind(value);
            if (!kind) return fail(std::move(kind.error()));
            out.kind = *kind;
            return {};
        }
        return read_data(value, out);
    });
    if (!r) return r;
    if (count < 2) return fail(invalid_length(count, EXPECTED));
    return {};
}

}  // namespace

void Codec<LibrarySource>::write(Writer& w, const LibrarySource& v) {
    w.begin_object();
    w.key("kind");
    w.string(SOURCE_KINDS[static_cast<std::size_t>(v.kind)]);
    if (v.kind == LibrarySource::Kind::Album) {
        w.key("id");
        w.u64(v.album.value);
    }
    w.end_object();
}

Result<void> Codec<LibrarySource>::read(Source& s, LibrarySource& out) {
    // Starts from a default value so nothing of the old one remains, such as an album id. After a
    // failed read, out may be partly filled.
    out = LibrarySource{};
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind == Kind::Object) return read_object(s, out);
    if (*kind == Kind::Array) return read_array(s, out);
    return fail(invalid_type(s.found(), EXPECTED));
}

}  // namespace zorva::json
