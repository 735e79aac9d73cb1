#pragma once
// The tools panel at the right of the window: the Edit panel in its scroll area while the
// Edit tab is chosen and a photo is active, else an empty state.

#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::right {

void show(ZorvaApp& app, kit::Ui& ui);

}  // namespace zorva::ui::panels::right
