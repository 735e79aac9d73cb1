#include <algorithm>

#include "zorva/engine/cmd/groups.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::trash {
namespace {

constexpr std::string_view PHOTO_MENU[] = {"Photo"};

}  // namespace

Enabled has_deleted(const Session& session) {
    const auto& photos = session.catalog.photos();
    if (std::any_of(photos.begin(), photos.end(), [](const auto& entry) { return entry.second->deleted; })) return {};
    return std::unexpected(std::string("Recently Deleted is empty"));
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
