#pragma once
// The Export dialog's watermark rows: the "Watermark" box, the style (text or graphic) and
// the mark's text or image, position, rotation, size, opacity, insets and shadow.

#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::state::dialogs {
struct Export;
}

namespace zorva::ui::panels::dialogs {

void watermark_rows(ZorvaApp& app, kit::Ui& ui, state::dialogs::Export& d);

}  // namespace zorva::ui::panels::dialogs
