#pragma once
// Camera cards and other volumes as import sources: where a volume keeps its photos.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zorva::engine::devices {

// The DCIM folder of a volume or folder: "DCIM", else "dcim", else the first entry
// spelled so in any letter case that is a folder.
std::optional<std::filesystem::path> dcim_in(const std::filesystem::path& folder);

// Whether the absolute, normalised `path` is the root of the file system or a mount point
// listed in `mountinfo` (the text of /proc/self/mountinfo).
bool is_mount_point(const std::filesystem::path& path, std::string_view mountinfo);

// The same against this process's mounts.
bool is_whole_drive(const std::filesystem::path& path);

}  // namespace zorva::engine::devices
