#pragma once
// Renaming without ever replacing what is already at the target.

#include <filesystem>

#include "zorva/fsx/io_error.h"

namespace zorva::fsx {

// The text of the "unsupported" error below.
inline constexpr std::string_view NO_EXCLUSIVE_RENAME = "this system can't rename without replacing an existing file";

// The path as the NUL-terminated string system calls take (pointing into `path`); a path
// holding a NUL byte would name another file there and is InvalidInput
// "{path}: the path contains a NUL byte".
IoResult<const char*> c_path(const std::filesystem::path& path);

// Renames `source` to `target` in one system call that fails when `target` exists
// (AlreadyExists). A system or volume that can't do that answers Unsupported with
// NO_EXCLUSIVE_RENAME; a path holding a zero byte is InvalidInput.
IoResult<void> rename_no_replace(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace zorva::fsx
