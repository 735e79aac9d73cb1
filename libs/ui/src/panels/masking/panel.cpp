// The Masking tab as the tools panel shows it for the active photo: its header, the pending
// description of a new Describe mask, and the mask list.

#include <memory>

#include "zorva/develop/document.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/right/right.h"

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
}

}  // namespace zorva::ui::panels::masking
