#pragma once
// A library is a folder. Finding the default one, turning a path the user names into a
// library folder, telling whether a folder already is a library, and the program name
// written into the lock's owner record.

#include <filesystem>
#include <optional>
#include <string>

#include "zorva/engine/error.h"

namespace zorva::engine::library {

inline constexpr std::string_view DEFAULT_NAME = "Kelvara Zorva Library";
// Where an older installation kept its library; moved to DEFAULT_NAME when found.
inline constexpr std::string_view LEGACY_NAME = "Varnok Photo Editor Library";
inline constexpr std::string_view PRODUCT_NAME = "Kelvara Zorva";

// ZORVA_LIBRARY when set and not empty, else "Kelvara Zorva Library" in "$HOME/Pictures"
// (adopting the legacy folder), else none.
std::optional<std::filesystem::path> default_dir();

// The new folder when it exists; else the legacy folder renamed to it; the legacy folder
// when that rename fails; the new folder when neither exists.
std::filesystem::path adopt_legacy_dir(const std::filesystem::path& new_dir, const std::filesystem::path& legacy);

// A folder (or nothing yet) as given; the folder of a "catalog.log", "catalog.snap" or
// "catalog.lock" file; any other file is refused.
std::expected<std::filesystem::path, EngineError> resolve_dir(const std::filesystem::path& path);

// The folder holds "catalog.snap" or "catalog.log" as a file.
bool is_library(const std::filesystem::path& folder);

// Same canonical path when both resolve; otherwise equal components.
bool same_dir(const std::filesystem::path& a, const std::filesystem::path& b);

// The running program's name for the lock record.
std::string program_name();
// The same for an executable at `exe` (none: its path could not be read).
std::string program_name_of(const std::optional<std::filesystem::path>& exe);

}  // namespace zorva::engine::library
