#pragma once
// Where no output file may go, whatever the user names: the library's own folder (below its
// "Originals" folder excepted) with the files in it, the settings folder, and as root the
// system's own folders. A path is judged
// where the system would put the file: after "..", symbolic links (a dangling one at the end
// included) and folders still to be made. The files directly in those folders are also known
// by identity, so that another name of one (a hard link) is refused too.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::engine::originals {

// The absolute path the system would write to for `path`: the links of its existing part
// followed (the last component's too, even when it points at nothing yet), "." and ".."
// resolved. A path that cannot be resolved further is kept lexically normalised.
std::filesystem::path resolve_target(std::string_view path);

// Whether `inner` is `outer` or lies below it, component by component.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The path as a message shows it: control characters as "\n", "\t" or "\xNN".
std::string shown(std::string_view path);

// Whether this process runs as root, which may write into the system's own folders: they are
// then kept out of (`system_folder_holding`).
bool running_as_root();
// Of the system's own folders, "/" itself and the trees of /etc, /usr, /proc, /sys, /dev
// (its scratch space /dev/shm aside), /boot, /var/lib and /run, the one that holds the
// resolved `place` (a folder; with `folder` false a file, judged by the folder it lies in);
// none when it is elsewhere.
std::optional<std::filesystem::path> system_folder_holding(const std::filesystem::path& place, bool folder);
// The refusal of `shown_path` for lying in that system folder.
std::string system_folder_refusal(std::string_view shown_path, const std::filesystem::path& system);

class ProtectedFolders {
public:
    ProtectedFolders() = default;
    // Either folder may be none (no library on disk, no settings folder); `system_folders`:
    // the system's own folders are refused too (as root).
    ProtectedFolders(std::optional<std::filesystem::path> library, std::optional<std::filesystem::path> settings,
                     bool system_folders = running_as_root());
    ProtectedFolders(const ProtectedFolders&) = delete;
    ProtectedFolders& operator=(const ProtectedFolders&) = delete;

    // The refusal when a file at `target` (resolved to `resolved`) would land in one of the
    // folders or replace one of their files; none otherwise.
    std::optional<std::string> check(std::string_view target, const std::filesystem::path& resolved) const;
    // The same for a folder that outputs go into.
    std::optional<std::string> check_folder(std::string_view folder, const std::filesystem::path& resolved) const;
    // The same for the folder of smart previews: the library's "Smart Previews" is theirs,
    // the rest of the library folder (its originals too) and the settings folder are not.
    std::optional<std::string> check_previews_folder(std::string_view folder,
                                                     const std::filesystem::path& resolved) const;

private:
    struct OwnFile {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::string path;
    };
    // The regular files directly in the folders, listed on the first check that needs them.
    const std::vector<OwnFile>& own_files() const;

    std::optional<std::filesystem::path> library_;  // resolved
    std::optional<std::filesystem::path> settings_;  // resolved
    bool system_ = false;
    mutable std::mutex own_lock_;
    mutable std::optional<std::vector<OwnFile>> own_;
};

}  // namespace zorva::engine::originals
