#pragma once
// The develop presets panel, drawn in the dock's "presets" panel. Its body draws nothing yet.

#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::presets {

void show(ZorvaApp& app, kit::Ui& ui);

}  // namespace zorva::ui::panels::presets
