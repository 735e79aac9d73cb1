#include "zorva/ui/panels/right/right.h"

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/profiles/profiles.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::right {

void show(ZorvaApp& app, kit::Ui& ui) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const kit::Rect area = ui.max_rect();
    ui.painter().rect_filled(area, 0, t.panel);
    ui.painter().line_segment({area.min.x, area.min.y}, {area.min.x, area.max.y}, {1, t.divider});
    const auto photo = app.session.active();
    if (app.state.right == state::RightPanel::Edit && photo) {
        ui.scroll_area("edit", area.height(), [&](kit::Ui& inner) { edit::show(app, inner, *photo); });
        return;
    }
    if (app.state.right == state::RightPanel::Profiles && photo) {
        ui.scroll_area("profiles", area.height(), [&](kit::Ui& inner) { profiles::show(app, inner, *photo); });
        return;
    }
    if (app.state.right != state::RightPanel::Edit) {
        // The other tabs are not built yet: the way back to the Edit tab.
        ui.frame({.margin = kit::Margin{24, 22, 24, 0}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
            if (widgets::text_button(f, "backToEdit", "Back to Edit", false).clicked())
                (void)app.run_for_user("panel.edit", nlohmann::json::object());
        });
        return;
    }
    const std::string_view text = i18n::tr("Select a photo to edit it");
    const kit::Galley g = kit::Galley::layout(text, {.size = 13, .wrap_width = area.width() - 48});
    ui.painter().galley({area.center().x - g.size().x / 2, area.min.y + 80}, g, t.text_weak);
}

}  // namespace zorva::ui::panels::right
