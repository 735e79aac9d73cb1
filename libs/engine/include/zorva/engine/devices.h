#pragma once
// Camera cards and other volumes as import sources: where a volume keeps its photos.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::engine::devices {

// The DCIM folder of a volume or folder: "DCIM", else "dcim", else the first entry
// spelled so in any letter case that is a folder.
std::optional<std::filesystem::path> dcim_in(const std::filesystem::path& folder);

// Whether the absolute, normalised `path` is the root of the file system or a mount point
// listed in `mountinfo` (the text of /proc/self/mountinfo).
bool is_mount_point(const std::filesystem::path& path, std::string_view mountinfo);

// The same against this process's mounts.
bool is_whole_drive(const std::filesystem::path& path);

// A mounted camera or card: its volume's name, its DCIM folder and the volume's folder.
struct Device {
    std::string name, path, root;
    friend bool operator==(const Device&, const Device&) = default;
};

// The folders whose entries are volumes: ZORVA_DEVICE_ROOTS split at colons when it is set
// (also to nothing), else "/Volumes".
std::vector<std::filesystem::path> mount_parents();

// The volumes among the entries of `roots` (sorted, links left out) and `extra` that hold a
// DCIM folder, each root listed once at its first place.
std::vector<Device> devices_from(const std::vector<std::filesystem::path>& roots,
                                 const std::vector<std::filesystem::path>& extra);

// The list the last look at the mounted volumes stored; empty before the first. Nothing
// looks in the background yet.
std::vector<Device> devices();
// Looks at the mounted volumes now, on the calling thread, and stores what it found.
std::vector<Device> devices_now();

}  // namespace zorva::engine::devices
