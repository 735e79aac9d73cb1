/*
 * Carries out the application-wide menu commands. Each arm function receives a scope or the whole
 * app, the command's id and its JSON parameters; many pass these on to a settings, dialog or task
 * module. The others work on shared state directly, by replacing the current dialog, setting the
 * quit flag or clearing the keymap, and answer with null. Commands that show a file or folder
 * outside the app meet in reveal(), which reports failures to the caller.
 */
#include <array>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/settings/settings_scope.h"
#include "zorva/ui/tasks/model_setup.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/tasks/lightroom_import.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/tasks/slideshow_export.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
namespace kinds = state::dialogs;

std::expected<json, std::string> reveal(const ViewScope& scope, const std::string& path) {
    // The service can be unset; the caller then gets the error alone, without the toast that
    // follows a failed attempt.
    if (!scope.services.reveal) return std::unexpected(std::string("not available here"));
    // Said on screen however the command came, as a failure the opener tells later is.
    if (auto shown = scope.services.reveal(path); !shown) {
        scope.commands.toast_error(shown.error());
        return std::unexpected(shown.error());
    }
    return json{{"path", path}};
}

// A tab that isn't a string falls back to "general", so {"tab": 3} opens the general tab, while an
// unknown name is refused with the list of valid ids. The refusal comes before the assignment, so
// a dialog already open stays as it was.
Outcome settings(const ViewScope& scope, const json& params) {
    const auto& given = member(params, "tab");
    const std::string tab = given.is_string() ? given.get<std::string>() : "general";
    if (!panels::settings::is_tab(tab))
        return refuse(fmt::format("unknown settings tab `{}` ({})", tab, panels::settings::tab_ids()));
    // There is one dialog slot, so this replaces whatever dialog was there; the about and
    // shortcuts commands below do the same.
    scope.state.dialog = state::Dialog(kinds::Settings{tab});
    return answer(nullptr);
}

}  // namespace

std::expected<json, std::string> show_in_finder(const ViewScope& scope) {
    const auto active = scope.session.active();
    if (!active) return std::unexpected(std::string("no photo selected"));
    const auto photo = scope.session.library.catalog.photo(*active);
    // A photo the catalog doesn't return and one whose source isn't a file both give null here and
    // share the error below. The pointer leads into `photo`, which therefore has to live until
    // reveal() is done.
    const auto* file = photo ? photo->source.as_file() : nullptr;
    if (!file) return std::unexpected(std::string("this photo has no file (demo scene)"));
    return reveal(scope, file->path);
}

std::expected<json, std::string> open_log_folder(const ViewScope& scope) {
    if (!scope.services.log_path) return std::unexpected(std::string("this session keeps no log file"));
    return reveal(scope, *scope.services.log_path);
}

Outcome arm::lightroom_catalog(ZorvaApp& app, std::string_view id, const json& params) {
    return lightroom_import::command(app, id, params, app.kit());
}
Outcome arm::app_settings(const ViewScope& scope, std::string_view, const json& params) {
    return settings(scope, params);
}
Outcome arm::app_quit(const ViewScope& scope, std::string_view, const json&) {
    // Only raises a flag, the same one the library-problem screen's Quit uses; the command still
    // returns its answer normally.
    scope.state.runtime.quit = true;
    return answer(nullptr);
}
Outcome arm::app_about(const ViewScope& scope, std::string_view, const json&) {
    scope.state.dialog = state::Dialog(kinds::About{});
    return answer(nullptr);
}
Outcome arm::app_shortcuts(const ViewScope& scope, std::string_view, const json&) {
    scope.state.dialog = state::Dialog(kinds::KeyboardShortcuts{});
    return answer(nullptr);
}
Outcome arm::app_reset_shortcuts(const ViewScope& scope, std::string_view, const json&) {
    // Empties the whole keymap at once, not the entry of a single command.
    scope.state.settings.keymap.clear();
    return answer(nullptr);
}
Outcome arm::app_new_library(const panels::settings::LibraryScope& scope, std::string_view, const json& params) {
    return panels::settings::new_library(scope, params);
}
Outcome arm::app_open_library(const panels::settings::LibraryScope& scope, std::string_view, const json& params) {
    // Runs before the opening is tried, so it takes effect even if open_library() then refuses or
    // fails.
    model_setup::forget(scope);
    return panels::settings::open_library(scope, params);
}
Outcome arm::app_recent_libraries(const ViewScope& scope, std::string_view, const json& params) {
    return panels::settings::recent_libraries(scope, params);
}
Outcome arm::app_clear_recent_libraries(const ViewScope& scope, std::string_view, const json&) {
    // Ignores the command's own parameters and reuses the recent-libraries handler with a fixed
    // "clear" request, so listing and clearing stay in one place.
    return panels::settings::recent_libraries(scope, json{{"clear", true}});
}
Outcome arm::app_display_profile(ZorvaApp& app, std::string_view, const json& params) {
    return panels::settings::display_profile(app, params);
}
Outcome arm::app_open_sam_model_folder(const ViewScope& scope, std::string_view, const json&) {
    return panels::dialogs::show_model_folder(scope);
}
Outcome arm::app_slideshow_export(const TaskScope& scope, std::string_view id, const json& params) {
    return slideshow_export::start(scope, id, params);
}
Outcome arm::app_set_shortcut(const ViewScope& scope, std::string_view, const json& params) {
    return shortcuts::set_shortcut(scope.state.settings, params);
}
Outcome arm::app_show_in_finder(const ViewScope& scope, std::string_view, const json&) { return show_in_finder(scope); }
Outcome arm::app_open_log_folder(const ViewScope& scope, std::string_view, const json&) {
    return open_log_folder(scope);
}
// "app.help", "app.feedback" and "app.website": each has the site's link, "app.website" the
// fallback.
Outcome arm::help_site(const ViewScope& scope, std::string_view id, const json&) {
    // The argument of value_or is evaluated even when the id has its own link, so "app.website"
    // must have an entry on every call, not just when the fallback is used.
    const auto link = links::url_of(id).value_or(*links::url_of("app.website"));
    return links::open(scope, link);
}

}  // namespace zorva::ui::menus
