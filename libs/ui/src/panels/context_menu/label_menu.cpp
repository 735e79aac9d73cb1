// The colour label menu: the labels under the user's names, "None", and the label-name dialog.

#include <algorithm>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/json/codec.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/label_swatch.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::grid {

// Turns a choice into the text used both as the command's parameter and as the tail of a widget
// id. No label becomes "none".
std::string label_param(const LabelChoice& choice) {
    if (!choice.label) return "none";
    return std::string(zorva::json::Codec<catalog::model::ColorLabel>::name_of(*choice.label));
}

// Two levels of "nothing" are kept apart: an empty result means no label was clicked, while a
// LabelChoice without a label means "None" was. The same holds for `current`, where an empty value
// leaves every row unselected.
std::optional<LabelChoice> label_items(const ViewScope& view, kit::Ui& menu, std::optional<LabelChoice> current,
                                       std::string_view prefix) {
    std::optional<LabelChoice> choice;
    kit::Context& ctx = menu.ctx();
    const std::string_view edit_names = i18n::tr("Edit Label Names…");
    // The menu's width from the start, so that the separator spans it.
    float widest = kit::Galley::layout(edit_names).size().x + 16;
    for (const auto label : ALL_LABELS)
        widest = std::max(widest, 12 + menu.spacing().x + kit::Galley::layout(i18n::color_label(view.session.library.catalog, label)).size().x + 16);
    // Zero height: this claims the width and adds no row.
    menu.allocate_space({widest, 0});
    for (const auto label : ALL_LABELS) {
        menu.horizontal([&](kit::Ui& row) {
            const kit::Rect space = row.allocate_space({12, 12});
            const kit::Response r = row.selectable(current && current->label == label, i18n::color_label(view.session.library.catalog, label));
            // The swatch's space stands level with its name.
            const kit::Rect swatch = kit::Rect::from_center_size({space.center().x, r.rect.center().y}, {12, 12});
            row.painter().circle_filled(swatch.center(), 5, label_swatch(label));
            // The id is built from the label's fixed name, not the user's, so renaming a label
            // does not change it. The rectangle covers swatch and name together.
            widgets::register_widget(ctx, std::string(prefix) + ":" + label_param({label}), swatch.union_with(r.rect));
            if (r.clicked()) choice = LabelChoice{label};
        });
    }
    const kit::Response none = menu.selectable(current && !current->label, i18n::tr("None"));
    widgets::register_widget(ctx, std::string(prefix) + ":none", none.rect);
    if (none.clicked()) choice = LabelChoice{std::nullopt};
    widgets::menu_separator(menu);
    // Opens the dialog directly and leaves `choice` unset, so a caller does not take it for a
    // label.
    if (menu.selectable(false, edit_names).clicked()) view.commands.run_for_user("dialog.labelNames", nlohmann::json::object());
    return choice;
}

// Draws the items, then runs the command for a clicked label and closes the popup.
void label_menu(const ViewScope& view, kit::Ui& menu) {
    // Nothing is drawn selected without an active photo.
    std::optional<LabelChoice> current;
    if (const auto active = view.session.active())
        if (const auto* photo = view.session.library.catalog.find_photo(*active)) current = LabelChoice{photo->label};
    const auto choice = label_items(view, menu, current, "photoLabel");
    // Also taken when the label-name entry was clicked, so the popup is not closed from here in
    // that case.
    if (!choice) return;
    view.commands.run_for_user("photo.label", {{"label", label_param(*choice)}});
    ImGui::CloseCurrentPopup();
}

}  // namespace zorva::ui::panels::grid
