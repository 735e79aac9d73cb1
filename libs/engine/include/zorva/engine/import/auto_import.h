#pragma once
// The automatic import's look at its folder: the regular files in it (not in its subfolders),
// for "library.autoImportScan" to decide which are new; and what an import tells the scan of
// the files it could not bring in.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/engine/library/prefs_records.h"

namespace zorva::engine {
struct AutoImportScan;
}

namespace zorva::engine::library {

// One regular file of the watched folder.
struct WatchedFile {
    std::string path;  // bytes that are not UTF-8 replaced
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // the modification time, nanoseconds since 1970
    bool operator==(const WatchedFile&) const = default;
};

// Each regular file, in the order the folder yields them; why the folder cannot be read
// otherwise ("{folder}: {system's text}", of the system error's kind). Names beginning with "." are left out, and so is
// every entry that is not a regular file itself: links are not followed, so a link loop
// costs nothing.
std::expected<std::vector<WatchedFile>, base::ErrorCause> list_auto_import_folder(const std::filesystem::path& folder);

// The watched folder the import defaults name ("autoFolder"); none when watching is off.
std::optional<std::filesystem::path> watched_folder(const import::ImportDefaults& defaults);

// How often a file that stays the same is tried again after its import failed.
inline constexpr std::uint8_t AUTO_IMPORT_TRIES = 3;

// An import's failures ([[path, message]]): the scan hands those of its files out again,
// until they failed AUTO_IMPORT_TRIES times as they are.
void auto_import_failed(AutoImportScan& scan, const nlohmann::json& failed);

}  // namespace zorva::engine::library
