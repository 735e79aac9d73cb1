#pragma once
// The automatic import's look at its folder: the regular files in it (not in its subfolders),
// for "library.autoImportScan" to decide which are new.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zorva::engine::library {

// Each regular file's path (bytes that are not UTF-8 replaced) and size, in name order; why
// the folder cannot be read otherwise. Links to regular files count; other kinds do not.
std::expected<std::vector<std::pair<std::string, std::uint64_t>>, std::string> list_auto_import_folder(
    const std::filesystem::path& folder);

}  // namespace zorva::engine::library
