// What the view shows: its source, and the view or a partial filter as smart-album rules.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using catalog::query::Filter;
using Kind = view::LibrarySource::Kind;

// Chooses what the library view shows and expresses it as a filter that a smart album can store. A
// request is first resolved into a source, with the folder path beside it when the source is a
// library folder, and is written to the view only once it has proved valid. The rule functions go
// the other way: they overlay partial filters on a base, check the new parts against the catalog,
// and combine the view's source with its filter bar. The folder path lives in the view apart from
// the source, so both have to be read together.
struct Shown {
    view::LibrarySource source;
    std::optional<std::string> library_folder;  // for the library-folder source
};

// The cheap checks on the path run first. The catalog is then queried for the folder's photos,
// which serve two checks: that there are any, and that they do not spread over several disks.
std::expected<Shown, EngineError> library_folder_source(Session& s, const Json& params) {
    const auto path = str_param(params, "path");
    if (!path || base::trim_white(*path).empty() || catalog::query::folder_key(*path).empty())
        return std::unexpected(bad(SOURCE, "libraryFolder needs the `path` of a folder from library.folders"));
    if (catalog::folders::is_startup_disk(*path))
        return std::unexpected(bad(SOURCE, "the startup disk's path covers every disk: choose a folder in it"));
    Filter only_folder;
    only_folder.library_folder = std::string(*path);
    const auto photos = s.library.catalog.query(only_folder, catalog::query::Sort{});
    if (photos.empty())
        return std::unexpected(bad(SOURCE, fmt::format("{}: no photo in the library was imported from it", *path)));
    if (covers_other_disks(s, *path, photos))
        return std::unexpected(
            bad(SOURCE, fmt::format("{} holds other disks as well: choose a disk or a folder on one", *path)));
    return Shown{view::LibrarySource::of(Kind::LibraryFolder), std::string(*path)};
}

std::expected<Shown, EngineError> source_of(Session& s, const Json& params) {
    const std::string_view kind = str_param(params, "kind").value_or("all");
    const std::pair<std::string_view, Kind> plain[] = {
        {"all", Kind::All},         {"recentlyAdded", Kind::RecentlyAdded}, {"recentlyDeleted", Kind::RecentlyDeleted},
        {"picks", Kind::Picks},     {"missing", Kind::Missing},
    };
    // These kinds need no further parameter, so the name alone settles them; a missing `kind`
    // counts as "all".
    for (const auto& [name, k] : plain)
        if (kind == name) return Shown{view::LibrarySource::of(k), std::nullopt};
    if (kind == "album") {
        const Json* id = param(params, "id");
        const auto album = id ? whole_number(*id) : std::nullopt;
        if (!album) return std::unexpected(bad(SOURCE, "missing album `id`"));
        const auto* found = s.library.catalog.album(AlbumId{*album});
        // An album folder has an id as well but cannot be shown as an album, so it gets the same
        // answer as an unknown id.
        if (!found || found->folder) return std::unexpected(bad(SOURCE, "no such album"));
        return Shown{view::LibrarySource::of_album(AlbumId{*album}), std::nullopt};
    }
    if (kind == "libraryFolder") return library_folder_source(s, params);
    return std::unexpected(bad(SOURCE, fmt::format("unknown source `{}`", kind)));
}

// A key set to null counts as not given, in line with merge_filter, where a null term falls back
// to its default.
bool given(const Json& partial, std::string_view key) {
    const Json* value = param(partial, key);
    return value && !value->is_null();
}

}  // namespace

// Joins the problems with "; " between them; an empty list gives an empty text.
std::string problems_text(std::span<const catalog::rules::Problem> problems) {
    std::string text;
    for (const auto& p : problems) text += (text.empty() ? "" : "; ") + p.to_string();
    return text;
}

Outcome source(Session& s, const Json& params) {
    auto shown = source_of(s, params);
    if (!shown) return std::unexpected(std::move(shown.error()));
    s.library.view.source = shown->source;
    if (shown->library_folder) {
        s.library.view.library_folder = std::move(shown->library_folder);
        // The bar's own folder term goes when a library folder becomes the source, because
        // `filter` refuses to have both at once.
        s.library.view.filter.library_folder.reset();
    }
    return Json{{"count", s.keep_active_in_view().size()}};
}

// True as soon as one photo sits on a volume that does not contain `path`: "/Volumes" is above the
// root "/Volumes/A", so it counts as covering other disks, while "/Volumes/A/2020" lies within
// that root. Photos that are gone, have no known volume or are on "/" are passed over.
bool covers_other_disks(const Session& s, std::string_view path, std::span<const PhotoId> ids) {
    for (const PhotoId id : ids) {
        const auto* photo = s.library.catalog.find_photo(id);
        if (!photo) continue;
        const auto root = catalog::folders::volume_of(*photo);
        if (!root || *root == "/") continue;
        if (!catalog::query::folder_within(path, *root)) return true;
    }
    return false;
}

// Checks only the terms that `partial` sets; a rule set or album that comes from `base` is taken
// as it is. `editing` is handed to both checks.
std::expected<Filter, EngineError> merge_rules(const Filter& base, const Json& partial, std::string_view command,
                                               const catalog::Catalog& catalog, std::optional<AlbumId> editing) {
    auto merged = merge_filter(base, partial, command);
    if (!merged) return merged;
    // Collected from both checks, so that one error names all the problems found.
    std::vector<catalog::rules::Problem> problems;
    if (given(partial, "ruleSet") && merged->rule_set)
        problems = merged->rule_set->check_for(catalog::query::CatalogReader(catalog), editing);
    if (given(partial, "album"))
        if (auto problem = catalog.album_filter_problem(*merged, editing)) problems.push_back(std::move(*problem));
    if (!problems.empty()) return std::unexpected(bad(command, problems_text(problems)));
    return merged;
}

// For a smart album the bar's settings are laid over the album's own rules; for other sources the
// source itself is turned into a filter.
Filter view_rules(const Session& s) {
    const auto& view = s.library.view;
    const auto id = view.source.album_id();
    const auto* album = id ? s.library.catalog.album(*id) : nullptr;
    if (album && album->smart) {
        // The filter bar's active settings: the terms that differ from the default filter.
        const Json bar = zorva::json::to_value(view.filter);
        const Json plain = zorva::json::to_value(Filter{});
        // Merging the whole bar would overwrite the album's rules with defaults. If only the
        // rating differs from a default filter, only the rating goes in and the album's other
        // terms stay.
        Json active = Json::object();
        for (auto it = bar.begin(); it != bar.end(); ++it) {
            const auto other = plain.find(it.key());
            if (other == plain.end() || *other != it.value()) active[it.key()] = it.value();
        }
        auto merged = merge_filter(*album->smart, active, "");
        // If the merge cannot be read back, the album's rules are returned without the bar. The
        // empty command name above is harmless, since that error is dropped.
        return merged ? std::move(*merged) : *album->smart;
    }
    Filter out = view.source.to_filter(view.filter, s.library.catalog);
    out.deleted = false;
    // The source holds only its kind, so the path has to be added from the view.
    if (view.source.kind == Kind::LibraryFolder) out.library_folder = view.library_folder;
    return out;
}

}  // namespace zorva::engine::cmd::library

namespace zorva::engine {

// The qualified name is needed: a plain view_rules would find this member function itself.
catalog::query::Filter Session::view_rules() const { return cmd::library::view_rules(*this); }

}  // namespace zorva::engine
