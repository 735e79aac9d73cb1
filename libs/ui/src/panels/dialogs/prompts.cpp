// The name dialogs' bodies: Create Album (or Folder) and the one-line field they and Rename
// Album and the prompt share.

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

bool dialog_field(kit::Ui& ui, std::string_view id, std::string& text, std::string_view hint) {
    text_field::TextField field{.key = id, .text = &text};
    field.hint(i18n::tr(hint));
    field.desired_width = ui.available_width();
    const auto shown = field.show(ui);
    // The field of a one-field dialog always holds the keyboard.
    if (!shown.response.has_focus()) ui.ctx().request_focus(text_field::field_id(id));
    return shown.outcome == text_field::FieldOutcome::Submitted;
}

bool album_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::NewAlbum& d) {
    const bool submitted = dialog_field(ui, "field:albumName", d.name, i18n::tr("Name"));
    if (!d.is_folder && !scope.session.library.view.selection.empty()) {
        ui.add_space(6);
        if (const auto ticked =
                widgets::check_box(ui, "check:albumIncludeSelected", i18n::tr("Include selected photos"),
                                   d.include_selected))
            d.include_selected = *ticked;
    }
    return submitted;
}

}  // namespace zorva::ui::panels::dialogs
