#pragma once
// What the settings window offers the rest of the UI about libraries and the display: the
// library commands behind its General tab and the menus, and the library's display name.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/app/command_error.h"
#include "zorva/ui/panels/settings/settings_scope.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::settings {

inline constexpr std::size_t RECENT_LIBRARIES = 8;
inline constexpr std::string_view DEFAULT_LIBRARY_NAME = "Kelvara Zorva Library";

// A library's display name: the last component of its folder path (invalid UTF-8 replaced),
// or the whole text for a path without one ("/").
std::string library_name(std::string_view folder);
// Puts `folder` first in the recent libraries, once, keeping at most eight.
void remember_library(std::vector<std::string>& recent, std::string_view folder);
// The first of "Kelvara Zorva Library", "Kelvara Zorva Library 2" … " 999" inside `parent`
// where nothing is; the first when all are taken (the new library's checks refuse it).
std::filesystem::path free_name(const std::filesystem::path& parent);

// Why the library cannot be switched now (an import runs), or nothing.
std::optional<std::string> can_switch_library(const TaskScope& scope);
// Closes the open library and opens the one at `folder`: {"path", "name", "photos"}, or why
// not; a failed opening reopens the library that was open.
std::expected<nlohmann::json, CommandError> switch_library(const LibraryScope& scope, std::string_view folder);

// "app.openLibrary": switches to the library folder "path", asking for a folder first when
// none is given; null while asking, the Lightroom question's answer for a Lightroom folder.
std::expected<nlohmann::json, CommandError> open_library(const LibraryScope& scope, const nlohmann::json& params);
// "app.newLibrary": a new library named "name" in the folder "path", each asked for when
// missing (a prompt, a picker).
std::expected<nlohmann::json, CommandError> new_library(const LibraryScope& scope, const nlohmann::json& params);
// "app.recentLibraries": [{"path", "name", "exists", "open"}], emptied first after {"clear": true}.
std::expected<nlohmann::json, std::string> recent_libraries(const ViewScope& scope, const nlohmann::json& params);
// "app.displayProfile": the display profile in use ("describe"'s record, "screen": true for the
// screen's own), after using the file at "path" when given (null or blank: the screen's own).
std::expected<nlohmann::json, std::string> display_profile(ZorvaApp& app, const nlohmann::json& params);

}  // namespace zorva::ui::panels::settings
