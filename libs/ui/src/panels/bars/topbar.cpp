// The title bar's drawing and its commands.

#include <array>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/view/chips.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/widgets/shortcut_text.h"
#include "zorva/ui/panels/bars/topbar.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::topbar {
namespace {

using i18n::tr;
using kit::Pos2;
using kit::Rect;
using nlohmann::json;

// Draws the title bar in immediate mode and turns clicks and typing in it into named commands sent
// through app.run_for_user. The entry point, show, works out the edges, the centre line and the
// search box, then lets a Bar draw the left buttons, the search box, the filter button and the
// right-hand actions from them. When the bar is custom drawn, window_handle runs last, because it
// has to tell a press on a control from one on empty bar. What must survive from one call to the
// next, the search focus and that press, is kept in the context's temp storage.
constexpr std::string_view SEARCH_KEY = "field:search";

// The theme names, by kind.
// translated
constexpr std::array<std::string_view, 4> THEME_NAMES{"Charcoal", "Midnight", "Silver", "Paper"};

kit::Galley semibold(std::string_view text, float size) {
    return kit::Galley::layout(text, {.size = size, .family = theme::SEMIBOLD_FAMILY});
}

// A filled badge of radius `r` at `c` with `text` centred on it.
void badge(kit::Painter& p, Pos2 c, float r, kit::Color32 fill, std::string_view text, kit::Color32 ink) {
    p.circle_filled(c, r, fill);
    const kit::Galley g = semibold(text, 9.5f);
    // A galley is placed by its top-left corner, so half of its measured size is taken off the
    // centre.
    p.galley(c - g.size() * 0.5f, g, ink);
}

// Lives for one call of show and borrows app and ui by reference, so it must not be kept. The
// edges and the centre line start at 0 and have to be set before any drawing method runs.
struct Bar {
    ZorvaApp& app;
    kit::Ui& ui;
    theme::Tokens t;
    float left = 0, right = 0, y = 0;

    // A 28-point square button centred at `cx` whose icon is drawn inset by `inset`.
    kit::Response square(float cx, std::string_view id, std::string_view name, std::string_view hover) {
        const Rect r = Rect::from_center_size({cx, y}, {28, 28});
        // Only the click area, the registered name and the tooltip are handled here. Callers paint
        // the icon themselves, since its colour depends on the hover state in the returned
        // response.
        const kit::Response resp = ui.interact(r, kit::Id::of(id), kit::Sense::click_only());
        widgets::register_widget(ui.ctx(), fmt::format("icon:{}", name), r);
        widgets::announce(ui.ctx(), resp, hover);
        ui.on_hover_text(resp, hover);
        return resp;
    }

    // The strip stops where the search box begins, so the box must be placed first. The in-window
    // menu joins the row only when there is no native one.
    void left_row(float search_left) {
        ui.child_at(Rect{{left, y - 15}, {search_left, y + 15}}, kit::Direction::LeftToRight, [&](kit::Ui& row) {
            row.set_spacing({4, 0});
            if (widgets::icon_button(row, "sidebar", icons::Icon::Sidebar, app.state().left_panel, true,
                                     "Show/hide My Photos panel", 30, 30)
                    .clicked())
                app.run_for_user("view.leftPanel", json::object());
            row.add_space(8);
            if (widgets::icon_button(row, "back", icons::Icon::Back, false, true, "Back", 30, 30).clicked())
                app.run_for_user("view.back", json::object());
            // Forward has nowhere to go yet: drawn, never run.
            (void)widgets::icon_button(row, "forward", icons::Icon::Forward, false, false, "Forward", 30, 30);
            if (!app.chrome().native_menu) {
                row.add_space(10);
                // The menu gets what is left of the strip less a gap of 16: a cursor at 250 and a
                // box starting at 500 leave it 234 points.
                menubar::show_in_window(app, row, search_left - row.cursor().x - 16);
            }
        });
    }

    // Paints the box by hand and lays an unframed text field over it, so the painting has to come
    // first. Whether the field has focus is known only once it has been shown; the colours and the
    // placeholder therefore use the focus remembered from the previous call.
    void search(Rect field) {
        kit::Context& ctx = ui.ctx();
        const kit::Id focus_memo = kit::Id::of("topbar-search-focus");
        const bool focused = ctx.get_temp_mut_or<bool>(focus_memo, false);
        kit::Painter& p = ui.painter();
        p.rect_filled(field, 4, focused ? t.panel_dark : t.field);
        p.rect_stroke(field.shrink(0.5f), 4, {1, focused ? t.accent : t.field_border});
        std::string& text = app.state().search;
        if (text.empty() && !focused) {
            const kit::Galley g = kit::Galley::layout(tr("Search Photos"), {.size = 13.5f, .family = kit::PROPORTIONAL_FAMILY});
            // The 24 points are the 16-point icon and a gap of 8, so icon and text are centred as
            // one. Text 100 wide in a box centred at 500 puts the icon at 438 and the text at 462.
            const float x = field.center().x - (g.size().x + 24) / 2;
            icons::paint_with(p, Rect::from_min_size({x, y - 8}, {16, 16}), icons::Icon::Search, t.text_weak);
            p.galley({x + 24, y - g.size().y / 2}, g, t.text_weak);
        }
        // The field edits the app state's string in place, so without this copy there would be
        // nothing to compare the result with.
        const std::string before = text;
        const Rect inner{{field.min.x + 10, field.min.y + 4}, {field.max.x - 10, field.max.y - 4}};
        text_field::TextFieldResponse shown;
        ui.child_at(inner, kit::Direction::TopDown, [&](kit::Ui& c) {
            text_field::TextField f{.key = SEARCH_KEY, .text = &text};
            f.label(tr("Search Photos"));
            f.font = kit::TextLayout{.size = 13.5f, .family = kit::PROPORTIONAL_FAMILY};
            // Matches the inner rectangle, which is inset by 10 on each side.
            f.desired_width = field.width() - 20;
            f.text_color = t.text;
            f.framed = false;
            // Reads and clears the request in one step. Left set, it would pull the focus back to
            // the box on every call.
            f.take_focus = std::exchange(app.chrome().focus_search, false);
            shown = f.show(c);
        });
        // Stored for the next call. A field that is being edited counts as focused even if its
        // response does not say so.
        ctx.insert_temp(focus_memo, shown.response.has_focus() || shown.editing);
        // Runs only when the text changed, not on each call. Emptying the box is a change too and
        // sends an empty text.
        if (text != before) app.run_for_user("library.filter", {{"text", text}});
    }

    void filter_button(Rect field) {
        kit::Context& ctx = ui.ctx();
        // Centred 22 points past the box, the 28-point button starts 8 points after the box ends.
        const Rect r = Rect::from_center_size({field.max.x + 22, y}, {28, 28});
        const kit::Response resp = ui.interact(r, kit::Id::of("filter-btn"), kit::Sense::click_only());
        widgets::register_widget(ctx, "icon:filter", r);
        widgets::announce(ctx, resp, tr("Filters"));
        const auto& session = app.session();
        const std::size_t chips = engine::view::filter_chips(session.library.view.filter, session.library.catalog).size();
        // The filter is compared with a default one, and an open filter bar lights the icon as
        // well. The icon can thus be lit while the badge, which needs at least one chip, is
        // absent.
        const bool lit = !(session.library.view.filter == catalog::query::Filter{}) || app.state().filter_bar;
        icons::paint_with(ui.painter(), r.shrink(6), icons::Icon::Filter, lit ? t.accent : resp.hovered() ? t.text : t.icon);
        if (chips > 0) badge(ui.painter(), {r.max.x - 3, r.min.y + 8}, 7, t.accent, fmt::format("{}", chips), t.panel_dark);
        ui.on_hover_text(resp, filter_hover(chips));
        if (resp.clicked()) app.run_for_user("view.filterBar", json::object());
    }

    // Places the buttons from right to left, so the first entry of the table is the rightmost.
    // With right at 1000 the five centres are 982, 942, 902, 862 and 822, and the appearance
    // button follows at 782.
    void actions() {
        // The name builds both the widget id and the registered name. An empty command marks a
        // button that only informs. Name and command are views of literals, while the hover text
        // is owned because some of these texts are put together on the spot.
        struct Action {
            std::string_view name;
            icons::Icon icon;
            std::string hover;
            std::string_view command;
        };
        const auto unsaved = engine::LibraryStatus{app.session()}.unsaved();
        // Looked up in the user's keymap, so the import tooltip shows the current binding, or none
        // if the command has no shortcut.
        const auto shortcut = shortcuts::shortcut_of(app.state().settings.keymap, "file.addPhotos");
        const std::optional<std::string> shown =
            shortcut ? std::optional(widgets::shortcut_text(*shortcut, false)) : std::nullopt;
        const Action all[] = {
            {"cloud", icons::Icon::Cloud, cloud_hover(unsaved), {}},
            {"help", icons::Icon::Help, std::string(tr("Keyboard shortcuts")), "app.shortcuts"},
            {"share", icons::Icon::Share, std::string(tr("Export")), "dialog.export"},
            {"import", icons::Icon::Plus, import_hover(shown), "file.addPhotos"},
            {"bell", icons::Icon::Bell, std::string(tr("Activity")), "panel.activity"},
        };
        float cx = right - 18;
        for (const Action& a : all) {
            const kit::Response resp = square(cx, fmt::format("top{}", a.name), a.name, a.hover);
            const Rect r = resp.rect;
            const bool warn = a.name == "cloud" && unsaved;
            // The warning colour takes precedence over the hover colour, so unsaved changes stay
            // visible under the pointer.
            icons::paint_with(ui.painter(), r.shrink(5), a.icon, warn ? t.warning : resp.hovered() ? t.text : t.icon);
            if (warn) {
                const Pos2 c{r.max.x - 5, r.min.y + 6};
                badge(ui.painter(), c, 6, t.danger, "!", t.panel_dark);
                // Registered only while changes are unsaved, so the presence of this name tells
                // the state.
                widgets::register_widget(ui.ctx(), "indicator:unsaved", Rect::from_center_size(c, {12, 12}));
            }
            if (resp.clicked() && !a.command.empty())
                app.run_for_user(a.command, json::object());
            cx -= 40;
        }
        appearance(cx);
    }

    // A click runs the appearance command at once; the context menu on the same button offers the
    // settings and the favourite themes.
    void appearance(float cx) {
        const auto mode = app.state().settings.appearance_mode;
        const std::string hover =
            fmt::format("{}: {}", tr("Appearance Mode"), tr(appearance_name(mode)));
        const kit::Response resp = square(cx, "topappearance", "appearance", hover);
        icons::paint_with(ui.painter(), resp.rect.shrink(5), appearance_icon(mode), resp.hovered() ? t.text : t.icon);
        if (resp.clicked()) app.run_for_user("view.appearance", json::object());
        ui.context_menu(resp, [&](kit::Ui& menu) { appearance_menu(menu); });
    }

    void appearance_menu(kit::Ui& menu) {
        kit::Context& ctx = menu.ctx();
        const kit::Response settings = menu.button(tr("Appearance Settings…"));
        widgets::register_widget(ctx, "menu:appearanceSettings", settings.rect);
        if (settings.clicked()) {
            app.run_for_user("app.settings", {{"tab", "interface"}});
            ImGui::CloseCurrentPopup();
        }
        // Stays empty when the service is not provided. theme_in_effect then treats the system as
        // dark.
        std::optional<bool> system_dark;
        if (app.services().dark_appearance) system_dark = app.services().dark_appearance();
        const theme::ThemeKind current = theme_in_effect(app.state().settings, system_dark);
        const auto [dark, light] = favourite_groups(app.state().settings.favorite_themes);
        for (const auto* group : {&dark, &light}) {
            // Skipping an empty group also skips its separator, so without favourites the menu
            // holds just the settings entry.
            if (group->empty()) continue;
            widgets::menu_separator(menu);
            for (const theme::ThemeKind kind : *group) {
                // The kind's numeric value is the index into THEME_NAMES, so the table must keep
                // the enum's order and cover each of its values.
                const kit::Response r = menu.selectable(kind == current, tr(THEME_NAMES[static_cast<std::size_t>(kind)]));
                // The theme's text form, not its translated name, goes into the command and the
                // registered name, so both stay the same in any language.
                const std::string id(state::theme_text(kind));
                widgets::register_widget(ctx, "menu:themeFavorite-" + id, r.rect);
                if (r.clicked()) {
                    app.run_for_user("view.theme", {{"theme", id}});
                    ImGui::CloseCurrentPopup();
                }
            }
        }
    }
};

}  // namespace

// Makes the bar's empty area move the window on a drag and maximize or restore it on a double
// click. The callbacks in WindowOps may be unset, so each is tested before it is called. In full
// screen the area is still registered and announced, but no window action follows.
void window_handle(const WindowOps& window, bool fullscreen, kit::Ui& ui, Rect panel, Rect search) {
    kit::Context& ctx = ui.ctx();
    const kit::Id id = kit::Id::of("titlebar-handle");
    widgets::register_widget(ctx, "region:titlebar", panel);
    // The bar's controls were interacted with first: a press they took began on a control.
    const kit::Input& input = ctx.input();
    // A drag can start in a later call than its press, so the answer is remembered until the next
    // primary press in the panel replaces it. No active widget, or the handle itself, counts as a
    // press on empty bar.
    const kit::Id memo = kit::Id::of("titlebar-press-on-widget");
    for (const auto& e : input.pointer_events())
        if (e.pressed && e.button == kit::Button::primary && panel.contains(e.pos))
            ctx.insert_temp<bool>(memo, !ctx.active().is_none() && ctx.active() != id);
    const kit::Response r = ui.interact(panel, id, kit::Sense::click_and_drag());
    widgets::announce(ctx, r, i18n::tr("Title bar"));
    if (fullscreen) return;
    const auto origin = input.press_origin(kit::Button::primary);
    const auto pointer = input.pointer();
    // Where the press began decides, not where the pointer is now: selecting text by dragging out
    // of the search box must not move the window. The pointer's position counts only when there is
    // no press.
    const bool in_search = (origin && search.contains(*origin)) || (!origin && pointer && search.contains(*pointer));
    if (in_search) return;
    if (r.double_clicked()) {
        // Read once, before either call, so that a restore is not followed by a maximize. Without
        // this callback the window counts as not maximized.
        const bool maximized = window.maximized && window.maximized();
        if (maximized && window.restore) window.restore();
        if (!maximized && window.maximize) window.maximize();
    }
    const bool* on_widget = ctx.get_temp<bool>(memo);
    if (r.drag_started() && input.button_down(kit::Button::primary) && !(on_widget && *on_widget) && window.start_move)
        window.start_move();
}

void show(ZorvaApp& app, kit::Ui& ui) {
    const Rect panel = ui.max_rect();
    Bar bar{app, ui, theme::tokens(ui.ctx())};
    ui.painter().rect_filled(panel, 0, bar.t.panel);
    const float margin = left_margin(app.chrome().drawn_title_bar, app.state().fullscreen);
    bar.left = panel.min.x + margin;
    bar.right = panel.max.x - 12;
    bar.y = panel.center().y;
    const std::optional<float> menu_width = app.chrome().native_menu ? std::nullopt : std::optional(menubar::bar_width(ui));
    const float w = search_width(bar.left, bar.right, menu_width);
    // Centred between the two edges rather than in the panel. A panel from 0 to 1200 with a margin
    // of 10 has edges 10 and 1188 and its centre at 599; with a native menu the box is 558 wide
    // and runs from 320 to 878.
    const float cx = (bar.left + bar.right) / 2;
    const Rect field{{cx - w / 2, bar.y - 14}, {cx + w / 2, bar.y + 14}};
    bar.left_row(field.min.x);
    bar.search(field);
    bar.filter_button(field);
    bar.actions();
    if (app.chrome().drawn_title_bar) window_handle(app.window(), app.state().fullscreen, ui, panel, field);
}

}  // namespace zorva::ui::panels::topbar
