#include "zorva/ui/docking/docking.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "zorva/json/nested.h"
#include "zorva/json/read.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/json_codecs.h"
#include "zorva/ui/state/nesting.h"

namespace zorva::ui::docking {

std::expected<Workspace, std::string> Workspace::read(const nlohmann::json& value) {
    // It stands one level down in ui.json: the file's nesting cap holds for it too.
    auto read = zorva::json::from_value_nested<Workspace>(value, state::UI_JSON_MAX_DEPTH - 1);
    if (!read) return std::unexpected(read.error().message());
    return *read;
}

// The panels are not dockable yet: any layout is usable.
std::expected<void, std::string> Workspace::validate() const { return {}; }

std::expected<void, std::string> set_widths(state::UiState& state, const nlohmann::json& params) {
    (void)params;
    const auto within = [](float width, float low, float high, float fallback) {
        return std::isfinite(width) ? std::clamp(width, low, high) : fallback;
    };
    state.left_width = within(state.left_width, 200.0f, 480.0f, 268.0f);
    state.right_width = within(state.right_width, 250.0f, 520.0f, 270.0f);
    if (!state.docking) return {};
    return state.docking->validate();
}

}  // namespace zorva::ui::docking
