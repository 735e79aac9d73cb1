/*
 * Creates, removes or moves a folder on disk, and lists the supported photo files directly inside
 * one, leaving out dot files.
 */
#include "zorva/engine/cmd/browse.h"

#include <system_error>

#include "zorva/engine/import.h"

namespace zorva::engine::cmd::browse {

namespace fs = std::filesystem;

// An empty from means create and an empty to means remove; with both set the folder is moved
// without replacing anything. nullopt means success, otherwise the text says what failed.
std::optional<std::string> folder_on_disk(rename::MoveFs& disk, const std::string& from, const std::string& to) {
    std::error_code ec;
    if (from.empty()) {
        if (disk.exists(to)) return to + " already exists";
        if (!fs::create_directories(to, ec) && ec) return "can't create " + to + ": " + ec.message();
        return std::nullopt;
    }
    if (to.empty()) {
        // The link itself is looked at, so a link to a folder is refused. The remove below fails
        // on a folder that still has entries.
        if (!fs::is_directory(fs::symlink_status(from, ec))) return from + " is not a folder";
        if (!fs::remove(from, ec) && ec) return "can't remove " + from + ": " + ec.message();
        return std::nullopt;
    }
    if (auto moved = disk.rename_no_replace(from, to); !moved)
        return "can't move " + from + " to " + to + ": " + moved.error().message();
    return std::nullopt;
}

std::vector<fs::path> photo_files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // A listing that fails midway returns what was found so far.
        if (ec) break;
        const auto& path = it->path();
        if (path.filename().native().starts_with('.')) continue;
        std::error_code kind;
        if (!fs::is_regular_file(path, kind) || !import::is_supported(path)) continue;
        out.push_back(path);
    }
    return out;
}

}  // namespace zorva::engine::cmd::browse
