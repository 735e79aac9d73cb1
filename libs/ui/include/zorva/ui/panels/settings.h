#pragma once
// What the settings window offers the rest of the UI about libraries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::ui::panels::settings {

inline constexpr std::size_t RECENT_LIBRARIES = 6;

// A library's display name: the last component of its folder path; none when it has none.
std::optional<std::string> library_name(std::string_view folder);
// Puts `folder` first in the recent libraries, once, keeping at most six.
void remember_library(std::vector<std::string>& recent, std::string_view folder);

}  // namespace zorva::ui::panels::settings
