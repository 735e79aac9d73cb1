// The Slideshow tab: the sections of the slide look in one column, scrolled with the rest of
// the settings window's body.

#include <imgui.h>

#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/panels/settings/slide_layout.h"
#include "zorva/ui/panels/settings/slide_overlays.h"
#include "zorva/ui/panels/settings/slide_titles.h"

namespace zorva::ui::panels::settings {

void slideshow_tab(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& tokens) {
    // The tab is always taller than the window: its hints wrap clear of the body's scroll bar.
    const float bar = ImGui::GetCurrentContext() ? ImGui::GetStyle().ScrollbarSize + 4 : 0;
    const kit::Pos2 at = ui.cursor();
    ui.child_at(kit::Rect{at, {ui.max_rect().max.x - bar, ui.max_rect().max.y}}, kit::Direction::TopDown,
                [&](kit::Ui& column) {
                    column.set_spacing(ui.spacing());
                    slide_layout::sections(app, column, tokens);
                    column.add_space(8);
                    slide_overlays::sections(app, column, tokens);
                    column.add_space(8);
                    slide_titles::sections(app, column, tokens);
                });
}

}  // namespace zorva::ui::panels::settings
