// The photo context menu drawn from its entries, the actions it carries out and the
// answers it shows.

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "panels/text.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/context_menu/entries.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/notices/toast.h"

namespace zorva::ui::panels::grid {
namespace {

using nlohmann::json;
using photo_menu::Entry;


// A missing key, a value that is not an array and a result that is not an object all count as 0,
// so the messages can be built from any answer.
std::size_t length_of(const json& result, const char* key) {
    return result.is_object() && result.contains(key) && result[key].is_array() ? result[key].size() : 0;
}

// One width for the whole level, so its rows line up: the longest label plus 12 points, but at
// least 120. A label 150 wide makes the rows 162.
float row_width(const std::vector<Entry>& level) {
    float widest = 120;
    for (const Entry& e : level) widest = std::max(widest, kit::Galley::layout(e.label).size().x + 12);
    return widest;
}

void register_ids(kit::Context& ctx, const Entry& e, kit::Rect rect) {
    // One row may answer to several ids, and all of them point to the same rectangle.
    for (const std::string& id : e.ids) widgets::register_widget(ctx, id, rect);
}

// Draws a level of entries; the action of one clicked this frame goes to `chosen`.
void draw_level(const ViewScope& view, kit::Ui& ui, const std::vector<Entry>& level,
                std::optional<photo_menu::Action>& chosen) {
    const float width = row_width(level);
    for (const Entry& e : level) {
        switch (e.kind) {
            case Entry::Kind::Separator: widgets::menu_separator(ui); break;
            case Entry::Kind::Button:
                ui.scope([&](kit::Ui& s) {
                    // Set inside its own scope, so that a disabled entry does not disable the rows
                    // after it.
                    s.set_enabled(e.enabled);
                    const kit::Response r = widgets::menu_row(s, e.label, width);
                    register_ids(s.ctx(), e, r.rect);
                    if (e.disabled_hint) s.on_disabled_hover_text(r, *e.disabled_hint);
                    if (r.clicked() && e.action) {
                        // The action is only noted here. It may change the selection or the view
                        // the menu is being drawn from, so show performs it once drawing is
                        // finished.
                        chosen = *e.action;
                        ImGui::CloseCurrentPopup();
                    }
                });
                break;
            case Entry::Kind::Submenu:
            case Entry::Kind::LabelMenu:
                ui.scope([&](kit::Ui& s) {
                    s.set_enabled(e.enabled);
                    const kit::Response r = widgets::menu_button(s, e.label, [&](kit::Ui& sub) {
                        // A nested level passes on the same chosen action, so a click at any depth
                        // reaches show. The label menu is given no such place and handles its own
                        // clicks.
                        if (e.kind == Entry::Kind::LabelMenu) label_menu(view, sub);
                        else draw_level(view, sub, e.children, chosen);
                    });
                    register_ids(s.ctx(), e, r.rect);
                });
                break;
        }
    }
}

}  // namespace

MenuScope::MenuScope(ZorvaApp& app) : MenuScope(ViewScope(app), app.menu_runner()) {}

void context_menu(const MenuScope& scope, kit::Ui& menu, catalog::model::PhotoId photo) {
    photo_menu::show(scope, scope.runner, menu, photo);
}

namespace photo_menu {

bool AppRunner::enabled(std::string_view id) { return menus::ui_enabled(*app_, id); }

std::expected<json, std::string> AppRunner::run(Route route, std::string_view id, const json& params) {
    switch (route) {
        case Route::Typed: {
            auto r = app_->run_for_user(id, params);
            if (!r) return std::unexpected(std::move(r.error().message));
            return std::move(*r);
        }
        case Route::Dispatcher: {
            auto outcome = menus::run_ui_command(*app_, id, params);
            // This text stands when the dispatcher returns no outcome at all. A successful outcome
            // replaces it with the value and a failed one with that command's message, so the
            // three cases leave as a single result.
            std::expected<json, std::string> r = std::unexpected(fmt::format("{} is not available yet", id));
            if (outcome && *outcome) r = std::move(**outcome);
            else if (outcome) r = std::unexpected(std::move(outcome->error().message));
            // Not through the typed runner, but the user's command all the same.
            if (!r) app_->toast_error(r.error());
            return r;
        }
        case Route::MenuBar: return menubar::run_item(*app_, id, params);
    }
    // Reached only by a value outside the listed routes, as each of them returns above.
    return std::unexpected(std::string("unknown route"));
}

void AppRunner::confirm_delete_permanently() { menus::confirm_delete_permanently(*app_); }

std::optional<std::vector<std::string>> AppRunner::ask_folder(std::string_view title) {
    // Asked in the background, the picker runs "photo.moveToFolder" with the folder itself.
    const pick::AskOutcome outcome =
        pick::ask(*app_, "photo.moveToFolder", json::object(), "folder", PickRequest::folder(std::string(title)),
                  pick::fallback_of(app_->services().pick_library_folder));
    // Only an immediate answer yields paths. For any other outcome perform gets nothing and stops,
    // which keeps it from moving the photos a second time when the picker runs the command itself.
    if (outcome.kind == pick::AskOutcome::Kind::answered) return outcome.paths;
    return std::nullopt;
}

// A photo already in the selection leaves it untouched, so the menu acts on the whole group; any
// other photo is selected first. With 3 and 5 selected, a menu on 5 keeps both, while one on 8
// selects 8.
void fix_selection(const ViewScope& view, Runner& runner, catalog::model::PhotoId photo) {
    const auto& selection = view.session.library.view.selection;
    if (std::ranges::find(selection, photo) != selection.end()) return;
    (void)runner.run(Route::Typed, "library.select", {{"ids", {photo.value}}});
}

void perform(const ViewScope& view, Runner& runner, const Action& action) {
    if (std::holds_alternative<ConfirmDeletePermanently>(action)) {
        runner.confirm_delete_permanently();
        return;
    }
    if (std::holds_alternative<MoveToFolder>(action)) {
        const auto paths = runner.ask_folder(i18n::tr("Move to Folder…"));
        // No answer and an empty answer both end here without a message.
        if (!paths || paths->empty()) return;
        // A failure is the runner's to show.
        const auto moved = runner.run(Route::Typed, "photo.moveToFolder", {{"folder", paths->front()}});
        if (!moved) return;
        const json count = moved->is_object() && moved->contains("moved") ? (*moved)["moved"] : json();
        view.commands.toast_for(fmt::format("Moved {} photo(s)", zorva::json::dump_text(count)), panels::toast::SHORT_SECONDS);
        return;
    }
    const Command& command = std::get<Command>(action);
    const auto result = runner.run(command.route, command.id, command.params);
    // Failures stop here without a message, since showing them is left to the runner. After this
    // line the result holds a value, which the cases below read directly.
    if (command.reply == Reply::Ignored || !result) return;
    switch (command.reply) {
        case Reply::Similar: {
            const std::size_t n = length_of(*result, "photos");
            // The view switches to the grid, where the similar photos can be seen together, and
            // the message tells how to get back to all of them.
            view.state.view = state::ViewMode::PhotoGrid;
            view.commands.toast_for(fmt::format("{} similar photo{} · View ▸ Clear Filters to see all", n, plural_s(n)),
                          panels::toast::SHORT_SECONDS);
            break;
        }
        case Reply::Album: toast_skipped(view.commands, *result); break;
        case Reply::Exported:
            // An export running in the background has no finished files to count yet, so no number
            // is announced.
            if (result->is_object() && result->contains("background")) break;
            view.commands.toast_for(fmt::format("Exported {} photo{}", length_of(*result, "files"),
                                      plural_s(length_of(*result, "files"))),
                          panels::toast::SHORT_SECONDS);
            break;
        case Reply::Ignored: break;
    }
}

void show(const ViewScope& view, Runner& runner, kit::Ui& menu, catalog::model::PhotoId photo) {
    // Must come before the entries are built, so that they are made for the selection the chosen
    // command will act on.
    fix_selection(view, runner, photo);
    const std::vector<Entry> all = entries(view, runner, photo);
    std::optional<Action> chosen;
    // Sub-menu entries and the label menu's buttons take the toolkit's text colour: the
    // menu's own rows' colour, so that every enabled entry reads alike.
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(theme::tokens(menu.ctx()).text.to_imgui()));
    draw_level(view, menu, all, chosen);
    ImGui::PopStyleColor();
    // Performed after the colour has been popped, so whatever the action does happens outside the
    // menu's drawing and cannot inherit its text colour.
    if (chosen) perform(view, runner, *chosen);
}

}  // namespace photo_menu
}  // namespace zorva::ui::panels::grid
