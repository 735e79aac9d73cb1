#pragma once
// Renaming without ever replacing what is already at the target.

#include <filesystem>

#include "zorva/fsx/io_error.h"

namespace zorva::fsx {

// The text of the "unsupported" error below.
inline constexpr std::string_view NO_EXCLUSIVE_RENAME = "this system can't rename without replacing an existing file";

// Renames `source` to `target` in one system call that fails when `target` exists
// (AlreadyExists). A system or volume that can't do that answers Unsupported with
// NO_EXCLUSIVE_RENAME; a path holding a zero byte is InvalidInput.
IoResult<void> rename_no_replace(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace zorva::fsx
