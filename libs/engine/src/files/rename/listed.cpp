#include "zorva/engine/files/rename/listed.h"

#include <variant>
#include <vector>

namespace zorva::engine::rename {

sync::Answer ListedPaths::answer(const std::filesystem::path& path) {
    // Its folder is the text before the last separator: most questions are about the folder
    // asked about last, so no path object is made for them.
    const std::string_view text = path.native();
    const auto slash = text.rfind('/');
    const auto folder = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash == 0 ? 1 : slash);
    if (!folder.empty() && folder != last_folder_) {
        last_folder_ = folder;
        if (tried_.insert(last_folder_).second) {
            const std::filesystem::path dir(last_folder_);
            if (const auto names = disk_.list(dir)) {
                // The kind of a listed name is left to the disk: only whether it is there is
                // taken from the listing.
                std::vector<walk::Listed> entries;
                entries.reserve(names->size());
                for (const auto& name : *names) entries.push_back({name, walk::EntryKind::Other});
                listing_.note(dir, entries, true);
            }
        }
    }
    return listing_.kind(text);
}

bool ListedPaths::exists(const std::filesystem::path& path) {
    const auto found = answer(path);
    if (std::holds_alternative<sync::Absent>(found)) return false;
    if (std::holds_alternative<walk::EntryKind>(found)) return true;
    return disk_.exists(path);
}

bool ListedPaths::absent(const std::filesystem::path& path) {
    return std::holds_alternative<sync::Absent>(answer(path));
}

}  // namespace zorva::engine::rename
