#include "zorva/ui/docking.h"

#include <nlohmann/json.hpp>

#include "zorva/json/read.h"
#include "zorva/ui/state/json_codecs.h"

namespace zorva::ui::docking {

std::expected<Workspace, std::string> Workspace::read(const nlohmann::json& value) {
    auto read = json::from_value<Workspace>(value);
    if (!read) return std::unexpected(read.error().message());
    return *read;
}

// The panels are not dockable yet: any layout is usable.
std::expected<void, std::string> Workspace::validate() const { return {}; }

}  // namespace zorva::ui::docking
