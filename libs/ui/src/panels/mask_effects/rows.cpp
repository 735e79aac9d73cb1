// The effect row of the selected mask with its drop-down, the context menu of a preset's row
// in the mask-effect menu, and the group menu that moves presets between groups.

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/develop/document.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/mask_effects/menu.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::mask_effects {
namespace {

namespace ds = develop::settings;
namespace fx = engine::cmd::mask_effects;
using nlohmann::json;

// In the order of Locale::ALL.
constexpr std::array<std::string_view, i18n::Locale::COUNT> APPLY_SELECTED{
    "Apply to “{}” on Selected Photos", "应用到所选照片上的“{}”", "套用到所選照片上的「{}」",
    "選択した写真の「{}」に適用", "Aplicar a “{}” nas fotos selecionadas", "Aplicar a “{}” en las fotos seleccionadas",
    "Auf „{}“ in den ausgewählten Fotos anwenden", "Применить к «{}» на выбранных фото",
    "Appliquer à « {} » sur les photos sélectionnées", "Застосувати до «{}» на вибраних фото",
    "Apply to “{}” on Selected Photos", "Apply to “{}” on Selected Photos", "Apply to “{}” on Selected Photos",
    "Apply to “{}” on Selected Photos",
};

// About the largest the mask-effect menu grows: its widest, and its rows' area with the
// search field and the entries under it.
constexpr kit::Vec2 MENU_EXTENT{340, 640};

// Returns one width for a whole menu, so its rows line up: the widest label plus 24 for the space
// at its sides. Labels 80 and 120 wide give 144. An empty label only adds a zero-width candidate,
// which is why row_menu can pass one for an entry it won't draw.
float entries_width(std::initializer_list<std::string_view> labels) {
    float w = 0;
    for (const auto l : labels) w = std::max(w, kit::Galley::layout(l).size().x);
    return w + 24;
}

// The child scope keeps set_enabled to this one row, so the entries drawn after it aren't disabled
// too. The click is tested against `enabled` again, so a disabled entry can't report one.
bool entry(kit::Ui& ui, const std::string& label, float width, bool enabled = true) {
    bool clicked = false;
    ui.scope([&](kit::Ui& s) {
        s.set_enabled(enabled);
        const kit::Response r = widgets::menu_row(s, label, width);
        clicked = enabled && r.clicked();
    });
    return clicked;
}

// A row-menu entry running one command: its error is shown, its answer dropped.
void command_entry(const ViewScope& scope, kit::Ui& ui, std::string_view english, float width, std::string_view id, json params) {
    // `english` is both the key for the translation and part of the widget's registered name, so
    // the name stays the same in each interface language.
    const kit::Response r = widgets::menu_row(ui, std::string(i18n::tr(english)), width);
    widgets::register_widget(ui.ctx(), "maskEffectRow:", english, r.rect);
    if (!r.clicked()) return;
    (void)scope.commands.run_for_user(id, std::move(params));
    // Reached whether the command succeeded or failed, as its answer isn't looked at: one click
    // ends the menu.
    kit::close_current_menu();
}

// No active photo and no develop document both count as 0. The caller only asks for more than one
// mask, so in those cases its entry is disabled.
std::size_t masks_of_active(const ViewScope& scope) {
    const auto photo = scope.session.active();
    if (!photo) return 0;
    const auto doc = engine::DevelopReads{scope.session}.develop_of(*photo);
    return doc ? doc->handle()->masks.size() : 0;
}

}  // namespace

void effect_row(const panels::ToolsScope& scope, kit::Ui& ui, const ds::Mask& mask) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::optional<std::string> current = fx::matching_effect(scope.session, mask.adjust);
    // display_name only shapes the text on the button. `current` keeps the name as stored and is
    // what goes to menu().
    const std::string face = current ? display_name(*current) : std::string(i18n::tr("Custom"));
    const kit::TextLayout font{.size = 12, .family = theme::PROPORTIONAL};
    kit::FrameStyle style;
    style.margin = kit::Margin{24, 22, 2, 4};
    style.rounding = 0;
    ui.frame(style, [&](kit::Ui& inner) {
        inner.horizontal([&](kit::Ui& row) {
            const kit::Galley label = kit::Galley::layout(i18n::tr("Effect"), font);
            const auto [at, shown] = row.allocate_exact_size({label.size().x, 24}, kit::Sense::hover());
            row.painter().galley({at.min.x, at.center().y - label.size().y / 2}, label, t.text_dim);
            // The label is painted directly, not made by a widget, so it has to be registered by
            // hand to be listed.
            ctx.register_widget({shown.id, kit::Role::Label, std::string(i18n::tr("Effect")), std::nullopt, false, true,
                                 std::nullopt, at});
            // As wide as its text and chevron: the name is never cut.
            const float width = kit::Galley::layout(face, font).size().x + 34;
            const kit::Response drop = widgets::dropdown_within(row, "maskEffect", face, font, t.text, width);
            // The toggle and the popup calls below must use this same id, or a click would open
            // nothing.
            const kit::Id popup = drop.id.with("menu");
            if (drop.clicked()) {
                // Reset before the toggle, so the menu opens with a default MenuState and nothing
                // carries over from the last time it was open.
                ctx.insert_temp(kit::Id::of(MENU_STATE), MenuState{});
                kit::Ui::toggle_popup(ctx, popup);
            }
            // Kept inside the window: the panel sits at its right edge, often low.
            const kit::Rect screen = kit::screen_rect();
            kit::Response anchor = drop;
            // Zero where the menu fits, negative where it would pass the right edge. In a window
            // 1440 wide with the button at x 1200, 1440 - 1540 gives -100, so the menu starts at
            // 1100 and ends at 1440.
            const float shift = std::min(0.0f, screen.max.x - (drop.rect.min.x + MENU_EXTENT.x));
            // Only the copy is moved. The button itself stays where it was drawn.
            anchor.rect = {{drop.rect.min.x + shift, drop.rect.min.y}, {drop.rect.max.x + shift, drop.rect.max.y}};
            const auto body = [&](kit::Ui& b) { menu(scope, b, mask, current); };
            // Above only if the menu doesn't fit below and does fit above; where neither holds, it
            // goes below. With a window 900 high and the button from 700 to 724, 724 + 640 passes
            // 900 and 700 - 640 = 60 is still inside, so it opens above.
            if (drop.rect.max.y + MENU_EXTENT.y > screen.max.y && drop.rect.min.y - MENU_EXTENT.y >= screen.min.y) {
                row.popup_above(popup, anchor, body);
            } else {
                row.popup_below(popup, anchor, body);
            }
        });
    });
}

void row_menu(const ViewScope& scope, kit::Ui& ui, const ds::Mask& mask, std::string_view name, bool favorite) {
    kit::Context& ctx = ui.ctx();
    const std::string all = std::string(i18n::tr("Apply to All Masks"));
    const bool selected = scope.session.library.view.selection.size() > 1;
    // The pattern is picked at run time by the language's index, hence fmt::runtime. The mask's
    // name is an argument and not part of the pattern, so braces in it are plain text.
    const std::string on_selected = fmt::format(
        fmt::runtime(APPLY_SELECTED[static_cast<std::size_t>(i18n::language())]), mask.name);
    const std::string_view fav = favorite ? "Remove from Favorites" : "Add to Favorites";
    // This list has to match the entries drawn below. A new entry left out of it could have text
    // wider than its row.
    const float width = entries_width({all, selected ? std::string_view(on_selected) : std::string_view(),
                                       i18n::tr("Update with Current Settings"), i18n::tr("Rename…"),
                                       i18n::tr("Duplicate"), i18n::tr(fav), i18n::tr("Move to Group"),
                                       i18n::tr("Delete…")});
    const std::string preset(name);
    // With one mask or none the entry stays in its place but can't be clicked.
    if (entry(ui, all, width, masks_of_active(scope) > 1)) {
        apply(scope, ctx, preset, {{"all", true}});
        kit::close_current_menu();
    }
    if (selected) {
        // The click is carried out of the scope, so the preset is applied and the menu closed
        // after the row and its hover text are done.
        bool clicked = false;
        ui.scope([&](kit::Ui& s) {
            const kit::Response r = widgets::menu_row(s, on_selected, width);
            s.on_hover_text(r, i18n::tr("Also the masks of the same name on the other selected photos"));
            clicked = r.clicked();
        });
        if (clicked) {
            apply(scope, ctx, preset, {{"id", mask.id}, {"photos", "selected"}});
            kit::close_current_menu();
        }
    }
    widgets::menu_separator(ui);
    command_entry(scope, ui, "Update with Current Settings", width, "mask.updateEffect", {{"name", preset}, {"id", mask.id}});
    if (entry(ui, std::string(i18n::tr("Rename…")), width)) {
        dialogs::prompt(scope.state, "Rename Effect Preset", "Preset name", preset, "mask.renameEffect",
                        json{{"name", preset}}, "to");
        kit::close_current_menu();
    }
    command_entry(scope, ui, "Duplicate", width, "mask.duplicateEffect", {{"name", preset}});
    // The label and the value sent both come from `favorite`, so the entry does what it says: a
    // favorite is sent false, another preset true.
    command_entry(scope, ui, fav, width, "mask.favoriteEffect", {{"name", preset}, {"favorite", !favorite}});
    // group_menu takes a list, so one preset is passed as a list of one.
    widgets::menu_button(ui, i18n::tr("Move to Group"), [&](kit::Ui& sub) { group_menu(scope, sub, {preset}); });
    widgets::menu_separator(ui);
    if (entry(ui, std::string(i18n::tr("Delete…")), width)) {
        // Nothing is deleted here: the click only opens the dialog, which gets its own copy of the
        // name.
        scope.state.dialog = state::Dialog(state::dialogs::DeleteEffectPresets{{preset}});
        kit::close_current_menu();
    }
}

void group_menu(const ViewScope& scope, kit::Ui& ui, const std::vector<std::string>& names) {
    std::vector<std::string> groups;
    // These are copies of the names, so a command run from the loop below can change the presets
    // without disturbing it. The group with no name is skipped, as None has its own entry.
    for (const fx::MenuGroup& g : fx::menu_order(scope.session.library.prefs.mask_effects))
        if (!g.name.empty()) groups.push_back(g.name);
    float width = entries_width({i18n::tr("None"), i18n::tr("New Group…")});
    // The users' group names get the same margin of 24 as entries_width adds, so they can widen
    // the menu but never narrow it.
    for (const auto& g : groups) width = std::max(width, kit::Galley::layout(g).size().x + 24);
    const auto move_to = [&](std::string group) {
        (void)scope.commands.run_for_user("mask.setEffectGroup", {{"names", names}, {"group", std::move(group)}});
        kit::close_current_menu();
    };
    for (const auto& g : groups)
        if (entry(ui, g, width)) move_to(g);
    // An empty group name takes the presets out of their group.
    if (entry(ui, std::string(i18n::tr("None")), width)) move_to("");
    widgets::menu_separator(ui);
    if (entry(ui, std::string(i18n::tr("New Group…")), width)) {
        // The same command as move_to, with the typed name going in as "group" in place of a
        // picked one.
        dialogs::prompt(scope.state, "New Effect Group", "Group name", "", "mask.setEffectGroup", json{{"names", names}},
                        "group");
        kit::close_current_menu();
    }
}

}  // namespace zorva::ui::panels::mask_effects
