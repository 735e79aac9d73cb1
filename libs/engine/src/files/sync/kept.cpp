// The one folder scan the session keeps: used at most once, and only while the folder's photos
// are exactly those it judged.

#include <algorithm>

#include "zorva/catalog/query/paths.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sync.h"

namespace zorva::engine {

void KeptScan::keep(sync::FolderChanges changes) {
    session_.library.folder_changes = std::make_shared<sync::FolderChanges>(std::move(changes));
}

std::optional<sync::FolderChanges> KeptScan::take(std::string_view folder) {
    const auto kept = std::exchange(session_.library.folder_changes, nullptr);
    if (!kept) return std::nullopt;
    const auto refuse = [&]() -> std::optional<sync::FolderChanges> {
        // Its probes still describe files on disk: the next scan or import may reuse them.
        for (auto& [path, cached] : kept->probes) session_.probe_cache.try_emplace(path, std::move(cached));
        return std::nullopt;
    };
    if (catalog::query::folder_key(kept->path) != catalog::query::folder_key(folder)) return refuse();
    catalog::query::Filter only_folder;
    only_folder.library_folder = std::string(folder);
    auto now = session_.library.catalog.query(only_folder, catalog::query::Sort{});
    std::sort(now.begin(), now.end());
    std::vector<PhotoId> then;
    for (const auto& photo : kept->photos) then.push_back(photo->id);
    std::sort(then.begin(), then.end());
    if (now != then) return refuse();
    for (const auto& photo : kept->photos) {
        const auto it = session_.library.catalog.photos().find(photo->id);
        if (it == session_.library.catalog.photos().end() || !sync::same_for_sync(photo, it->second)) return refuse();
    }
    return std::move(*kept);
}

}  // namespace zorva::engine
