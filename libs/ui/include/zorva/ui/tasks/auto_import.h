#pragma once
// The automatic import: while a folder is set, a background task lists it at most every three
// seconds, the engine's "library.autoImportScan" decides which of its files to import, and
// the import task the dialog uses brings them in on its worker.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/engine/import/auto_import.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::auto_import {

// The task's name; it makes no activity entry.
inline constexpr std::string_view NAME = "Auto Import";

using Listing = std::vector<engine::library::WatchedFile>;

// Per frame: starts the check when a folder is set, three seconds of input time have passed
// since the last one, and no import and no other check runs.
void tick(const TaskScope& scope);

// The check's follow-up: the folder's files, or why it could not be read. While an import
// runs the listing is dropped, so that the scan hands out nothing it cannot start; otherwise
// the files the engine takes become the application's import task.
void finish(const TaskScope& scope, std::expected<Listing, base::ErrorCause> listing);

}  // namespace zorva::ui::auto_import
