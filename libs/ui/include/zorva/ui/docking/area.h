#pragma once
// The dock area drawn once a frame in the window's central area: the workspace prepared and
// drawn through the dock surface, the document view with the bottom bar in its panel, the
// workspace handed back to the UI state, and the frame's dock gestures run as docking commands.

#include <span>

#include "zorva/ui/docking/docking.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
class UserCommands;
}

namespace zorva::ui::docking {

void show(ZorvaApp& app, kit::Ui& ui);
// The dock surface's actions of a frame, in order, each run as the dock's own "ui.dock"; one
// that is refused is shown as a toast and the rest still run.
void run_surface_actions(const DockScope& scope, UserCommands& commands, std::span<const Action> actions);
// The keyboard focus is on one of the dock's own widgets (tabs, grips, dividers).
bool chrome_has_focus(const DockScope& scope, kit::Context& ctx);
// A tab or floating window of the dock is being dragged.
bool drag_in_progress(const kit::Context& ctx);

}  // namespace zorva::ui::docking
