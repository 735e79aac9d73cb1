#pragma once
// How tall a scrolling list inside the open dialog may be this frame: the dialog host keeps in
// the toolkit's memory how much its lists must shrink to fit the window.

#include "zorva/ui/kit/ui.h"

namespace zorva::ui::panels::dialogs {

// The larger of (preferred − shrink) and 120, or `preferred` without a shrink; what was taken
// off is added to the float kept under "dialog-list-applied".
float list_height(kit::Ui& ui, float preferred);

kit::Id list_shrink_id();
kit::Id list_applied_id();

}  // namespace zorva::ui::panels::dialogs
