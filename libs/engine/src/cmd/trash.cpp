/*
 * Reports on the photos marked deleted and supplies the spec of the command that empties them out.
 * has_deleted enables that command, while summary counts the photos and the bytes of their files.
 */
#include <algorithm>
#include <string>
#include <unordered_set>

#include "zorva/catalog/query/paths.h"
#include "zorva/catalog/query/text.h"
#include "zorva/engine/cmd/groups.h"
#include "zorva/engine/cmd/trash_files.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::trash {
namespace {

constexpr std::string_view PHOTO_MENU[] = {"Photo"};

// Paths compared as the catalog compares them.
std::string path_key(std::string_view path) { return file_key(path); }

}  // namespace

Enabled has_deleted(const Session& session) {
    const auto& photos = session.library.catalog.photos();
    if (std::any_of(photos.begin(), photos.end(), [](const auto& entry) { return entry.second->deleted; })) return {};
    return std::unexpected(std::string("Recently Deleted is empty"));
}

// Takes two passes, because a file still used by a kept photo must not count. If two deleted
// photos share a 10 MB file, and a third uses a 5 MB file that a kept photo also uses, the result
// is 3 photos and 10 MB.
Summary summary(const Session& session) {
    const auto& photos = session.library.catalog.photos();
    std::unordered_set<std::string> kept;
    for (const auto& [id, photo] : photos)
        if (const auto* file = photo->source.as_file(); file && !photo->deleted) kept.insert(path_key(file->path));
    Summary out;
    std::unordered_set<std::string> counted;
    for (const auto& [id, photo] : photos) {
        if (!photo->deleted) continue;
        ++out.photos;
        const auto* file = photo->source.as_file();
        // A photo without a file source counts as a photo but adds no bytes.
        if (!file) continue;
        std::string key = path_key(file->path);
        // insert() reports false for a path already counted. The key is moved only after
        // contains() has read it, which the order of `&&` guarantees.
        if (!kept.contains(key) && counted.insert(std::move(key)).second) out.bytes += photo->file_size;
    }
    return out;
}

// The empty handler comes with the files feature.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "library.emptyRecentlyDeleted", "Empty Recently Deleted", PHOTO_MENU,
         "{deleteFiles?: bool} \u2014 removes every photo in Recently Deleted from the library; deleteFiles also "
         "deletes their original files and XMP sidecars from disk, permanently (only files whose size and "
         "content still match the photo; others stay and are listed under `kept`). Not undoable once files were "
         "deleted",
         has_deleted, nullptr, true, false},
    };
}

}  // namespace zorva::engine::cmd::trash
