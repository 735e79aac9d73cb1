#pragma once
// The Masking tab's sections that only the tab itself draws.

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::masking {

// The heading "Create New Mask", the tiles, the new Describe's field, the status line and
// the model's download line.
void new_mask_section(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& t);

}  // namespace zorva::ui::panels::masking
