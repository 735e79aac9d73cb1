// The in-window menu bar: not drawn yet, so it takes no room.

#include "zorva/ui/menus/menubar.h"

namespace zorva::ui::menubar {

void show_in_window(ZorvaApp&, kit::Ui&, float) {}

float bar_width(kit::Ui&) { return 0; }

}  // namespace zorva::ui::menubar
