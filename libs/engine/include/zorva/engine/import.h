#pragma once
// What the import's rules give the rest of the engine: which files count as photos,
// and the clock that stamps changes.

#include <filesystem>
#include <string>

namespace zorva::engine::import {

// True when the path's extension, lower-cased, is one of the 36 photo extensions the
// program reads; false without an extension.
bool is_supported(const std::filesystem::path& path);

// The current time as "YYYY-MM-DDTHH:MM:SS" (UTC); the epoch when the clock reads earlier.
std::string system_clock();

}  // namespace zorva::engine::import
