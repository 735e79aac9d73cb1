#pragma once
// The photo context menu shared by every view that shows photos (grid cells, filmstrip,
// loupe, compare tiles), the colour label menu inside it, and the two album texts the menu
// shares with the sidebar and the dialogs.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::catalog::model {
enum class ColorLabel : std::uint8_t;
}
namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::grid {

namespace photo_menu {
class Runner;
}

// What a view that opens the photo menu is given: a view's scope and the runner the menu's
// actions go through (the application's reaches the dispatcher and the menu bar).
struct MenuScope : ViewScope {
    MenuScope(const ViewScope& view, photo_menu::Runner& runner) : ViewScope(view), runner(runner) {}
    // From the whole application, for the callers that still hold it: with the application's runner.
    MenuScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    photo_menu::Runner& runner;
};

// The menu's entries for `photo`, drawn into the open menu `menu` every frame it is open; the
// right-clicked photo joins the selection first, so the entries act on what was clicked.
void context_menu(const MenuScope& scope, kit::Ui& menu, catalog::model::PhotoId photo);

// A choice of the label menu: a label, or none for "no label".
struct LabelChoice {
    std::optional<catalog::model::ColorLabel> label;
    bool operator==(const LabelChoice&) const = default;
};
// The five labels under their names, "None" and "Edit Label Names…" (which opens that
// dialog itself); the choice clicked this frame. `current` is drawn selected (nothing is
// without one). Entries are registered as `prefix`:label.
std::optional<LabelChoice> label_items(const ViewScope& view, kit::Ui& menu, std::optional<LabelChoice> current,
                                       std::string_view prefix);
// The "Set Color Label" submenu: labels the selection and closes the menu.
void label_menu(const ViewScope& view, kit::Ui& menu);
// "none", or the label's lower-case name.
std::string label_param(const LabelChoice& choice);

}  // namespace zorva::ui::panels::grid
