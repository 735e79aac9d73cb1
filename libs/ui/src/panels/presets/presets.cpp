/*
 * Gives the panel an entry point that takes the application and draws nothing.
 */
#include "zorva/ui/panels/presets/presets.h"

namespace zorva::ui::panels::presets {

void show(ZorvaApp&, kit::Ui&) {}

}  // namespace zorva::ui::panels::presets
