#pragma once
// The Masking tab's sections that only the tab itself draws.

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::masking {

// The heading "Create New Mask", the tiles, the new Describe's field, the status line and
// the model's download line.
void new_mask_section(const panels::ToolsScope& scope, kit::Ui& ui, const theme::Tokens& t);

}  // namespace zorva::ui::panels::masking
