#pragma once
// What the settings window offers the rest of the UI about libraries and the display.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/command_error.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::settings {

inline constexpr std::size_t RECENT_LIBRARIES = 6;

// A library's display name: the last component of its folder path; none when it has none.
std::optional<std::string> library_name(std::string_view folder);
// Puts `folder` first in the recent libraries, once, keeping at most six.
void remember_library(std::vector<std::string>& recent, std::string_view folder);

// Why the library cannot be switched now (an import runs), or nothing.
std::optional<std::string> can_switch_library(ZorvaApp& app);

// "app.openLibrary": switches to the library folder "path", asking for a folder first when
// none is given; {"path": the folder opened}, null while asking, or why not.
std::expected<nlohmann::json, CommandError> open_library(ZorvaApp& app, const nlohmann::json& params);
// "app.newLibrary": asks for the name (a prompt) and the folder to keep it in (a picker)
// unless given as "name" and "parent", then opens a new library in a free folder there.
std::expected<nlohmann::json, CommandError> new_library(ZorvaApp& app, const nlohmann::json& params);
// "app.recentLibraries": the recent library folders, or none after {"clear": true}.
std::expected<nlohmann::json, std::string> recent_libraries(ZorvaApp& app, const nlohmann::json& params);
// "app.displayProfile": the display profile in use ("describe"'s record, "screen": true for the
// screen's own), after using the file at "path" when given (null or blank: the screen's own).
std::expected<nlohmann::json, std::string> display_profile(ZorvaApp& app, const nlohmann::json& params);

}  // namespace zorva::ui::panels::settings
