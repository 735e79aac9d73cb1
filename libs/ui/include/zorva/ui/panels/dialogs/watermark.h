#pragma once
// The Export dialog's watermark rows: the "Watermark" box, the style (text or graphic) and
// the mark's text or image, position, rotation, size, opacity, insets and shadow.

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"

namespace zorva::ui::state::dialogs {
struct Export;
}

namespace zorva::ui::panels::dialogs {

void watermark_rows(const DialogScope& scope, kit::Ui& ui, state::dialogs::Export& d);

}  // namespace zorva::ui::panels::dialogs
