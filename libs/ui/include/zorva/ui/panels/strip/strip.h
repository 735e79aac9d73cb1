#pragma once
// The tool tab strip: the narrow column of icon buttons at the window's right edge, one per tab
// of the tools panel (and the presets panel), each shown selected while its tab shows, each
// sending the UI command that switches it; More opens the About dialog. It keeps no state:
// what it shows selected is read from the UI state every frame.

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::strip {

// The strip along the right of `ui`'s area, `Tokens::tool_strip_width` wide; answers the
// rectangle it took.
kit::Rect show(const ViewScope& view, kit::Ui& ui);
// One separator line of the strip's layout, in `divider` at 70 %.
void separator(kit::Ui& ui, const theme::Tokens& tokens);

}  // namespace zorva::ui::panels::strip
