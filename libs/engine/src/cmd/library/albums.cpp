// Making, editing, renaming, moving and deleting albums, album folders and smart albums.

#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using catalog::model::Album;
using catalog::query::Filter;
namespace ops = catalog::ops;

constexpr std::string_view ALBUM_CREATE = "album.create";
constexpr std::string_view ALBUM_CREATE_SMART = "album.createSmart";
constexpr std::string_view ALBUM_SET_RULES = "album.setRules";
constexpr std::string_view ALBUM_RENAME = "album.rename";
constexpr std::string_view ALBUM_DELETE = "album.delete";
constexpr std::string_view ALBUM_MOVE = "album.move";
constexpr std::string_view MISSING_ALBUM_ID = "missing album `id`";
// The problem code of rules that would make an album include itself.
constexpr std::uint8_t RULES_INCLUDE_ITSELF = 19;

// "name" trimmed, the fallback when it is no text; "empty name" when nothing is left.
std::expected<std::string, EngineError> new_album_name(const Json& params, std::string_view fallback,
                                                       std::string_view command) {
    const auto text = str_param(params, "name");
    if (!text) return std::string(fallback);
    const auto trimmed = base::trim_white(*text);
    if (trimmed.empty()) return std::unexpected(bad(command, "empty name"));
    return std::string(trimmed);
}

bool album_flag(const Json& params, std::string_view key) {
    const Json* value = param(params, key);
    // Only a JSON true counts: a missing key, the number 1 and the text "true" all read as false.
    return value && value->is_boolean() && value->get<bool>();
}

// Takes a fresh id from the catalog but does not put the album in it; the caller does that by
// committing AddAlbum.
Album new_album(Session& s, std::string name, std::optional<AlbumId> parent) {
    Album album;
    album.id = s.library.catalog.alloc_album_id();
    album.name = std::move(name);
    album.parent = parent;
    return album;
}

}  // namespace

// A missing key and a value that is no whole number look the same to the caller. Where they must
// differ, as in album_remove_photos, the caller tests for the key first.
std::optional<AlbumId> album_id_param(const Json& params, std::string_view key) {
    const Json* value = param(params, key);
    const auto id = value ? whole_number(*value) : std::nullopt;
    return id ? std::optional(AlbumId{*id}) : std::nullopt;
}

// Sorts the ids by what the catalog knows of them: unknown ones are dropped uncounted, Local ones
// only counted. If 1 is a library photo, 2 is Local and 9 is unknown, `kept` is [1] and `skipped`
// is 1. Repeated ids stay in `kept`.
AlbumTargets album_targets(const Session& s, std::span<const PhotoId> ids) {
    AlbumTargets out;
    for (const PhotoId id : ids) {
        const auto* photo = s.library.catalog.find_photo(id);
        if (!photo) continue;
        if (photo->local)
            ++out.skipped;
        else
            out.kept.push_back(id);
    }
    return out;
}

std::expected<AlbumTargets, EngineError> album_targets_or_err(const Session& s, std::string_view command,
                                                              std::span<const PhotoId> ids) {
    auto out = album_targets(s, ids);
    // Fails only when ids were given and not one was kept; `skipped` then tells whether they were
    // unknown or Local. An empty list is a success with nothing kept.
    if (!ids.empty() && out.kept.empty()) {
        if (out.skipped == 0) return std::unexpected(bad(command, "no such photo"));
        return std::unexpected(bad(command, "only Local photos: albums hold library photos (Add to My Photos first)"));
    }
    return out;
}

Outcome album_create(Session& s, const Json& params) {
    auto name = new_album_name(params, "Untitled Album", ALBUM_CREATE);
    if (!name) return std::unexpected(std::move(name.error()));
    const bool folder = album_flag(params, "folder");
    AlbumTargets targets;
    // A folder ignores `addSelected`, as it holds no photos. The plain album_targets is used, so a
    // selection of nothing but Local photos still makes an album, an empty one, and reports how
    // many were skipped.
    if (album_flag(params, "addSelected") && !folder) targets = album_targets(s, s.selected());
    auto& photos = targets.kept;
    const std::size_t skipped = targets.skipped;
    Album album = new_album(s, std::move(*name), album_id_param(params, "parent"));
    album.folder = folder;
    // `photos` refers to targets.kept and is moved away on the next line, so the cover has to be
    // taken first.
    if (!photos.empty()) album.cover = photos.front();
    album.photos = std::move(photos);
    const AlbumId id = album.id;
    if (auto done = s.commit(folder ? "New Folder" : "New Album", ops::AddAlbum{std::move(album)}); !done)
        return std::unexpected(std::move(done.error()));
    return Json{{"id", id.value}, {"skipped", skipped}};
}

Outcome album_create_smart(Session& s, const Json& params) {
    auto name = new_album_name(params, "Smart Album", ALBUM_CREATE_SMART);
    if (!name) return std::unexpected(std::move(name.error()));
    Filter rules;
    // For params that are no object both sides are end(), so the view's rules are used. A `rules`
    // key that is present goes to merge_rules whatever its value, null included.
    if (const auto given = params.is_object() ? params.find("rules") : params.end(); given != params.end()) {
        auto merged = merge_rules(Filter{}, *given, ALBUM_CREATE_SMART, s.library.catalog, std::nullopt);
        if (!merged) return std::unexpected(std::move(merged.error()));
        rules = std::move(*merged);
    } else {
        rules = s.view_rules();
    }
    Album album = new_album(s, std::move(*name), album_id_param(params, "parent"));
    album.smart = std::move(rules);
    const AlbumId id = album.id;
    if (auto done = s.commit("New Smart Album", ops::AddAlbum{std::move(album)}); !done)
        return std::unexpected(std::move(done.error()));
    // Read after the commit, since the catalog can count the album only once it is there.
    return Json{{"count", s.library.catalog.album_count(id)}, {"id", id.value}};
}

// The new rules come from one of three places: the current view, a fresh filter with `rules`
// merged in, or the album's present rules with `rules` merged in. The first wins over the others
// when `fromView` is set.
Outcome album_set_rules(Session& s, const Json& params) {
    const auto id = album_id_param(params, "id");
    if (!id) return std::unexpected(bad(ALBUM_SET_RULES, std::string(MISSING_ALBUM_ID)));
    const Album* album = s.library.catalog.album(*id);
    if (!album || !album->smart) return std::unexpected(bad(ALBUM_SET_RULES, "not a smart album"));
    Filter rules;
    if (album_flag(params, "fromView")) {
        rules = s.view_rules();
        std::vector<catalog::rules::Problem> problems;
        // Of the problems found in the view's rules only the one of an album including itself is
        // kept here; the others do not stop the edit. The catalog's own check then adds to the
        // same list, so one message can tell both.
        if (rules.rule_set)
            for (auto& p : rules.rule_set->check_for(catalog::query::CatalogReader(s.library.catalog), *id))
                if (p.code == RULES_INCLUDE_ITSELF) problems.push_back(std::move(p));
        if (auto p = s.library.catalog.album_filter_problem(rules, *id)) problems.push_back(std::move(*p));
        if (!problems.empty()) return std::unexpected(bad(ALBUM_SET_RULES, problems_text(problems)));
    } else {
        const bool replace = album_flag(params, "replace");
        // With `replace` the merge starts from an empty filter, so a rule that `rules` does not
        // name is dropped; otherwise it keeps its present value.
        const Filter base = replace ? Filter{} : *album->smart;
        const Json* partial = param(params, "rules");
        auto merged = merge_rules(base, partial ? *partial : Json(nullptr), ALBUM_SET_RULES, s.library.catalog, *id);
        if (!merged) return std::unexpected(std::move(merged.error()));
        rules = std::move(*merged);
        // The library folder outlives a replace unless the caller names it: {replace: true, rules:
        // {rating: 3}} clears the other rules but keeps the folder. A `libraryFolder` key that is
        // present, even with null, leaves the merged value as it is.
        if (replace && !(partial && partial->is_object() && partial->contains("libraryFolder")))
            rules.library_folder = album->smart->library_folder;
    }
    catalog::Op change = ops::SetAlbumRules{*id, std::move(rules)};
    if (const auto name = str_param(params, "name")) {
        const auto trimmed = base::trim_white(*name);
        // A blank or unchanged name is passed over without an error. A new one is batched with the
        // rules, so both go into the one commit.
        if (!trimmed.empty() && trimmed != album->name)
            change = ops::Batch{{ops::RenameAlbum{*id, std::string(trimmed)}, std::move(change)}};
    }
    if (auto done = s.commit("Edit Smart Album", std::move(change)); !done)
        return std::unexpected(std::move(done.error()));
    return Json{{"count", s.library.catalog.album_count(*id)}};
}

Outcome album_rename(Session& s, const Json& params) {
    const auto id = album_id_param(params, "id");
    if (!id) return std::unexpected(bad(ALBUM_RENAME, std::string(MISSING_ALBUM_ID)));
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(ALBUM_RENAME, "missing name"));
    if (auto done = s.commit("Rename Album", ops::RenameAlbum{*id, std::string(*name)}); !done)
        return std::unexpected(std::move(done.error()));
    return Json(nullptr);
}

// Deletes the album with everything below it: the subtree is gathered first, then removed in one
// commit.
Outcome album_delete(Session& s, const Json& params) {
    const auto id = album_id_param(params, "id");
    if (!id) return std::unexpected(bad(ALBUM_DELETE, std::string(MISSING_ALBUM_ID)));
    const Album* album = s.library.catalog.album(*id);
    if (!album) return std::unexpected(bad(ALBUM_DELETE, "no such album"));
    // One pass over all albums turns the parent links into lists of children, so the walk below
    // need not search the catalog again for each folder.
    std::unordered_map<AlbumId, std::vector<AlbumId>> children;
    for (const auto& [child, record] : s.library.catalog.albums())
        if (record.parent) children[*record.parent].push_back(child);
    std::vector<AlbumId> stack{*id}, visited_order;
    std::unordered_set<AlbumId> visited;
    while (!stack.empty()) {
        const AlbumId next = stack.back();
        stack.pop_back();
        // Reaching an id twice means the parent links form a ring, as when 1 lies in 2 and 2 in 1.
        // The delete is refused before anything is committed.
        if (!visited.insert(next).second) return std::unexpected(bad(ALBUM_DELETE, "cycle in album folders"));
        visited_order.push_back(next);
        if (auto found = children.find(next); found != children.end()) {
            for (const AlbumId child : found->second) stack.push_back(child);
            children.erase(found);
        }
    }
    ops::Batch removal;
    // The walk lists a folder before its contents, so going backwards removes children before
    // their parents. If 1 holds 2 and 3, and 2 holds 4, the visit order is 1, 3, 2, 4 and the
    // removal order 4, 2, 3, 1.
    for (auto it = visited_order.rbegin(); it != visited_order.rend(); ++it) removal.ops.push_back(ops::RemoveAlbum{*it});
    const bool folder = album->folder;
    if (auto done = s.commit(folder ? "Delete Folder" : "Delete Album", std::move(removal)); !done)
        return std::unexpected(std::move(done.error()));
    auto& source = s.library.view.source;
    // Done only once the commit has succeeded. `visited` holds the whole subtree, so a view
    // showing an album inside the deleted folder goes back to all photos as well.
    if (const auto shown = source.album_id(); shown && visited.contains(*shown))
        source = view::LibrarySource::of(view::LibrarySource::Kind::All);
    return Json(nullptr);
}

Outcome album_move(Session& s, const Json& params) {
    const auto id = album_id_param(params, "id");
    if (!id) return std::unexpected(bad(ALBUM_MOVE, std::string(MISSING_ALBUM_ID)));
    // A `parent` that is missing, null or no whole number gives an empty parent, which is the top
    // level.
    if (auto done = s.commit("Move Album", ops::MoveAlbum{*id, album_id_param(params, "parent")}); !done)
        return std::unexpected(std::move(done.error()));
    return Json(nullptr);
}

}  // namespace zorva::engine::cmd::library
