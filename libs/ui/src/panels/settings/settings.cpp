#include "zorva/ui/panels/settings/settings.h"

#include <algorithm>
#include <filesystem>

namespace zorva::ui::panels::settings {

std::optional<std::string> library_name(std::string_view folder) {
    std::filesystem::path path(folder);
    // "/photos/Lib/" names Lib too.
    if (!path.has_filename()) path = path.parent_path();
    auto name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

void remember_library(std::vector<std::string>& recent, std::string_view folder) {
    std::erase(recent, folder);
    recent.insert(recent.begin(), std::string(folder));
    if (recent.size() > RECENT_LIBRARIES) recent.resize(RECENT_LIBRARIES);
}

}  // namespace zorva::ui::panels::settings
