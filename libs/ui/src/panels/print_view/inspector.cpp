// The selected package cell's inspector under the preview, the cell's context menu, and
// adding a cell. Each sends a print cell command; the next frame shows what it did.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/print_view/print_view.h"
#include "zorva/ui/panels/print_view/settings.h"
#include "zorva/ui/state/runtime.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::print_view {

namespace {

namespace layout = print::layout;
using nlohmann::json;

constexpr double CELL_TOAST_SECONDS = 1.4;

// The stacking orders as sent, with their inspector buttons' and menu entries' labels.
constexpr std::array<std::string_view, 4> ORDER_NAMES{"toBack", "backward", "forward", "toFront"};
// translated
constexpr std::array<std::string_view, 4> ORDER_BUTTONS{"Back", "Backward", "Forward", "Front"};
// translated
constexpr std::array<std::string_view, 4> ORDER_ENTRIES{"Send to Back", "Send Backward", "Bring Forward",
                                                         "Bring to Front"};

// Success is silent; a failure shows the command's own message for a short time.
void send(const ViewScope& scope, std::string_view id, json params) {
    if (auto done = scope.commands.run_typed(id, std::move(params)); !done) scope.commands.toast_for(done.error().message, CELL_TOAST_SECONDS);
}

}  // namespace

// The caller must make sure that `selected_cell` holds a value, since it is dereferenced
// unchecked. An id that the layout no longer knows is fine and draws nothing.
void inspector(const ViewScope& scope, kit::Ui& ui, state::PrintView& view, const PrintSettings& settings) {
    const auto cell = settings.layout.cell(*view.selected_cell);
    if (!cell) return;
    const std::uint32_t id = cell->id;
    const layout::Rect& r = cell->rect;
    const layout::Unit unit = settings.guides.units;
    const bool custom = settings.layout.style == layout::Style::CustomPackage;
    ui.horizontal_wrapped([&](kit::Ui& row) {
        row.set_spacing({4, 4});
        // Move and resize commands carry both values of their pair, so the field that was not
        // edited is sent along with its present value. Typing a new X therefore sends the old
        // `r.y` with it.
        if (const auto x = length(row, "printCellX", unit, r.x, 0, 60))
            send(scope, "print.cell.move", {{"id", id}, {"x", *x}, {"y", r.y}});
        if (const auto y = length(row, "printCellY", unit, r.y, 0, 60))
            send(scope, "print.cell.move", {{"id", id}, {"x", r.x}, {"y", *y}});
        if (const auto w = length(row, "printCellW", unit, r.w, 0.1, 60))
            send(scope, "print.cell.resize", {{"id", id}, {"width", *w}, {"height", r.h}});
        if (const auto h = length(row, "printCellH", unit, r.h, 0.1, 60))
            send(scope, "print.cell.resize", {{"id", id}, {"width", r.w}, {"height", *h}});
        // One index picks both the button label and the order name, so those arrays must stay in
        // step.
        for (std::size_t k = 0; k < ORDER_NAMES.size(); ++k)
            if (widgets::text_button(row, "printStack-" + std::to_string(k), ORDER_BUTTONS[k], false).clicked())
                send(scope, "print.cell.stack", {{"id", id}, {"order", ORDER_NAMES[k]}});
        // Photo buttons are limited to the custom style because the preview ignores a cell's own
        // photo in the other package style.
        if (custom) {
            if (widgets::text_button(row, "printCellPhoto", "Use Active Photo", false).clicked()) {
                const auto active = scope.session.active();
                // Without an active photo this sends null, the same value as Clear Photo.
                send(scope, "print.cell.photo", {{"id", id}, {"photo", active ? json(active->value) : json()}});
            }
            if (cell->photo && widgets::text_button(row, "printCellPhotoClear", "Clear Photo", false).clicked())
                send(scope, "print.cell.photo", {{"id", id}, {"photo", nullptr}});
        }
        if (widgets::text_button(row, "printCellDelete", "Delete", false).clicked()) {
            send(scope, "print.cell.delete", {{"id", id}});
            // Drops the id so that the selection does not go on naming a deleted cell.
            view.selected_cell.reset();
        }
    });
}

// The selection is left alone here, even on delete. The preview looks the selected id up in the
// layout each frame and falls back to its hint when the cell is gone.
void cell_menu(const ViewScope& scope, kit::Ui& menu, std::uint32_t cell) {
    // Registered as "menu:printCell-" + the order, and "menu:printCellDelete".
    const auto entry = [&](std::string_view name, std::string_view shown) {
        const kit::Response r = menu.button(shown);
        widgets::register_widget(menu.ctx(), "menu:", name, r.rect);
        if (r.clicked()) ImGui::CloseCurrentPopup();
        return r.clicked();
    };
    // Counts down so that the menu starts with Bring to Front and ends with Send to Back, while
    // the table runs from back to front. The test comes before the decrement, so the unsigned
    // index handles 0 and then stops.
    for (auto k = ORDER_NAMES.size(); k-- > 0;)
        if (entry("printCell-" + std::string(ORDER_NAMES[k]), i18n::tr(ORDER_ENTRIES[k])))
            send(scope, "print.cell.stack", {{"id", cell}, {"order", ORDER_NAMES[k]}});
    widgets::menu_separator(menu);
    if (entry("printCellDelete", i18n::tr("Delete Cell"))) send(scope, "print.cell.delete", {{"id", cell}});
}

// On success the new cell becomes the selection and its page is brought into view. On failure the
// user keeps the page and selection they had.
void add_cell(const ViewScope& scope, state::PrintView& view, double width, double height) {
    auto added = scope.commands.run_typed("print.cell.add", {{"width", width}, {"height", height}});
    if (!added) {
        scope.commands.toast_for(added.error().message, CELL_TOAST_SECONDS);
        return;
    }
    const auto* id = added->is_object() ? engine::cmd::param(*added, "id") : nullptr;
    const auto whole = id ? engine::cmd::whole_number(*id) : std::nullopt;
    // An id that is missing, not a whole number or above the 32-bit range clears the selection
    // instead of being cut down to some other cell's id.
    view.selected_cell = whole && *whole <= UINT32_MAX ? std::optional(static_cast<std::uint32_t>(*whole)) : std::nullopt;
    const auto* cell = engine::cmd::param(*added, "cell");
    const auto* page = cell ? engine::cmd::param(*cell, "page") : nullptr;
    // Falls back to the first page when the reply names no usable page number.
    view.page = page ? engine::cmd::whole_number(*page).value_or(0) : 0;
}

}  // namespace zorva::ui::panels::print_view
