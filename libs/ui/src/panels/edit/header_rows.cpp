// The rows above the develop sections: Auto, B&W, HDR and Reset; Sync and Auto Sync, or the
// automatic-sync notice; the profile row; the camera's local tone mapping.

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/edit/parts.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/develop/profiles.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;

// Lays the text out before claiming space, so the row grows with wrapped text but is at least 24
// high. The default infinite wrap width keeps the text on one line unless a caller passes a limit.
// Since the text is painted by hand, it also has to be registered as a Label widget here, or the
// widget list would not contain it.
void label(kit::Ui& ui, std::string_view text, float size, kit::Color32 colour,
           float wrap = std::numeric_limits<float>::infinity()) {
    const kit::Galley g =
        kit::Galley::layout(text, {.size = size, .family = kit::PROPORTIONAL_FAMILY, .wrap_width = wrap});
    const kit::Rect r = ui.allocate_space({g.size().x, std::max(g.size().y, 24.0f)});
    // Centres the text vertically in the claimed rect: text 15 high in a row of 24 starts 4.5
    // below the top.
    ui.painter().galley({r.min.x, r.center().y - g.size().y / 2}, g, colour);
    ui.ctx().register_widget({ui.next_auto_id(), kit::Role::Label, std::string(text), std::nullopt, false, true,
                              std::nullopt, r});
}

}  // namespace

std::string auto_sync_text(std::size_t selected) {
    using L = i18n::Locale;
    // The English form is the starting value, so it also serves a language that matches no case
    // below.
    std::string_view form = "Auto Sync: edits apply to {} photos";
    switch (i18n::language()) {
        case L::English: break;
        case L::SimplifiedChinese: form = "自动同步：编辑将应用于 {} 张照片"; break;
        case L::TraditionalChinese: form = "自動同步：編輯會套用至 {} 張照片"; break;
        case L::Japanese: form = "自動同期：編集は {} 枚の写真に適用されます"; break;
        case L::Portuguese: form = "Sincronização automática: as edições se aplicam a {} fotos"; break;
        case L::Spanish: form = "Sincronización automática: los ajustes se aplican a {} fotos"; break;
        case L::German: form = "Auto-Sync: Änderungen gelten für {} Fotos"; break;
        case L::Russian: form = "Автосинхронизация: правки применяются к {} фото"; break;
        case L::French: form = "Synchronisation auto : les retouches s’appliquent à {} photos"; break;
        case L::Ukrainian: form = "Автосинхронізація: зміни застосовуються до {} фото"; break;
        case L::Polish: form = "Autosynchronizacja: zmiany dotyczą {} zdjęć"; break;
        case L::Czech: form = "Automatická synchronizace: úpravy platí pro fotografie ({})"; break;
        case L::Italian: form = "Sincronizzazione automatica: le modifiche si applicano a {} foto"; break;
        case L::Georgian: form = "ავტოსინქრონიზაცია: ცვლილებები ვრცელდება {} ფოტოზე"; break;
    }
    // The form is chosen at run time, so fmt cannot check it while compiling. A translation needs
    // exactly one {}: with none the count is silently left out, and with a second one fmt throws a
    // format_error when the notice is drawn.
    return fmt::format(fmt::runtime(form), selected);
}

std::string profile_display_name(const ViewScope& scope, std::string_view id) {
    // An id that Profiles does not know falls through to the plain name "Color", which is returned
    // without translation.
    if (const auto info = engine::Profiles{scope.session}.info(id)) return std::string(i18n::profile_label(id, info->first));
    return "Color";
}

// Auto, B&W and HDR run their commands on the spot. Reset merely sets reset_request and leaves the
// work to the caller. The flag is never cleared here, so the caller must start it as false.
void quick_actions(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, bool& reset_request) {
    ui.horizontal([&](kit::Ui& row) {
        row.set_spacing({8, 8});
        // The && keeps the order: the command runs after a click, and the toast appears when the
        // command reports success.
        if (widgets::text_button(row, "auto", "Auto", false).clicked() && scope.commands.run_for_user("develop.auto", json::object()))
            scope.commands.toast_for(std::string(i18n::tr("Auto settings applied")), toast::SHORT_SECONDS);
        // Whether the button looks pressed depends on the treatment and the profile id together,
        // not on the treatment alone. The command gets no arguments, unlike HDR below, which names
        // the state it wants.
        const bool bw = develop::settings::renders_black_and_white(shown.treatment, shown.profile.id);
        if (widgets::text_button(row, "bw", "B&W", bw).clicked()) (void)scope.commands.run_for_user("develop.treatment", json::object());
        const kit::Response hdr = widgets::text_button(row, "hdr", "HDR", shown.hdr().enabled);
        row.on_hover_text(hdr, i18n::tr("Edit in HDR: highlights above SDR white, for HDR exports and displays"));
        // Sends the opposite of the state on display: with HDR shown as off, the command carries
        // enabled = true.
        if (hdr.clicked()) (void)scope.commands.run_for_user("develop.hdr", {{"enabled", !shown.hdr().enabled}});
        row.scope([&](kit::Ui& last) {
            const kit::Response reset = widgets::text_button(last, "reset", "Reset", false);
            last.on_hover_text(reset, reset_tip(scope, false));
            if (reset.clicked()) reset_request = true;
        });
    });
}

// The row for when automatic sync is off: its second button can just turn it on, so it sends on =
// true rather than a toggle. The way back is the button in auto_sync_notice.
void sync_row(const ViewScope& scope, kit::Ui& ui) {
    ui.horizontal([&](kit::Ui& row) {
        row.set_spacing({8, 8});
        const kit::Response sync = widgets::text_button(row, "syncSettings", "Sync…", false);
        row.on_hover_text(sync, i18n::tr("Sync the active photo's settings to the other selected photos"));
        if (sync.clicked()) (void)scope.commands.run_typed("dialog.syncSettings", json::object());
        if (widgets::text_button(row, "autoSyncOn", "Auto Sync", false).clicked())
            (void)scope.commands.run_for_user("develop.autoSync", {{"on", true}});
    });
}

void auto_sync_notice(const ViewScope& scope, kit::Ui& ui, std::size_t selected) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const std::string text = auto_sync_text(selected);
    // Shared by both layouts below, so the button keeps the same name and command whether it
    // stands beside the text or under it.
    const auto turn_off = [&](kit::Ui& at) {
        at.scope([&](kit::Ui& last) {
            if (widgets::text_button(last, "autoSyncOff", "Turn Off", false).clicked())
                (void)scope.commands.run_for_user("develop.autoSync", {{"on", false}});
        });
    };
    // The button follows the text on its line when both fit, else under it.
    constexpr float BUTTON = 72;
    // Measured without a wrap width, which gives the length of the whole text on one line, as the
    // test below needs.
    const float width = kit::Galley::layout(text, {.size = 12, .family = kit::PROPORTIONAL_FAMILY}).size().x;
    // The 8 is the row's own horizontal spacing and must match it. A text 200 wide needs 200 + 8 +
    // 72 = 280: a panel with 280 available puts both on one line, one with 279 takes the stacked
    // form.
    if (width + 8 + BUTTON <= ui.available_width()) {
        ui.horizontal([&](kit::Ui& row) {
            row.set_spacing({8, 4});
            label(row, text, 12, t.accent);
            turn_off(row);
        });
    } else {
        // Here the text may wrap at the panel's width, so a long translation grows downwards
        // instead of running past the edge.
        label(ui, text, 12, t.accent, ui.available_width());
        ui.add_space(4);
        turn_off(ui);
    }
}

// Two sets of settings are in play: the name on the dropdown comes from shown, while the menu is
// built from stored.
void profile_row(const panels::ToolsScope& scope, kit::Ui& ui, const DevelopSettings& shown, const DevelopSettings& stored) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.horizontal([&](kit::Ui& row) {
        row.set_spacing({8, 8});
        label(row, i18n::tr("Profile"), 13, t.text_weak);
        const std::string name = profile_display_name(scope, shown.profile.id);
        // Leaves room for the 28-wide browse button and one gap: with 300 available the dropdown
        // may take 300 - 28 - 8 = 264. The floor of 20 keeps the width positive in a very narrow
        // panel.
        const float width = std::max(row.available_width() - 28 - row.spacing().x, 20.0f);
        const kit::Response drop = widgets::dropdown_within(
            row, "profile", name, {.size = 15, .family = kit::PROPORTIONAL_FAMILY}, t.text, width);
        // Derived from the dropdown's id. The toggle and the popup below must use this same id, or
        // a click would open a popup that is not drawn.
        const kit::Id popup = drop.id.with("profileMenu");
        if (drop.clicked()) kit::Ui::toggle_popup(row.ctx(), popup);
        // Beside the window's right edge: moved in rather than cut off.
        row.popup_below_fitting(popup, drop, [&](kit::Ui& menu) { profile_menu(scope, menu, stored); });
        // A spacer with no height that pushes the browse button towards the right end when the
        // dropdown is narrower than its limit. The max keeps it from going negative when less than
        // 28 is left.
        row.allocate_space({std::max(row.available_width() - 28, 0.0f), 0});
        if (widgets::icon_button(row, "profileBrowser", icons::Icon::Browse, false, true, "Browse Profiles", 28, 28)
                .clicked()) {
            // Opening the panel can fail, and this row shows the error's message itself as a short
            // toast.
            if (auto r = scope.commands.run_typed("panel.profiles", json::object()); !r)
                scope.commands.toast_for(r.error().message, toast::SHORT_SECONDS);
        }
    });
}

void camera_local_tone_row(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown) {
    // Without a value from the check box nothing is sent. With one, the merge carries the single
    // field camera_local_tone inside profile, so the command names no other setting.
    if (const auto on = widgets::check_box(
            ui, "check:profile.cameraLocalTone", "Camera local tone mapping", shown.profile.camera_local_tone,
            "Apply the local tone mapping stored in the raw (Apple ProRAW), as the camera renders it"))
        (void)scope.commands.run_for_user("develop.merge", {{"settings", {{"profile", {{"camera_local_tone", *on}}}}},
                                              {"label", "Camera Local Tone Mapping"}});
}

}  // namespace zorva::ui::panels::edit
