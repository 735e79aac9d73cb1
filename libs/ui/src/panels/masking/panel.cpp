// The Masking tab as the tools panel shows it for the active photo: its header, the pending
// description of a new Describe mask, the mask list and the selected mask's components.

#include <algorithm>
#include <memory>

#include "zorva/develop/document.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/mask_effects/menu.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::masking {

void show(ZorvaApp& app, kit::Ui& ui, catalog::model::PhotoId photo) {
    right::header(ui, "Masking");
    // A photo the catalog no longer knows draws as one without masks.
    std::shared_ptr<const develop::settings::DevelopSettings> doc;
    if (auto stored = app.session.develop_of(photo)) {
        doc = stored->handle();
    } else {
        doc = std::make_shared<const develop::settings::DevelopSettings>();
    }
    right::content_frame(ui, [&](kit::Ui& body) {
        body.set_spacing({body.spacing().x, 4});
        describe_field(app, body, true);
        mask_list(app, body, photo, *doc);
    });
    const auto selected = app.session.library.active_mask;
    const auto mask = std::ranges::find_if(doc->masks, [&](const develop::settings::Mask& m) { return selected == m.id; });
    if (mask == doc->masks.end()) return;
    // The document is held for the frame: no copy of a mask's strokes is needed.
    const develop::settings::Mask& shown = *mask;
    const kit::Color32 icon = theme::tokens(ui.ctx()).icon;
    widgets::divider(ui);
    right::content_frame(ui, [&](kit::Ui& body) { components(app, body, shown.id, shown.invert, shown.components, icon); });
    widgets::divider(ui);
    mask_effects::effect_row(app, ui, shown);
}

}  // namespace zorva::ui::panels::masking
