#pragma once
// The dock area drawn once a frame in the window's central area: the workspace prepared and
// drawn through the dock surface, the document view with the bottom bar in its panel, the
// workspace handed back to the UI state, and the frame's dock gestures run as docking commands.

#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::docking {

void show(ZorvaApp& app, kit::Ui& ui);

}  // namespace zorva::ui::docking
