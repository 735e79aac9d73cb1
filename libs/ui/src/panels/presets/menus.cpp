// The presets panel's menus: the header's More menu (thumbnails, import, export) and a row's
// context menu (favourite; for a user preset update, rename, move to a group and delete).

#include <algorithm>
#include <array>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "panels/presets/parts.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/choosers.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::presets {
namespace {

using nlohmann::json;

// The prompts' texts, translated by the dialog host.
// translated
constexpr std::array<std::string_view, 4> PRESET_PROMPTS{"Rename Preset", "Preset name", "Move Preset to New Group",
                                                         "Group name"};
// The More menu's check box and the favourite entry's two texts.
// translated
constexpr std::array<std::string_view, 3> PRESET_MENU_TEXTS{"Show Thumbnails", "Add to Favorites",
                                                            "Remove from Favorites"};

// The click is carried out of the scope through `clicked`, and `enabled` is tested again there, so
// a disabled entry returns false whatever the widget reports. Only an accepted click closes the
// popup, and it does so before the caller runs its command.
bool menu_item(kit::Ui& menu, std::string_view label, bool enabled = true) {
    bool clicked = false;
    menu.scope([&](kit::Ui& s) {
        s.set_enabled(enabled);
        clicked = s.selectable(false, label).clicked() && enabled;
    });
    if (clicked) ImGui::CloseCurrentPopup();
    return clicked;
}

}  // namespace

void more_menu(PanelFrame& f, kit::Ui& menu) {
    auto& state = f.scope.state;
    // The check box doesn't go through menu_item, so ticking it leaves the menu open. The box
    // yields a value only on a change, and that value becomes the new state.
    if (const auto on = widgets::check_box(menu, "presetMenu:thumbnails", PRESET_MENU_TEXTS[0], state.preset_thumbs))
        state.preset_thumbs = *on;
    widgets::menu_separator(menu);
    if (menu_item(menu, i18n::tr("Import Presets…"))) (void)f.scope.commands.run_for_user("file.importPresets", json::object());
    const auto& list = f.scope.session.library.presets.presets;
    // Export needs at least one preset that isn't built in; for an empty list any_of is false and
    // the entry is disabled.
    const bool any_user = std::ranges::any_of(list, [](const Preset& p) { return !p.builtin; });
    if (menu_item(menu, i18n::tr("Export User Presets…"), any_user))
        (void)f.scope.commands.run_for_user("file.exportPresets", json::object());
}

void row_menu(PanelFrame& f, kit::Ui& menu, const Preset& preset) {
    const PresetsScope& scope = f.scope;
    // Built once and shared by the entries that need nothing but the preset's id.
    const json id{{"id", preset.id}};
    // Both texts run the same command with the same arguments; only the wording follows the
    // present state, index 2 for a favourite and 1 otherwise.
    if (menu_item(menu, i18n::tr(PRESET_MENU_TEXTS[preset.favorite ? 2 : 1])))
        (void)scope.commands.run_for_user("preset.favorite", id);
    // A built-in preset gets the favourite entry alone, as everything below changes or deletes the
    // preset itself.
    if (preset.builtin) return;
    widgets::menu_separator(menu);
    // Needs an active photo. The typed run hands back the error, so that the toast can show either
    // the preset's name or the reason for the failure.
    if (menu_item(menu, i18n::tr("Update with Current Settings"), f.active.has_value())) {
        if (auto r = scope.commands.run_typed("preset.update", id))
            scope.commands.toast_for(i18n::preset_updated(preset.name), toast::SHORT_SECONDS);
        else
            scope.commands.toast_for(r.error().message, toast::SHORT_SECONDS);
    }
    if (menu_item(menu, i18n::tr("Rename…")))
        dialogs::prompt(scope.state, std::string(PRESET_PROMPTS[0]), std::string(PRESET_PROMPTS[1]), preset.name,
                        "preset.rename", id, "name");
    widgets::menu_button(menu, i18n::tr("Move to Group"), [&](kit::Ui& sub) {
        for (const Group& g : *f.groups) {
            // Groups holding nothing but built-in presets aren't offered, nor is the group the
            // preset is already in. With a user preset in B and groups A (built-in only), B and C
            // (both with user presets), the list shows C.
            if (!g.any_user || g.name == preset.group) continue;
            if (menu_item(sub, g.name)) (void)scope.commands.run_for_user("preset.move", {{"id", preset.id}, {"group", g.name}});
        }
        // Same command as the entries above; the prompt gets the id as the arguments and "group"
        // as the key, the two parts of the object built in the loop.
        if (menu_item(sub, i18n::tr("New Group…")))
            dialogs::prompt(scope.state, std::string(PRESET_PROMPTS[2]), std::string(PRESET_PROMPTS[3]), "",
                            "preset.move", id, "group");
    });
    widgets::menu_separator(menu);
    if (menu_item(menu, i18n::tr("Delete Preset"))) (void)scope.commands.run_for_user("preset.delete", id);
}

}  // namespace zorva::ui::panels::presets
