#pragma once
// Synthetic input requests of the control channel.

#include <optional>
#include <string_view>

#include "zorva/ui/control/control.h"
#include "zorva/ui/docking/docking.h"

namespace zorva::ui::control {

// A member of the params object; null when absent or when params is not an object.
const nlohmann::json& param(const nlohmann::json& params, std::string_view key);

// The reply of an input method; none when `method` is not one.
std::optional<nlohmann::json> handle_input(ZorvaApp& app, std::string_view method, const nlohmann::json& params);

// "ui.set": the persisted UI state with the params merged in, or why nothing changed; a dock drag
// that the new workspace replaces ends.
nlohmann::json set_state(const docking::DockScope& scope, const nlohmann::json& params);

}  // namespace zorva::ui::control
