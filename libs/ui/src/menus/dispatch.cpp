/*
 * Runs a UI command from its id and holds the handlers for docking, language, model setup and
 * denoise commands. run_ui_command looks the id up in the session's command table, then among the
 * id families, and calls the function it finds there. The outcome has three cases: std::nullopt
 * for no answer from here, a JSON value, or an error. Panel switching works on the shared UI state
 * and reports each change with a toast in the current language.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/base/log.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/docking/docking.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/model_setup.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;

struct PanelWords {
    std::string_view on, off;
};

// By locale code order.
constexpr std::array<PanelWords, i18n::Locale::COUNT> PANEL_WORDS = {{
    {"{} On", "{} Off"},
    {"已开启 {}", "已关闭 {}"},
    {"開啟{}", "關閉{}"},
    {"{}を有効にする", "{}を無効にする"},
    {"{} ativado", "{} desativado"},
    {"{}: activado", "{}: desactivado"},
    {"{} ein", "{} aus"},
    {"{}: вкл.", "{}: выкл."},
    {"{} : activé", "{} : désactivé"},
    {"{}: увімкнено", "{}: вимкнено"},
    {"{}: włączone", "{}: wyłączone"},
    {"{} zapnuto", "{} vypnuto"},
    {"{}: attivato", "{}: disattivato"},
    {"{}: ჩართულია", "{}: გამორთულია"},
}};

bool opens_detail(state::RightPanel panel) {
    using enum state::RightPanel;
    return panel == Edit || panel == Crop || panel == Remove || panel == Masking || panel == RedEye;
}

}  // namespace

std::string panel_toggled_text(i18n::Locale language, std::string_view label, bool on) {
    // The language's number picks the row, so a new locale needs its row at the same position. The
    // array's length comes from COUNT, so a row left out at the end would still compile and give
    // an empty text.
    const auto& words = PANEL_WORDS[static_cast<std::size_t>(language)];
    return fmt::format(fmt::runtime(on ? words.on : words.off), label);
}

// Asking for the panel already on screen closes it; any other request opens or raises it. Both
// ways then pass through the tool clean-up and end the running develop interaction.
void panel(const ViewScope& scope, state::RightPanel which, std::string_view label) {
    auto& ui = scope.state;
    const std::string shown(i18n::tr(label));
    // A tab hidden behind another panel comes forward rather than closing.
    if (ui.right == which && tools_on_screen(scope)) {
        ui.right = state::RightPanel::None;
        scope.commands.toast_for(panel_toggled_text(i18n::language(), shown, false), panels::toast::SHORT_SECONDS);
    } else {
        ui.right = which;
        scope.commands.toast_for(panel_toggled_text(i18n::language(), shown, true), panels::toast::SHORT_SECONDS);
        // Only opening a panel can change the view. Closing one leaves the user in Detail.
        if (opens_detail(which) && ui.view != state::ViewMode::Detail) ui.view = state::ViewMode::Detail;
    }
    // The white balance picker outlives a panel change, and Masking keeps whatever tool is set. In
    // the other cases a tool left from the former panel is dropped, on closing as well.
    if (which != state::RightPanel::Masking && ui.tool != "wbPicker") ui.tool.clear();
    (void)engine::DevelopEdits{scope.session}.end_interaction();
}

Outcome arm::ui_dock(const docking::DockScope& scope, std::string_view, const json& params) {
    return docking::command_impl(scope, false, params, false);
}
Outcome arm::ui_dock_reset(const docking::DockScope& scope, std::string_view, const json& params) {
    return docking::command_impl(scope, true, params, false);
}

Outcome arm::language_switch(const ViewScope& scope, std::string_view id, const json&) {
    const auto language = language_from_command(id);
    if (!language) return std::nullopt;
    // Both places have to change together: texts built here read i18n::language(), not the state.
    scope.state.language = *language;
    i18n::set_language(*language);
    return json(std::string(language->code()));
}

Outcome arm::model_setup_cancel(const TaskScope& scope, std::string_view, const json& params) {
    return model_setup::cancel(scope, params);
}

// Turning AI Denoise on while no model is installed is held back until one is.
Outcome arm::denoise_toggle(const TaskScope& scope, std::string_view id, const json& params) {
    // Only the inner error is reported, in the status and in the log. An empty outcome and a JSON
    // answer pass through untouched, and so does the error itself.
    auto held = model_setup::toggle(scope, params);
    if (held && !*held) {
        scope.state.runtime.status = held->error().message;
        base::log::warn("zorva_ui", fmt::format("{}: {}", id, held->error().message));
    }
    return held;
}

// A cancelled download gives up the action that waited for it; the engine cancels it.
Outcome arm::denoise_download_cancel(const TaskScope& scope, std::string_view, const json&) {
    scope.tasks.model_setup.pending.reset();
    return std::nullopt;
}

// Every id names one record at most, so the records are one look-up; the families
// ("section.", then "tool.") only take what no record names.
Outcome run_ui_command(ZorvaApp& app, std::string_view id, const json& params) {
    if (const auto* record = commands::record(app.session().command_table, id)) {
        // A record without a function ends the search with an empty outcome; the families aren't
        // tried for an id that a record names.
        if (record->run) return record->run(app, id, params);
        return std::nullopt;
    }
    if (const auto* family = commands::family(id); family && family->run) return family->run(app, id, params);
    return std::nullopt;
}

}  // namespace zorva::ui::menus
