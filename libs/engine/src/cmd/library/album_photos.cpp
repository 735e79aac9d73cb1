// Putting photos into albums and taking them out; the target album and the Quick
// Collection; album covers.

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using catalog::model::Album;
namespace ops = catalog::ops;

constexpr std::string_view ALBUM_ADD = "album.addPhotos";
constexpr std::string_view ALBUM_TOGGLE = "album.toggleTarget";
constexpr std::string_view ALBUM_SET_TARGET = "album.setTarget";
constexpr std::string_view ALBUM_REMOVE = "album.removePhotos";
constexpr std::string_view ALBUM_SET_COVER = "album.setCover";
constexpr std::string_view HOLDS_NO_PHOTOS = "smart albums and folders can't hold photos";

// "ids" when it is an array (its whole numbers from 0, in order), else the selection.
std::vector<PhotoId> listed_photos(const Session& s, const Json& params) {
    const Json* ids = param(params, "ids");
    // An empty array still counts as a list, so {ids: []} names no photos and does not fall back
    // to the selection.
    if (!ids || !ids->is_array()) return s.selected();
    std::vector<PhotoId> out;
    for (const Json& element : *ids)
        if (const auto id = whole_number(element)) out.push_back(PhotoId{*id});
    return out;
}

// The test for an album that keeps its own list of photos, shared by adding, toggling and choosing
// the target.
bool plain_album(const Album& album) { return !album.smart && !album.folder; }

// The album's photos followed by those of `extra` it does not hold yet, each once.
std::vector<PhotoId> with_added_photos(const std::vector<PhotoId>& photos, std::span<const PhotoId> extra) {
    std::vector<PhotoId> out = photos;
    std::unordered_set<PhotoId> held(photos.begin(), photos.end());
    for (const PhotoId id : extra)
        if (held.insert(id).second) out.push_back(id);
    return out;
}

// Both ops travel in one batch, so the list and the cover that goes with it are handed to a single
// commit.
catalog::Op photos_and_cover(AlbumId id, std::vector<PhotoId> photos, std::optional<PhotoId> cover) {
    return ops::Batch{{ops::SetAlbumPhotos{id, std::move(photos)}, ops::SetAlbumCover{id, cover}}};
}

}  // namespace

Outcome album_add_photos(Session& s, const Json& params) {
    const auto id = album_id_param(params, "id");
    if (!id) return std::unexpected(bad(ALBUM_ADD, "missing album `id`"));
    const Album* album = s.library.catalog.album(*id);
    if (!album) return std::unexpected(bad(ALBUM_ADD, "no such album"));
    if (!plain_album(*album)) return std::unexpected(bad(ALBUM_ADD, std::string(HOLDS_NO_PHOTOS)));
    // Local photos are left out and counted as skipped. The call fails only when ids were given
    // and none of them can be added; an empty list passes.
    auto targets = album_targets_or_err(s, ALBUM_ADD, listed_photos(s, params));
    if (!targets) return std::unexpected(std::move(targets.error()));
    auto photos = with_added_photos(album->photos, targets->kept);
    // The difference is the number of new photos, because with_added_photos keeps the whole old
    // list and only appends. Four listed photos of which one is held give 3.
    const std::size_t added = photos.size() - album->photos.size();
    std::optional<PhotoId> cover = album->cover;
    // A cover already set stays; otherwise the first photo becomes it. This has to be read before
    // `photos` is moved into the commit.
    if (!cover && !photos.empty()) cover = photos.front();
    if (auto done = s.commit("Add to Album", photos_and_cover(*id, std::move(photos), cover)); !done)
        return std::unexpected(std::move(done.error()));
    return Json{{"added", added}, {"skipped", targets->skipped}};
}

// Adds the photos to the target album, or takes them out when it holds them all. The album is
// found, or made, first; then the new list and a fitting cover are committed together.
Outcome album_toggle_target(Session& s, const Json& params) {
    auto targets = album_targets_or_err(s, ALBUM_TOGGLE, listed_photos(s, params));
    if (!targets) return std::unexpected(std::move(targets.error()));
    auto& catalog = s.library.catalog;
    std::optional<AlbumId> chosen;
    // The stored target is checked again on each use, since its album may be gone or may not hold
    // photos. If it fails, the Quick Collection takes its place, and one is created when there is
    // none.
    if (const auto target = s.library.target_album)
        if (const Album* album = catalog.album(*target); album && plain_album(*album)) chosen = target;
    if (!chosen) chosen = catalog.quick_collection();
    if (!chosen) {
        Album quick;
        quick.id = catalog.alloc_album_id();
        quick.name = "Quick Collection";
        quick.quick = true;
        chosen = quick.id;
        // This is a commit of its own ahead of the one that adds the photos, so a failure there
        // comes after the new album was already committed.
        if (auto done = s.commit("New Quick Collection", ops::AddAlbum{std::move(quick)}); !done)
            return std::unexpected(std::move(done.error()));
    }
    const Album* album = catalog.album(*chosen);
    if (!album) return std::unexpected(bad(ALBUM_TOGGLE, "no target album"));
    const std::unordered_set<PhotoId> held(album->photos.begin(), album->photos.end());
    const auto& kept = targets->kept;
    // all_of is true for an empty list, so without the first test an empty selection would count
    // as a removal. With [1, 2, 3] in the album, [2, 3] is taken out and leaves [1], while [3, 4]
    // is added and gives [1, 2, 3, 4].
    const bool remove = !kept.empty() && std::all_of(kept.begin(), kept.end(), [&](PhotoId p) { return held.contains(p); });
    std::vector<PhotoId> photos;
    if (remove) {
        const std::unordered_set<PhotoId> gone(kept.begin(), kept.end());
        std::copy_if(album->photos.begin(), album->photos.end(), std::back_inserter(photos),
                     [&](PhotoId p) { return !gone.contains(p); });
    } else {
        photos = with_added_photos(album->photos, kept);
    }
    // The old cover stays while its photo is still in the new list; otherwise the first photo
    // follows, and an emptied album has none.
    std::optional<PhotoId> cover;
    if (album->cover && std::find(photos.begin(), photos.end(), *album->cover) != photos.end())
        cover = album->cover;
    else if (!photos.empty())
        cover = photos.front();
    // Copied before the commit, because `album` points at a record of the catalog that the commit
    // changes.
    const std::string name = album->name;
    const AlbumId id = *chosen;
    if (auto done = s.commit(remove ? "Remove from Target Album" : "Add to Target Album",
                             photos_and_cover(id, std::move(photos), cover));
        !done)
        return std::unexpected(std::move(done.error()));
    // "added" is a bool that tells the direction, not a number as in album_add_photos. "count" is
    // read after the commit and so covers the change.
    return Json{{"added", !remove},
                {"album", id.value},
                {"count", catalog.album_count(id)},
                {"name", name},
                {"skipped", targets->skipped}};
}

Outcome album_set_target(Session& s, const Json& params) {
    const auto id = album_id_param(params, "id");
    // A missing `id`, or one that is no whole number, clears the target and is no error. The
    // target is set directly on the library here, with no commit.
    if (!id) {
        s.library.target_album.reset();
        return Json{{"target", nullptr}};
    }
    const Album* album = s.library.catalog.album(*id);
    if (!album) return std::unexpected(bad(ALBUM_SET_TARGET, "no such album"));
    if (!plain_album(*album)) return std::unexpected(bad(ALBUM_SET_TARGET, std::string(HOLDS_NO_PHOTOS)));
    s.library.target_album = *id;
    return Json{{"target", id->value}};
}

Outcome album_clear_quick(Session& s, const Json&) {
    // Without a Quick Collection there is nothing to empty, and the command still succeeds.
    if (const auto quick = s.library.catalog.quick_collection())
        if (auto done = s.commit("Clear Quick Collection", photos_and_cover(*quick, {}, std::nullopt)); !done)
            return std::unexpected(std::move(done.error()));
    return Json(nullptr);
}

Outcome album_remove_photos(Session& s, const Json& params) {
    std::optional<AlbumId> id;
    // A given `id` that can't be read is refused and does not fall back to the shown album, which
    // would take photos out of an album the caller did not mean.
    if (params.is_object() && params.contains("id")) {
        id = album_id_param(params, "id");
        if (!id) return std::unexpected(bad(ALBUM_REMOVE, "missing album `id`"));
    } else {
        id = s.library.view.source.album_id();
        if (!id) return std::unexpected(bad(ALBUM_REMOVE, "no album: pass `id` or show an album"));
    }
    const Album* album = s.library.catalog.album(*id);
    if (!album) return std::unexpected(bad(ALBUM_REMOVE, "no such album"));
    if (album->smart) return std::unexpected(bad(ALBUM_REMOVE, "smart albums update automatically: change their rules"));
    if (album->folder) return std::unexpected(bad(ALBUM_REMOVE, "album folders don't hold photos"));
    // The ids are not checked against the catalog: one the album does not hold simply matches
    // nothing. With [1, 2, 3] in the album, [2, 9] leaves [1, 3] and reports 1 removed.
    const auto listed = listed_photos(s, params);
    const std::unordered_set<PhotoId> gone(listed.begin(), listed.end());
    std::vector<PhotoId> photos;
    std::copy_if(album->photos.begin(), album->photos.end(), std::back_inserter(photos),
                 [&](PhotoId p) { return !gone.contains(p); });
    const std::size_t removed = album->photos.size() - photos.size();
    const std::string name = album->name;
    // When no photo matched, nothing is committed and the answer is still a success with 0.
    if (removed > 0)
        if (auto done = s.commit("Remove from Album", ops::SetAlbumPhotos{*id, std::move(photos)}); !done)
            return std::unexpected(std::move(done.error()));
    return Json{{"album", name}, {"removed", removed}};
}

Outcome album_set_cover(Session& s, const Json& params) {
    const auto id = album_id_param(params, "id");
    if (!id) return std::unexpected(bad(ALBUM_SET_COVER, "missing album `id`"));
    std::optional<PhotoId> cover;
    // A `photo` that is absent or no whole number gives way to the active photo. With none active,
    // the op carries an empty cover.
    if (const Json* photo = param(params, "photo"); photo && whole_number(*photo))
        cover = PhotoId{*whole_number(*photo)};
    else
        cover = s.active();
    if (auto done = s.commit("Set Album Cover", ops::SetAlbumCover{*id, cover}); !done)
        return std::unexpected(std::move(done.error()));
    return Json(nullptr);
}

}  // namespace zorva::engine::cmd::library
