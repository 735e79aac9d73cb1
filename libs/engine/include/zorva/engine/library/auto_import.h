#pragma once
// The automatic import's look at its folder: the regular files in it (not in its subfolders),
// for "library.autoImportScan" to decide which are new.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorva/engine/prefs_records.h"

namespace zorva::engine::library {

// Each regular file's path (bytes that are not UTF-8 replaced) and size, in the order the
// folder yields them; why the folder cannot be read otherwise ("{folder}: {system's text}").
// Names beginning with "." are left out, and so is every entry that is not a regular file
// itself: links are not followed, so a link loop costs nothing.
std::expected<std::vector<std::pair<std::string, std::uint64_t>>, std::string> list_auto_import_folder(
    const std::filesystem::path& folder);

// The watched folder the import defaults name ("autoFolder"); none when watching is off.
std::optional<std::filesystem::path> watched_folder(const import::ImportDefaults& defaults);

}  // namespace zorva::engine::library
