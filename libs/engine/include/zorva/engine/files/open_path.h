#pragma once
// The check a photo's file passes before it is handed to another application: only an
// existing regular file of a type the program reads, and a link only when it points at
// such a file.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "zorva/base/error.h"

namespace zorva::engine::open_path {

// The path's extension is one of the photo types the program reads (case ignored).
bool is_media(const std::filesystem::path& path);

// The absolute path (links not resolved), or the reason the file isn't handed over: not found
// when the file is gone, unsupported for a type the program doesn't read, invalid for a folder.
// `display_name` names the file in messages; empty means its file name.
std::expected<std::string, base::ErrorCause> openable(std::string_view path, std::string_view display_name);

}  // namespace zorva::engine::open_path
