/*
 * Works out what emptying Recently Deleted would remove and declares the command that does it. One
 * pass over the catalog splits deleted photos from kept ones; a second step then lists a deleted
 * photo's file as gone unless a kept photo uses the same path key. The full plan and the short
 * summary both come from that one function, so their counts follow the same rule. Nothing here
 * touches the disk: sizes and hashes are the catalog's.
 */
#include <algorithm>
#include <string>
#include <unordered_set>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/files/trash.h"
#include "zorva/engine/files/missing.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::trash {
namespace {

constexpr std::string_view PHOTO_MENU[] = {"Photo"};

// Paths compared as the catalog compares them.
std::string path_key(std::string_view path) { return engine::missing::path_key(path); }

}  // namespace

Enabled has_deleted(const Session& session) {
    const auto& photos = session.library.catalog.photos();
    if (std::any_of(photos.begin(), photos.end(), [](const auto& entry) { return entry.second->deleted; })) return {};
    return not_now("Recently Deleted is empty");
}

// Gives files that differ only in extension one key: "/a/IMG_1.CR2" and "/a/IMG_1.JPG" both become
// the key of "/a/IMG_1.xmp", the sidecar name they would share.
std::string stem_key(std::string_view path) {
    std::filesystem::path stem(path);
    stem.replace_extension("xmp");
    return path_key(base::to_valid_utf8(stem.native()));
}

namespace {

// Without `kept_files`, only what the summary needs: the ids and the files that would go.
Plan plan_of(const Session& session, bool kept_files) {
    Plan out;
    std::unordered_set<std::string> kept_keys;
    std::vector<const catalog::model::Photo*> deleted;
    for (const auto& [id, photo] : session.library.catalog.photos()) {
        if (photo->deleted) {
            out.ids.push_back(id);
            deleted.push_back(photo.get());
        } else if (const auto* file = photo->source.as_file()) {
            // Noted before the `continue`, since the summary also needs it to leave files in use
            // out of `gone`.
            kept_keys.insert(path_key(file->path));
            if (!kept_files) continue;
            out.kept.emplace_back(file->path, photo->file_size);
            out.stems.insert(stem_key(file->path));
        }
    }
    // Deleted photos wait until the first loop ends, because a kept photo met later may use the
    // same file. Two deleted photos of one file give two ids but one entry here, with the first
    // one's hash and size.
    std::unordered_set<std::string> gone_keys;
    for (const auto* photo : deleted) {
        const auto* file = photo->source.as_file();
        if (!file) continue;
        auto key = path_key(file->path);
        if (kept_keys.contains(key) || !gone_keys.insert(std::move(key)).second) continue;
        out.gone.push_back({file->path, engine::missing::stored_hash(*photo), photo->file_size});
    }
    return out;
}

}  // namespace

Plan plan(const Session& session) { return plan_of(session, true); }

Summary summary(const Session& session) {
    const auto planned = plan_of(session, false);
    Summary out{planned.ids.size(), 0};
    for (const auto& g : planned.gone) out.bytes += g.size;
    return out;
}

Outcome run_empty(Session& s, const nlohmann::json& params) {
    const auto* files = param(params, "deleteFiles");
    // A missing or non-boolean `deleteFiles` counts as false, so the files on disk stay.
    return empty(s, files && files->is_boolean() && files->get<bool>());
}

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "library.emptyRecentlyDeleted", "Empty Recently Deleted", PHOTO_MENU,
         "{deleteFiles?: bool} \u2014 removes every photo in Recently Deleted from the library; deleteFiles also "
         "deletes their original files and XMP sidecars from disk, permanently (only files whose size and "
         "content still match the photo; others stay and are listed under `kept`). Not undoable once files were "
         "deleted",
         has_deleted, run_empty, true, false, "deleteFiles"},
    };
}

}  // namespace zorva::engine::cmd::trash
