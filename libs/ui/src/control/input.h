#pragma once
// Synthetic input requests of the control channel.

#include <optional>
#include <string_view>

#include "zorva/ui/control/control.h"
#include "zorva/ui/control/control_state.h"
#include "zorva/ui/docking/docking.h"

namespace zorva::ui {
struct FrameGeometry;
}
namespace zorva::ui::kit {
class Context;
}

namespace zorva::ui::control {

// A member of the params object; null when absent or when params is not an object.
const nlohmann::json& param(const nlohmann::json& params, std::string_view key);

// What the input methods are given: the control channel's state they inject into and whose
// named widgets they find, the frame's photo rectangle, and the toolkit's focus.
struct InputScope {
    InputScope(ControlState& control, const FrameGeometry& geometry, kit::Context& kit)
        : control(control), geometry(geometry), kit(kit) {}
    // From the whole application, for the callers that still hold it.
    InputScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    ControlState& control;
    const FrameGeometry& geometry;
    kit::Context& kit;
};

// The reply of an input method; none when `method` is not one.
std::optional<nlohmann::json> handle_input(const InputScope& scope, std::string_view method, const nlohmann::json& params);

// "ui.set": the persisted UI state with the params merged in, or why nothing changed; a dock drag
// that the new workspace replaces ends.
nlohmann::json set_state(const docking::DockScope& scope, const nlohmann::json& params);

}  // namespace zorva::ui::control
