#pragma once
// Disk folders outside the library: changing them for undo, and listing their photo files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zorva/engine/rename/move_fs.h"

namespace zorva::engine::cmd::browse {

// Both set: renames or moves the folder; `to` empty: removes the empty folder `from`;
// `from` empty: creates `to`, refused when it exists.
std::optional<std::string> folder_on_disk(rename::MoveFs& disk, const std::string& from, const std::string& to);

// The photo files directly in a folder, in listing order: regular files (links followed) of
// a supported type whose names do not begin with a dot. Unreadable entries are skipped.
std::vector<std::filesystem::path> photo_files_in(const std::filesystem::path& folder);

}  // namespace zorva::engine::cmd::browse
