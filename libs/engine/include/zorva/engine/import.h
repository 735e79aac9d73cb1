#pragma once
// What the import's rules give the rest of the engine: which files count as photos,
// and the clock that stamps changes.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zorva::engine::import {

// The photo extensions the program reads, lower-case, without dots, in the order file
// dialogs list them.
inline constexpr std::array<std::string_view, 36> PHOTO_EXTENSIONS = {
    "jpg", "jpeg", "png", "tif", "tiff", "webp", "dng", "cr2", "cr3", "nef", "nrw", "arw",
    "raf", "orf", "rw2", "rwl", "raw", "pef", "srw", "psd", "jxl", "gif", "bmp", "heic",
    "heif", "avif", "iiq", "crw", "mrw", "x3f", "kdc", "mos", "erf", "3fr", "fff", "mef"};

// True when the path's extension, lower-cased, is one of the 36 photo extensions the
// program reads; false without an extension.
bool is_supported(const std::filesystem::path& path);

// The current time as "YYYY-MM-DDTHH:MM:SS" (UTC); the epoch when the clock reads earlier.
std::string system_clock();

// A path named at launch that is not imported: the normalised path and why, a noun phrase
// ("a whole drive").
struct LaunchRefusal {
    std::string path;
    std::string reason;
    friend bool operator==(const LaunchRefusal&, const LaunchRefusal&) = default;
};

// Nothing for a blank text; else the source to import (absolute, "." and ".." resolved,
// the DCIM folder of a whole drive that has one) or the refusal.
using LaunchPath = std::variant<std::monostate, std::string, LaunchRefusal>;

// `is_whole_drive` tells a root or mount point; the default reads the system's mounts.
LaunchPath launch_path(std::string_view text, const std::optional<std::filesystem::path>& working,
                       const std::optional<std::filesystem::path>& home);
LaunchPath launch_path(std::string_view text, const std::optional<std::filesystem::path>& working,
                       const std::optional<std::filesystem::path>& home,
                       bool (*is_whole_drive)(const std::filesystem::path&));

}  // namespace zorva::engine::import
