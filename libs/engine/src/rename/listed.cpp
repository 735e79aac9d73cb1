#include "zorva/engine/rename/listed.h"

#include <variant>
#include <vector>

namespace zorva::engine::rename {

bool ListedPaths::exists(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty() && tried_.insert(folder.native()).second) {
        if (const auto names = disk_.list(folder)) {
            // The kind of a listed name is left to the disk: only absence is taken from the listing.
            std::vector<walk::Listed> entries;
            entries.reserve(names->size());
            for (const auto& name : *names) entries.push_back({name, walk::EntryKind::Other});
            listing_.note(folder, entries, true);
        }
    }
    if (std::holds_alternative<sync::Absent>(listing_.kind(path))) return false;
    return disk_.exists(path);
}

}  // namespace zorva::engine::rename
