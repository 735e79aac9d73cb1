#include "zorva/ui/docking.h"

#include <nlohmann/json.hpp>

#include "zorva/json/nested.h"
#include "zorva/json/read.h"
#include "zorva/ui/state/json_codecs.h"
#include "zorva/ui/state/nesting.h"

namespace zorva::ui::docking {

std::expected<Workspace, std::string> Workspace::read(const nlohmann::json& value) {
    // It stands one level down in ui.json: the file's nesting cap holds for it too.
    auto read = json::from_value_nested<Workspace>(value, state::UI_JSON_MAX_DEPTH - 1);
    if (!read) return std::unexpected(read.error().message());
    return *read;
}

// The panels are not dockable yet: any layout is usable.
std::expected<void, std::string> Workspace::validate() const { return {}; }

}  // namespace zorva::ui::docking
