// The in-window menu bar: six titles (or one "Menu" button when they do not fit), their
// drop-down levels and submenus, and the item chosen run after drawing.

#include <array>
#include <span>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/menus/menu_level.h"
#include "zorva/ui/menus/menubar.h"
#include "menubar_parts.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/shortcut_text.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::menubar {
namespace {

using kit::Rect;
using i18n::tr;

constexpr std::array<std::string_view, 6> BAR_TITLES{"File", "Edit", "View", "Photo", "Window", "Help"};
constexpr float TITLE_SIZE = 13.0f;
constexpr float TITLE_PADDING = 24.0f;
constexpr float MENU_MIN_WIDTH = 220.0f;
constexpr std::string_view ROW_INDENT = "      ";

struct Chosen {
    std::string id;
    nlohmann::json params;
};

kit::Galley title_galley(std::string_view title) {
    return kit::Galley::layout(tr(title), {.size = TITLE_SIZE, .family = kit::PROPORTIONAL_FAMILY});
}

float title_width(std::string_view title) { return title_galley(title).size().x + TITLE_PADDING; }

nlohmann::json params_of(const MenuNode& n) {
    return n.params ? zorva::json::parse_text(*n.params) : nlohmann::json(nullptr);
}

// A row opening a nested level of depth + 1; registered as "menusub:" + the English label.
void submenu_row(kit::Ui& ui, std::string_view english, std::string_view text, std::uint32_t depth,
                 const std::function<void(kit::Ui&)>& content) {
    // In the item rows' ink: the toolkit's dimmed text made every sub-menu look disabled.
    ImGui::PushStyleColor(ImGuiCol_Text, theme::tokens(ui.ctx()).text.to_imgui());
    const widgets::MenuOpen shown = widgets::menu_button_shown(ui, text, [&](kit::Ui& sub) {
        menu_level::level(sub, depth + 1, sub.cursor().y, content);
    });
    ImGui::PopStyleColor();
    widgets::register_widget(ui.ctx(), fmt::format("menusub:{}", english), shown.response.rect);
    if (shown.open) menu_level::record_anchor(ui.ctx(), depth + 1, shown.response.rect);
}

float menu_width(const std::vector<MenuNode>& nodes, bool mac) {
    float widest = MENU_MIN_WIDTH;
    for (const MenuNode& n : nodes) {
        if (n.kind == MenuNode::Kind::separator) continue;
        std::string text(ROW_INDENT);
        text += n.kind == MenuNode::Kind::item ? display_item_label(n) : std::string(tr(n.label));
        float w = kit::Galley::layout(text).size().x + 24;
        if (n.shortcut) w += kit::Galley::layout(widgets::shortcut_text(*n.shortcut, mac)).size().x + 24;
        widest = std::max(widest, w);
    }
    return widest;
}

// A separator line across the menu's rows.
void separator_row(kit::Ui& ui, float width) {
    const Rect rect = ui.allocate_space({width, 7});
    ui.painter().line_segment({rect.min.x, rect.center().y}, {rect.max.x, rect.center().y},
                              {1, theme::tokens(ui.ctx()).control_border});
}

void item_row(kit::Ui& ui, const MenuNode& n, float width, bool mac, std::optional<Chosen>& chosen) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::string label = std::string(ROW_INDENT) + display_item_label(n);
    const kit::Galley g = kit::Galley::layout(label);
    ui.scope([&](kit::Ui& s) {
        s.set_enabled(n.enabled);
        const auto [rect, r] = s.allocate_exact_size({width, g.size().y + 2}, kit::Sense::click_only());
        if (r.hovered() && r.enabled)
            s.painter().rect_filled({{rect.min.x - 4, rect.min.y}, {rect.max.x + 4, rect.max.y}}, 3, t.control_hover);
        const kit::Color32 ink = r.enabled ? t.text : t.text_disabled;
        s.painter().galley({rect.min.x, rect.center().y - g.size().y / 2}, g, ink);
        if (n.shortcut) {
            const kit::Galley k = kit::Galley::layout(widgets::shortcut_text(*n.shortcut, mac));
            s.painter().galley({rect.max.x - k.size().x, rect.center().y - k.size().y / 2}, k,
                               r.enabled ? t.text_weak : t.text_disabled);
        }
        if (n.checked && *n.checked)
            icons::paint_with(s.painter(), Rect::from_center_size({rect.min.x + 11, rect.center().y}, {13, 13}),
                              icons::Icon::Check, ink);
        ctx.register_widget({r.id, kit::Role::MenuItem, label.substr(ROW_INDENT.size()), std::nullopt,
                             n.checked.value_or(false), r.enabled, std::nullopt, rect});
        if (r.clicked() && r.enabled) {
            chosen = Chosen{std::string(n.id), params_of(n)};
            ImGui::CloseCurrentPopup();
        }
    });
}

void nodes_ui(const ViewScope& scope, kit::Ui& ui, const std::vector<MenuNode>& nodes, bool mac,
              std::optional<Chosen>& chosen, std::uint32_t depth) {
    const float width = menu_width(nodes, mac);
    for (const MenuNode& n : nodes) {
        switch (n.kind) {
            case MenuNode::Kind::separator: separator_row(ui, width); break;
            case MenuNode::Kind::item: item_row(ui, n, width, mac, chosen); break;
            case MenuNode::Kind::submenu:
                submenu_row(ui, n.label, std::string(ROW_INDENT) + std::string(tr(n.label)), depth,
                            [&](kit::Ui& sub) { nodes_ui(scope, sub, n.children, mac, chosen, depth + 1); });
                break;
        }
    }
}

kit::Id hover_memo() { return kit::Id::of("bn-menubar-hover-opened"); }
// The menu that was open when a title was pressed, until the release.
kit::Id press_memo() { return kit::Id::of("bn-menubar-pressed-open"); }

// A title, hovered and clicked by where the pointer is: the toolkit blocks the windows
// behind an open popup, and the bar must see the pointer over the other titles.
struct Title {
    std::string_view english;
    kit::Response response;
    kit::Id popup;
    bool hovered = false, clicked = false, pressed = false;
};

Title title_at(const kit::Context& ctx, std::string_view english, const kit::Response& r, kit::Id popup) {
    Title t{english, r, popup};
    const auto pointer = ctx.input().pointer();
    t.hovered = pointer && r.rect.contains(*pointer);
    for (const auto& e : ctx.input().pointer_events()) {
        if (e.button != kit::Button::primary || !r.rect.contains(e.pos)) continue;
        if (e.pressed) t.pressed = true;
        else if (e.click_count > 0 && !e.was_drag) t.clicked = true;
    }
    return t;
}

// Each frame, before the popups are shown: once one menu is open, hovering another title
// opens that one; clicking a title opened by hovering keeps it open.
void switch_menus(kit::Context& ctx, std::vector<Title>& titles) {
    const auto open = std::ranges::find_if(titles, [&](const Title& t) { return kit::Ui::is_popup_open(ctx, t.popup); });
    std::optional<kit::Id> hover_opened;
    if (const auto* kept = ctx.get_temp<std::optional<kit::Id>>(hover_memo())) hover_opened = *kept;
    if (open == titles.end()) {
        for (Title& t : titles)
            if (t.clicked) kit::Ui::toggle_popup(ctx, t.popup);
        hover_opened.reset();
    } else {
        if (hover_opened != open->popup) hover_opened.reset();
        bool any_hovered = false;
        for (Title& t : titles) {
            any_hovered = any_hovered || t.hovered;
            if (t.clicked && hover_opened == t.popup) {
                // The click that would close it leaves it open.
                hover_opened.reset();
            } else if (t.clicked) {
                kit::Ui::toggle_popup(ctx, t.popup);
                hover_opened.reset();
            } else if (t.hovered && t.popup != open->popup) {
                kit::Ui::open_popup(ctx, t.popup);
                hover_opened = t.popup;
                shell::request_repaint();
            }
        }
        if (hover_opened && !any_hovered) hover_opened.reset();
    }
    ctx.insert_temp(hover_memo(), hover_opened);
}

// The title buttons: `english` shown translated, registered as "menu:" + `name`; a click on
// one toggles its popup, and once one is open hovering another opens that one.
std::vector<Title> title_buttons(kit::Ui& ui, std::span<const std::string_view> english,
                                 std::span<const std::string_view> names) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const float height = ui.max_rect().height();
    std::vector<Title> titles;
    const kit::Vec2 spacing = ui.spacing();
    ui.set_spacing({0, spacing.y});
    for (std::size_t i = 0; i < english.size(); ++i) {
        const kit::Galley g = title_galley(english[i]);
        const kit::Id id = ui.make_persistent_id(fmt::format("menubar-{}", names[i]));
        const Rect rect = ui.allocate_space({g.size().x + TITLE_PADDING, height});
        const kit::Response r = ui.interact(rect, id, kit::Sense::click_only());
        const kit::Id popup = id.with("menu");
        Title title = title_at(ctx, english[i], r, popup);
        if (title.hovered || kit::Ui::is_popup_open(ctx, popup)) ui.painter().rect_filled(rect.shrink(2), 4, t.control_hover);
        ui.painter().galley(rect.center() - g.size() * 0.5f, g, t.text);
        widgets::register_widget(ctx, fmt::format("menu:{}", names[i]), rect);
        widgets::announce(ctx, r, tr(english[i]));
        titles.push_back(title);
    }
    ui.set_spacing(spacing);
    // A press on a title closes the open menu as a click outside it: it stays open until the
    // click (the release) decides.
    std::optional<kit::Id> pressed_open;
    if (const auto* kept = ctx.get_temp<std::optional<kit::Id>>(press_memo())) pressed_open = *kept;
    if (pressed_open && !kit::Ui::is_popup_open(ctx, *pressed_open)) kit::Ui::open_popup(ctx, *pressed_open);
    if (std::ranges::any_of(titles, [](const Title& title) { return title.pressed; })) {
        pressed_open.reset();
        for (const Title& title : titles)
            if (kit::Ui::is_popup_open(ctx, title.popup)) pressed_open = title.popup;
    } else if (!ctx.input().button_down(kit::Button::primary)) {
        pressed_open.reset();
    }
    ctx.insert_temp(press_memo(), pressed_open);
    switch_menus(ctx, titles);
    return titles;
}

// The menu tree, built the first time an open menu asks for it in a frame: with every menu
// closed, building it (every item's label, shortcut and state) was most of the bar's frame.
class LazyTree {
public:
    explicit LazyTree(ZorvaApp& app) : app_(app) {}
    const Tree& get() {
        if (!tree_) tree_ = menu_bar(app_);
        return *tree_;
    }
    bool built() const { return tree_.has_value(); }

private:
    ZorvaApp& app_;
    std::optional<Tree> tree_;
};

float full_bar(const ViewScope& scope, kit::Ui& ui, LazyTree& tree, bool mac, std::optional<Chosen>& chosen) {
    const float left = ui.cursor().x;
    const std::vector<Title> titles = title_buttons(ui, BAR_TITLES, BAR_TITLES);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        ui.popup_below(titles[i].popup, titles[i].response, [&](kit::Ui& menu) {
            const auto& nodes = tree.get()[i].second;
            menu_level::level(menu, 1, menu.cursor().y,
                              [&](kit::Ui& body) { nodes_ui(scope, body, nodes, mac, chosen, 1); });
        });
    }
    return ui.cursor().x - left;
}

// The six menus as submenus of one "Menu" button.
float narrow_bar(const ViewScope& scope, kit::Ui& ui, LazyTree& tree, bool mac, std::optional<Chosen>& chosen) {
    const float left = ui.cursor().x;
    // translated
    constexpr std::string_view MENU[] = {"Menu"};
    constexpr std::string_view ALL[] = {"all"};
    const std::vector<Title> titles = title_buttons(ui, MENU, ALL);
    ui.popup_below(titles[0].popup, titles[0].response, [&](kit::Ui& menu) {
        menu_level::level(menu, 1, menu.cursor().y, [&](kit::Ui& body) {
            for (const auto& [title, nodes] : tree.get())
                submenu_row(body, title, tr(title), 1,
                            [&, &nodes = nodes](kit::Ui& sub) { nodes_ui(scope, sub, nodes, mac, chosen, 2); });
        });
    });
    return ui.cursor().x - left;
}

}  // namespace

float bar_width(kit::Ui&) {
    float sum = 0;
    for (std::string_view title : BAR_TITLES) sum += title_width(title);
    return sum;
}

float show_in_window(ZorvaApp& app, kit::Ui& ui, float width) {
    LazyTree tree(app);
    // This build's toolkit never reports macOS.
    constexpr bool mac = false;
    std::optional<Chosen> chosen;
    const float used = bar_width(ui) <= width ? full_bar(app, ui, tree, mac, chosen) : narrow_bar(app, ui, tree, mac, chosen);
    // The answers the closed menus' items wait on stay as fresh as when the tree was built
    // in every frame, so that a menu opened shows them at once.
    if (!tree.built()) parts::ask_what_items_wait_on(app, app.kit());
    if (chosen) {
        const auto result = run_item(app, chosen->id, std::move(chosen->params));
        if (!result && (chosen->id == "app.export" || chosen->id == "app.exportPrevious"))
            app.toast_for(result.error(), 1.4);
    }
    return used;
}

}  // namespace zorva::ui::menubar
