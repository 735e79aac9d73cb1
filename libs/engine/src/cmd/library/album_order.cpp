// Placing albums by hand among their siblings, and giving a folder's order back to names.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using catalog::model::Album;
namespace ops = catalog::ops;

constexpr std::string_view ALBUM_REORDER = "album.reorder";
constexpr std::string_view SORT_ALBUMS = "album.sort";

// A present key: null is the top level, an album id that folder; anything else is refused.
std::expected<std::optional<AlbumId>, EngineError> parent_or_null(const Json& value, std::string_view command) {
    // The empty optional is a success here and means the top level; a refusal travels as the error
    // instead, so callers must test the outer result first.
    if (value.is_null()) return std::nullopt;
    if (const auto id = whole_number(value)) return AlbumId{*id};
    return std::unexpected(bad(command, "`parent` must be an album id or null"));
}

}  // namespace

// Works out the full order of the target folder's children with the album in its new place, then
// commits the numbers that differ, together with the move if the parent changes.
Outcome album_reorder(Session& s, const Json& params) {
    const auto id = album_id_param(params, "id");
    if (!id) return std::unexpected(bad(ALBUM_REORDER, "missing album `id`"));
    const auto& catalog = s.library.catalog;
    const Album* album = catalog.album(*id);
    if (!album) return std::unexpected(bad(ALBUM_REORDER, "no such album"));
    // Without a `parent` key the album stays in its folder, while a null one sends it to the top
    // level, so the key's presence is tested apart from its value.
    std::optional<AlbumId> parent = album->parent;
    if (const Json* given = params.is_object() && params.contains("parent") ? &params["parent"] : nullptr) {
        auto read = parent_or_null(*given, ALBUM_REORDER);
        if (!read) return std::unexpected(std::move(read.error()));
        parent = *read;
    }
    std::optional<AlbumId> before;
    if (const Json* given = param(params, "before"); given && !given->is_null()) {
        const auto number = whole_number(*given);
        if (!number) return std::unexpected(bad(ALBUM_REORDER, "`before` must be an album id or null"));
        before = AlbumId{*number};
    }
    // An album placed before itself is already in place. It has to be caught here, because the
    // album is left out of `siblings` and the search below would not find it.
    if (before == id) return Json{{"changed", 0}};

    // The position is counted in the list without the album itself. With A, B, C and A placed
    // before C, the siblings are B, C, `at` is 1 and the result is B, A, C.
    std::vector<AlbumId> siblings;
    for (const Album* sibling : catalog.album_children(parent))
        if (sibling->id != *id) siblings.push_back(sibling->id);
    std::size_t at = siblings.size();
    if (before) {
        const auto found = std::find(siblings.begin(), siblings.end(), *before);
        if (found == siblings.end()) return std::unexpected(bad(ALBUM_REORDER, "`before` is not inside that folder"));
        if (catalog.album(*before)->folder != album->folder)
            return std::unexpected(bad(ALBUM_REORDER, "folders are placed among folders and albums among albums"));
        at = static_cast<std::size_t>(found - siblings.begin());
    } else if (album->folder) {
        // With no `before`, a folder goes behind the leading run of folders: among F1, F2, A1 it
        // lands at 2. A plain or smart album keeps `at` at the end.
        at = 0;
        while (at < siblings.size()) {
            const Album* sibling = catalog.album(siblings[at]);
            if (!sibling || !sibling->folder) break;
            ++at;
        }
    }
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), *id);

    ops::Batch batch;
    const bool moved = parent != album->parent;
    if (moved) batch.ops.push_back(ops::MoveAlbum{*id, parent});
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        const Album* placed = catalog.album(siblings[i]);
        const auto order = static_cast<std::uint32_t>(i);
        const bool numbered = placed && placed->order == order;
        // Numbers that already fit are left alone, except that a moved album is always given its
        // own. With A, B, C at 0, 1, 2 and C placed before B, A keeps 0 and two ops follow: C to 1
        // and B to 2.
        if (!numbered || (moved && siblings[i] == *id)) batch.ops.push_back(ops::SetAlbumOrder{siblings[i], order});
    }
    // Counted before the batch is moved away; a change of parent counts as one op too.
    const std::size_t changed = batch.ops.size();
    if (changed > 0)
        if (auto done = s.commit("Reorder Album", std::move(batch)); !done)
            return std::unexpected(std::move(done.error()));
    return Json{{"changed", changed}};
}

// Sorts nothing itself: it takes the hand-given numbers off the folder's children. A missing
// `parent` means the top level, as null does.
Outcome album_sort(Session& s, const Json& params) {
    std::optional<AlbumId> parent;
    if (params.is_object() && params.contains("parent")) {
        auto read = parent_or_null(params["parent"], SORT_ALBUMS);
        if (!read) return std::unexpected(std::move(read.error()));
        parent = *read;
    }
    ops::Batch batch;
    // Children without a number need no op, so a folder never ordered by hand commits nothing and
    // reports 0.
    for (const Album* child : s.library.catalog.album_children(parent))
        if (child->order) batch.ops.push_back(ops::SetAlbumOrder{child->id, std::nullopt});
    const std::size_t changed = batch.ops.size();
    if (changed > 0)
        if (auto done = s.commit("Sort Albums by Name", std::move(batch)); !done)
            return std::unexpected(std::move(done.error()));
    return Json{{"changed", changed}};
}

}  // namespace zorva::engine::cmd::library
