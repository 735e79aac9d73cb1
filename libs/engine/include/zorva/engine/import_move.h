#pragma once
// Placing photo files and their sidecars safely: the pieces shared with renames and moves.

#include <filesystem>
#include <optional>
#include <string>

#include "zorva/base/siphash.h"
#include "zorva/engine/file_calls.h"
#include "zorva/fsx/io_error.h"

namespace zorva::engine::import_move {

// The file name of the first photo in the sidecar's folder whose stem, folded, is the
// sidecar's folded stem; none when there is none or the folder can't be listed.
std::optional<std::string> sibling_photo(const std::filesystem::path& sidecar);
std::optional<std::string> sibling_photo(const std::filesystem::path& sidecar, const FileCalls& calls);

// The content hash of a file's bytes (the one recorded while probing).
fsx::IoResult<base::Hash128> hash_file(const std::filesystem::path& path);
fsx::IoResult<base::Hash128> hash_file(const std::filesystem::path& path, const FileCalls& calls);

}  // namespace zorva::engine::import_move
