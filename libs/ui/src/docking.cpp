#include "zorva/ui/docking.h"

#include <nlohmann/json.hpp>

namespace zorva::ui::docking {

// The panels are not dockable yet: any object stands for a layout.
std::expected<Workspace, std::string> Workspace::read(const nlohmann::json& value) {
    if (!value.is_object()) return std::unexpected(std::string("a dock layout must be an object"));
    return Workspace{value.dump()};
}

std::expected<void, std::string> Workspace::validate() const { return {}; }

}  // namespace zorva::ui::docking
