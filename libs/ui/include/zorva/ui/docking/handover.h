#pragma once
// The workspace and the UI state's older panel keys ("leftPanel", "right", "presets",
// "leftWidth", "rightWidth") kept in step both ways: other parts of the application show and
// hide panels through the keys alone.

#include <expected>
#include <optional>
#include <string>

#include "zorva/ui/docking/docking.h"

namespace zorva::ui::docking {

// The stored workspace, else the default with the side widths taken from the state.
Workspace starting_workspace(const state::UiState& state);
// The default with the root's first width and its second child's second width from the state.
Workspace adjusted_default(const state::UiState& state);
// Shows or hides the library, tools and presets panels as the keys say; stops at the first failure.
std::expected<void, std::string> follow_visibility(Workspace& workspace, const state::UiState& state);
// Writes the five keys from the workspace.
void publish_visibility(state::UiState& state, const Workspace& workspace);
// The arrangement is the same: equal trees, windows (panels, active tab, rectangle) and hidden lists.
bool same_arrangement(const std::optional<Workspace>& a, const std::optional<Workspace>& b);
// Ends a dock drag when the stored workspace is about to be replaced by a different one.
void cancel_replaced_gesture(const DockScope& scope, const std::optional<Workspace>& next);

// The GUI memory name of the dock area.
inline constexpr const char* DOCK_AREA_ID = "zorva-docking";

}  // namespace zorva::ui::docking
