#pragma once
// The automatic import: while a folder is set, a background task lists it at most every three
// seconds and the engine's "library.autoImportScan" decides which of its files to import.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::auto_import {

// The task's name; it makes no activity entry.
inline constexpr std::string_view NAME = "Auto Import";

using Listing = std::vector<std::pair<std::string, std::uint64_t>>;

// Per frame: starts the check when a folder is set, three seconds of input time have passed
// since the last one, and no import and no other check runs.
void tick(ZorvaApp& app);

// The check's follow-up: the folder's files and sizes, or why it could not be read. An import
// the engine asks for goes into the application's import slot unless one is there already.
void finish(ZorvaApp& app, std::expected<Listing, std::string> listing);

}  // namespace zorva::ui::auto_import
