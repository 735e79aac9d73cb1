// The library's queries: photos of a filter or of the view, statistics, the view's state,
// the album tree and one photo's whole record.

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/library/query.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/selection.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::query {

using Json = nlohmann::json;
namespace zm = catalog::model;

namespace {

constexpr std::string_view QUERY = "catalog.query";
// Number of photos returned when limit is missing or is not a whole number.
constexpr std::uint64_t PAGE = 200;

// A missing key gives a default T, while a value that is present but cannot be read is an error
// under the catalog.query name. Callers must therefore test the result before using it.
template <class T>
std::expected<T, EngineError> read_or_default(const Json& params, std::string_view key) {
    const Json* value = param(params, key);
    if (!value) return T{};
    auto read = zorva::json::from_value<T>(*value);
    if (!read) return std::unexpected(bad(QUERY, read.error().message()));
    return std::move(*read);
}

Json optional_number(const auto& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

// A missing key and a value that whole_number turns down both give nullopt, so a single value_or
// at the call covers the two cases.
std::optional<std::uint64_t> whole_param(const Json& params, std::string_view key) {
    const Json* value = param(params, key);
    return value ? whole_number(*value) : std::nullopt;
}

Outcome query_photos(Session& s, const Json& params) {
    std::vector<PhotoId> ids;
    // Either key alone is enough to query the catalog, and the other one is then default-made, not
    // taken from the view. With only sort given, the view's filter plays no part. With neither,
    // the ids are those now visible in the view.
    if (param(params, "filter") || param(params, "sort")) {
        auto filter = read_or_default<catalog::query::Filter>(params, "filter");
        if (!filter) return std::unexpected(std::move(filter.error()));
        auto sort = read_or_default<catalog::query::Sort>(params, "sort");
        if (!sort) return std::unexpected(std::move(sort.error()));
        ids = s.library.catalog.query(*filter, *sort);
    } else {
        ids = s.visible_cloned();
    }
    const std::uint64_t offset = whole_param(params, "offset").value_or(0);
    const std::uint64_t limit = whole_param(params, "limit").value_or(PAGE);
    Json photos = Json::array();
    // Both ends are clamped to the list. With 450 ids, offset 400 and limit 200, start is 400 and
    // end is 400 + min(200, 50) = 450; with offset 1000 both are 450 and the page is empty. Taking
    // the minimum before adding keeps a huge limit from wrapping around.
    const std::uint64_t start = std::min<std::uint64_t>(offset, ids.size());
    const std::uint64_t end = start + std::min<std::uint64_t>(limit, ids.size() - start);
    // Ids with no photo in the catalog are passed over, so a page can hold fewer photos than asked
    // for while total still counts them.
    for (std::uint64_t i = start; i < end; ++i)
        if (const zm::Photo* photo = s.library.catalog.find_photo(ids[i])) photos.push_back(photo_summary(*photo));
    return Json{{"photos", std::move(photos)}, {"total", ids.size()}};
}

Outcome catalog_stats(Session& s, const Json&) {
    const catalog::Catalog& catalog = s.library.catalog;
    // Counted once, then only the photos changed since: a large library is not walked again.
    auto& tally = s.library.stats;
    // The tally stays in the session between calls. It has to be made or brought up to date before
    // its stats and date groups are read below.
    if (!tally) {
        tally = catalog::tally::StatsTally::of(catalog);
    } else {
        tally->update(catalog);
    }
    const auto& stats = tally->stats();
    // Keywords do not come from the tally: they are asked of the catalog on each call and sent as
    // [keyword, count] pairs.
    Json keywords = Json::array();
    for (const auto& [keyword, count] : catalog::keywords::keywords(catalog)) keywords.push_back(Json::array({keyword, count}));
    return Json{{"albums", stats.albums},
                {"byDate", zorva::json::to_value(tally->date_groups())},
                {"deleted", stats.deleted},
                {"edited", stats.edited},
                {"keywords", std::move(keywords)},
                {"photos", stats.photos},
                {"picks", stats.picks},
                {"rejects", stats.rejects}};
}

Outcome library_state(Session& s, const Json&) {
    const View& view = s.library.view;
    // Both conditions are needed, since the folder text is dereferenced twice below. If the source
    // is a library folder but no text is set, libraryFolder is null and the label comes from the
    // source itself.
    const bool folder_text = view.source.kind == view::LibrarySource::Kind::LibraryFolder && view.library_folder;
    // The last entry of each stack is the one whose label is reported. Each is tested for
    // emptiness first, because back() on an empty container is undefined.
    const auto& undo = s.library.stacks.undo;
    const auto& redo = s.library.stacks.redo;
    const auto mask = s.library.active_mask;
    return Json{
        {"activeMask", mask ? Json(*mask) : Json(nullptr)},
        {"activeSpot", optional_number(s.library.active_spot)},
        {"clipboard", s.develop_clipboard.has_value()},
        {"filter", zorva::json::to_value(view.filter)},
        {"libraryFolder", folder_text ? Json(*view.library_folder) : Json(nullptr)},
        {"redo", redo.empty() ? Json(nullptr) : Json(redo.back().label)},
        {"selection", zorva::json::to_value(view::Selection{view.selection, view.active})},
        {"sort", zorva::json::to_value(view.sort)},
        {"source", zorva::json::to_value(view.source)},
        {"sourceLabel", folder_text ? catalog::folders::folder_label(*view.library_folder)
                                    : view.source.label(s.library.catalog)},
        {"undo", undo.empty() ? Json(nullptr) : Json(undo.back().label)},
        {"visibleCount", s.visible().size()},
    };
}

Outcome list_albums(Session& s, const Json&) {
    const catalog::Catalog& catalog = s.library.catalog;
    // These pointers refer to the catalog's own albums, so the catalog's albums must not change
    // until the tree is built. The flat list is handed down whole, and album_json picks the
    // children out of it at each level.
    std::vector<const zm::Album*> all;
    all.reserve(catalog.albums().size());
    for (const auto& [id, album] : catalog.albums()) all.push_back(&album);
    Json out = Json::array();
    // Only albums without a parent start a tree; nested ones are reached through album_json,
    // counting depth from 0.
    for (const zm::Album* album : all)
        if (!album->parent) out.push_back(album_json(*album, all, catalog, 0));
    return out;
}

Outcome inspect_photo(Session& s, const Json& params) {
    constexpr std::string_view INSPECT = "photo.inspect";
    const auto id = photo_arg(s, params, INSPECT);
    if (!id) return std::unexpected(id.error());
    const catalog::Catalog& catalog = s.library.catalog;
    const zm::Photo* photo = catalog.find_photo(*id);
    if (!photo) return std::unexpected(bad(INSPECT, "no such photo"));
    // The full record is written first, because the keys set after it must win: assigning history
    // replaces a key of that name with the plain list of labels.
    Json out = zorva::json::to_value(*photo);
    Json albums = Json::array();
    // Smart albums and folders are left out, as is an id the catalog cannot resolve. The list
    // holds ids, not names.
    for (const zm::AlbumId album : catalog.albums_of(*id))
        if (const zm::Album* a = catalog.album(album); a && !a->smart && !a->folder) albums.push_back(album.value);
    out["albums"] = std::move(albums);
    Json history = Json::array();
    for (const auto& step : photo->history) history.push_back(step.label);
    out["history"] = std::move(history);
    // The stack key exists only when the photo is in a stack; otherwise it is absent, not null.
    // The ids follow the stack's own order, and position is that of the inspected photo.
    if (const auto stack = catalog.stack_of(*id)) {
        const zm::Stack& members = *stack->second;
        Json ids = Json::array();
        for (const PhotoId member : members.photos) ids.push_back(member.value);
        out["stack"] = Json{{"collapsed", members.collapsed},
                            {"id", stack->first.value},
                            {"photos", std::move(ids)},
                            {"position", optional_number(members.position(*id))}};
    }
    return out;
}

}  // namespace zorva::engine::cmd::query
