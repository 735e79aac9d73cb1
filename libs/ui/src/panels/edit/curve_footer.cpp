// The preset row under the curve plot (the matching preset, its menu and Reset) and the
// plot's own reset menu. Everything here is a command; the presets are the engine's.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "panels/edit/parts.h"
#include "zorva/engine/cmd/develop/curves.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/services.h"
#include "zorva/engine/session.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;
namespace curves = engine::cmd::curves;

// The prompt's texts, translated by the dialog host.
// translated
constexpr std::array<std::string_view, 2> SAVE_PROMPT{"Save Point Curve Preset", "Preset name"};

// A user's preset name is shown as it was typed; a built-in one is translated. For a user preset
// the view points into `p`, so it must not outlive the preset.
std::string_view preset_shown(const curves::CurvePreset& p) { return p.builtin ? i18n::tr(p.name) : p.name; }

// A menu entry, shown disabled unless `enabled`; whether it was clicked.
bool menu_entry(kit::Ui& menu, std::string_view label, bool selected, bool enabled, std::string_view name,
                kit::Response* out = nullptr) {
    bool clicked = false;
    menu.scope([&](kit::Ui& s) {
        // The entry has a scope of its own so that disabling it does not grey out the entries
        // after it.
        s.set_enabled(enabled);
        const kit::Response r = s.selectable(selected, label);
        if (!name.empty()) widgets::register_widget(s.ctx(), std::string(name), r.rect);
        if (out) *out = r;
        // The test of `enabled` is repeated here, so a disabled entry reports no click whatever
        // the widget returns.
        clicked = enabled && r.clicked();
    });
    return clicked;
}

// Lists the presets, then save, import and export. `matching` is the name found by `curve_footer`
// for the current curve; when empty, no entry is marked.
void preset_menu(const ViewScope& scope, kit::Ui& menu, const std::optional<std::string>& matching) {
    const theme::Tokens t = theme::tokens(menu.ctx());
    // Takes no height; it holds the menu at least 180 wide however short the names are.
    menu.allocate_space({180, 0});
    const std::vector<curves::CurvePreset> presets = curves::all_presets(scope.session);
    // Also decides below whether export is enabled and whether the deletion hint is shown.
    const bool any_user = std::ranges::any_of(presets, [](const auto& p) { return !p.builtin; });
    bool separated = false;
    for (const curves::CurvePreset& p : presets) {
        // One separator, ahead of the first user preset. This counts on `all_presets` listing the
        // built-in ones first: one that came later would appear below the line.
        if (!p.builtin && !separated) {
            widgets::menu_separator(menu);
            separated = true;
        }
        kit::Response entry;
        // The widget id, the comparison and the command all use the untranslated name; only the
        // visible text depends on the language.
        if (menu_entry(menu, preset_shown(p), matching == p.name, true, fmt::format("curvePreset:{}", p.name), &entry)) {
            (void)scope.commands.run_for_user("curve.applyPreset", {{"name", p.name}});
            ImGui::CloseCurrentPopup();
        }
        // Built-in presets get no context menu, so deletion is offered for user presets alone.
        if (p.builtin) continue;
        menu.context_menu(entry, [&](kit::Ui& sub) {
            if (sub.selectable(false, i18n::tr("Delete Preset")).clicked()) {
                (void)scope.commands.run_for_user("curve.deletePreset", {{"name", p.name}});
                ImGui::CloseCurrentPopup();
            }
        });
    }
    widgets::menu_separator(menu);
    // Saving is disabled while the curve matches "Linear". An empty `matching` differs from that
    // name, so a custom curve can be saved.
    if (menu_entry(menu, i18n::tr("Save Point Curve…"), false, matching != "Linear", "curvePresetMenu:save")) {
        // Nothing is saved at this point: the dialog is given the command to run, its arguments so
        // far and the key `name`, and this menu closes.
        dialogs::prompt(scope.state, std::string(SAVE_PROMPT[0]), std::string(SAVE_PROMPT[1]), "", "curve.savePreset",
                        json::object(), "name");
        ImGui::CloseCurrentPopup();
    }
    if (menu_entry(menu, i18n::tr("Import Presets…"), false, bool(scope.services.pick_curve_presets),
                   "curvePresetMenu:import")) {
        (void)scope.commands.run_for_user("file.importCurvePresets", json::object());
        ImGui::CloseCurrentPopup();
    }
    // Export needs both the save service and at least one user preset; import above needs just its
    // own service. An unset service leaves the entry visible but disabled.
    if (menu_entry(menu, i18n::tr("Export Presets…"), false, bool(scope.services.save_curve_presets) && any_user,
                   "curvePresetMenu:export")) {
        (void)scope.commands.run_for_user("file.exportCurvePresets", json::object());
        ImGui::CloseCurrentPopup();
    }
    if (any_user) {
        const kit::Galley g = kit::Galley::layout(i18n::tr("Right-click a preset to delete it"), {.size = 11});
        menu.painter().galley(menu.allocate_space(g.size()).min, g, t.text_weak);
    }
}

// "Reset {} Channel" in the UI language.
std::string reset_channel_text(std::string_view name) {
    using L = i18n::Locale;
    // As in `channel_hover`, each form needs exactly one `{}`, since fmt checks it at run time.
    // Here the name arrives already translated: German with "Rot" gives "Kanal Rot zurücksetzen".
    std::string_view form = "Reset {} Channel";
    switch (i18n::language()) {
        case L::English: break;
        case L::SimplifiedChinese: form = "重置{}通道"; break;
        case L::TraditionalChinese: form = "重設{}色版"; break;
        case L::Japanese: form = "{}チャンネルをリセット"; break;
        case L::Portuguese: form = "Redefinir canal {}"; break;
        case L::Spanish: form = "Restablecer canal {}"; break;
        case L::German: form = "Kanal {} zurücksetzen"; break;
        case L::Russian: form = "Сбросить канал {}"; break;
        case L::French: form = "Réinitialiser le canal {}"; break;
        case L::Ukrainian: form = "Скинути канал {}"; break;
        case L::Polish: form = "Resetuj kanał {}"; break;
        case L::Czech: form = "Obnovit kanál {}"; break;
        case L::Italian: form = "Ripristina canale {}"; break;
        case L::Georgian: form = "{} არხის ჩამოყრა"; break;
    }
    return fmt::format(fmt::runtime(form), name);
}

}  // namespace

void curve_footer(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // Looked up from the curve itself in each frame, so no chosen preset is remembered: as soon as
    // an edit moves the curve away from a preset, the face falls back to "Custom".
    const std::optional<std::string> matching = engine::cmd::curves::matching_preset(scope.session, shown.curve);
    std::string face = std::string(i18n::tr("Custom"));
    if (matching) {
        face = *matching;
        // A user preset that happens to share a word with the translation table must still be
        // shown as typed, hence the check for a built-in name.
        if (engine::cmd::curves::is_builtin_name(*matching)) face = std::string(i18n::tr(*matching));
    }
    ui.frame({.margin = kit::Margin{24, 22, 2, 4}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        f.horizontal([&](kit::Ui& row) {
            const kit::Galley label = kit::Galley::layout(i18n::tr("Point Curve"), {.size = 12});
            const kit::Rect at = row.allocate_space({label.size().x, 24});
            row.painter().galley({at.min.x, at.center().y - label.size().y / 2}, label, t.text_dim);
            const kit::TextLayout font{.size = 12};
            // The dropdown is as wide as its text plus 20, so it grows and shrinks with the
            // preset's name.
            const float width = kit::Galley::layout(face, font).size().x + 20;
            const kit::Response drop = widgets::dropdown_within(row, "curvePreset", face, font, t.text, width);
            // Derived from the dropdown's id; the toggle and the popup below must use the same
            // value or a click would open nothing.
            const kit::Id popup = drop.id.with("curvePresetMenu");
            if (drop.clicked()) kit::Ui::toggle_popup(row.ctx(), popup);
            row.popup_below(popup, drop, [&](kit::Ui& menu) { preset_menu(scope, menu, matching); });
            // The width is reserved before the button is drawn, so it is measured from the same
            // "Reset" text.
            at_right_end(row, {text_button_width("Reset"), 24}, [&](kit::Ui& end) {
                const kit::Response r = widgets::text_button(end, "curveReset", "Reset", false);
                end.on_hover_text(r, i18n::tr("Reset all curves: point curves (all channels) and parametric (double-click a channel to reset only that one)"));  // NOLINT
                if (r.clicked() || r.activated()) (void)scope.commands.run_for_user("curve.reset", {{"channel", "all"}});
            });
        });
    });
}

// `channel` is the name of the curve on show, as `curve_editor` passes it: "parametric" or the
// name of a point list.
void curve_reset_menu(const ViewScope& scope, kit::Ui& menu, std::string_view channel) {
    std::string first;
    if (channel == "parametric") {
        first = std::string(i18n::tr("Reset Parametric Curve"));
    } else {
        // translated
        static constexpr std::array<std::string_view, 4> NAMES{"Red", "Green", "Blue", "RGB"};
        // Picks the place in `NAMES`, whose order must match: "green" gives 1, and any name that
        // is not a colour gives 3, shown as RGB.
        const std::size_t i = channel == "red" ? 0 : channel == "green" ? 1 : channel == "blue" ? 2 : 3;
        first = reset_channel_text(i18n::tr(NAMES[i]));
    }
    // The command gets `channel` unchanged, while `channel_button` sends a name from
    // `curve::CHANNELS`, so `curve.reset` has to accept both.
    if (menu_entry(menu, first, false, true, "curveMenu:resetChannel")) {
        (void)scope.commands.run_for_user("curve.reset", {{"channel", channel}});
        ImGui::CloseCurrentPopup();
    }
    // Sends the same "all" as the footer's Reset button, so the two must stay alike.
    if (menu_entry(menu, i18n::tr("Reset All Curves"), false, true, "curveMenu:resetAll")) {
        (void)scope.commands.run_for_user("curve.reset", {{"channel", "all"}});
        ImGui::CloseCurrentPopup();
    }
}

}  // namespace zorva::ui::panels::edit
