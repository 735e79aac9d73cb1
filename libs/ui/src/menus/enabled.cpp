/*
 * Tells whether a command can be used at the moment, and if not, why. The conditions read the
 * session, the UI state, the services or the running tasks, and give either success or an error
 * that carries a short reason. Small helpers turn a plain bool into such a result and chain a
 * second test onto a first. ui_enabled goes from a command id to the condition of its record or
 * family and reduces the result to yes or no.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/engine/files/open_path.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/tasks/merge_runs.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::menus {

namespace {

using state::ViewMode;

// The active photo's file on disk, if it has one.
std::optional<std::string> active_file(const ViewScope& scope) {
    // Three things can be absent in turn: an active photo, its entry in the catalog, and a file
    // behind that entry. Each gives an empty result, so callers need a single test.
    const auto active = scope.session.active();
    if (!active) return std::nullopt;
    const auto photo = scope.session.library.catalog.photo(*active);
    if (!photo) return std::nullopt;
    if (const auto* file = photo->source.as_file()) return file->path;
    return std::nullopt;
}

bool can_switch_library(const TaskScope& scope) { return !panels::settings::can_switch_library(scope); }


}  // namespace

namespace {

// ok is the condition for being enabled; the reason is used only when it is false.
engine::cmd::Enabled unless(bool ok, const char* reason) {
    if (ok) return {};
    return engine::cmd::not_now(reason);
}

// A command this machine has no program or service for.
std::unexpected<base::ErrorCause> missing_service(const char* what) {
    // The Unsupported kind sets this apart from not_now, which stands for a state that can change
    // while the program runs.
    return engine::failure(base::ErrorKind::Unsupported, what);
}

// The first failure wins and keeps its reason. With no active photo and an export running,
// print_ready says "no photo selected". The caller works out ok before this is entered, so that
// expression must be valid even when first has failed.
engine::cmd::Enabled both(engine::cmd::Enabled first, bool ok, const char* reason) {
    if (!first) return first;
    return unless(ok, reason);
}

}  // namespace

engine::cmd::Enabled when::photo_active(const ViewScope& scope) {
    return unless(scope.session.active().has_value(), "no photo selected");
}
engine::cmd::Enabled when::print_ready(const TaskScope& scope) {
    return both(photo_active(scope), !scope.tasks.exports.running(), "an export or print is running");
}
engine::cmd::Enabled when::grid_view(const ViewScope& scope) {
    const auto view = scope.state.view;
    return unless(view == ViewMode::PhotoGrid || view == ViewMode::SquareGrid || view == ViewMode::People,
                  "no grid is shown");
}
engine::cmd::Enabled when::no_slideshow_export(const ViewScope& scope) {
    // A session without a slideshow export object passes as well; the first test also guards the
    // call to running().
    return unless(!scope.session.slideshow_export || !scope.session.slideshow_export->running(),
                  "a slideshow export is running");
}
engine::cmd::Enabled when::comparing(const ViewScope& scope) {
    return unless(scope.state.view == ViewMode::Compare, "not comparing");
}
engine::cmd::Enabled when::several_photos(const ViewScope& scope) {
    return unless(scope.session.library.catalog.photos().size() > 1, "the library holds one photo at most");
}
engine::cmd::Enabled when::slideshow_playing(const ViewScope& scope) {
    return unless(scope.state.slideshow.has_value(), "no slideshow is playing");
}
engine::cmd::Enabled when::photo_or_full_screen(const ViewScope& scope) {
    // Full screen alone is enough, so the command stays usable there without an active photo. The
    // reason from photo_active is dropped and given anew.
    return unless(photo_active(scope) || scope.state.fullscreen, "no photo selected");
}
engine::cmd::Enabled when::library_switchable(const TaskScope& scope) {
    // The chooser is tested first, so where it is missing the answer is the same whatever the
    // library is doing.
    if (!scope.services.pick_library_folder) return missing_service("no folder chooser");
    return unless(can_switch_library(scope), "the library can't be switched now");
}
engine::cmd::Enabled when::folder_addable(const TaskScope& scope) {
    if (!scope.services.pick_library_folder) return missing_service("no folder chooser");
    return unless(!lightroom_import::running(scope.tasks), "a Lightroom catalog import is running");
}
engine::cmd::Enabled when::active_file_revealable(const ViewScope& scope) {
    // Without a file manager the active photo isn't looked up at all.
    if (!scope.services.reveal) return missing_service("no file manager");
    return unless(active_file(scope).has_value(), "no photo file selected");
}
engine::cmd::Enabled when::log_folder_revealable(const ViewScope& scope) {
    if (!scope.services.reveal) return missing_service("no file manager");
    return unless(scope.services.log_path.has_value(), "no log folder");
}
engine::cmd::Enabled when::previous_export(const ViewScope& scope) {
    return both(photo_active(scope), scope.session.library.prefs.last_export.has_value(), "nothing exported yet");
}
engine::cmd::Enabled when::user_presets(const ViewScope& scope) {
    // Built-in presets don't count: a list holding nothing else leaves the command disabled.
    return unless(
        std::ranges::any_of(scope.session.library.presets.presets, [](const auto& preset) { return !preset.builtin; }),
        "no presets of your own");
}
engine::cmd::Enabled when::backup_service(const ViewScope& scope) {
    // The cast asks whether the service is set and doesn't call it.
    return unless(static_cast<bool>(scope.services.backup_library), "no backup on this platform");
}
engine::cmd::Enabled when::restore_service(const ViewScope& scope) {
    return unless(static_cast<bool>(scope.services.restore_library), "no restore on this platform");
}
engine::cmd::Enabled when::syncable(const ViewScope& scope) {
    // Needs an active photo and at least one more selected, so a selection of one is refused.
    return both(photo_active(scope), scope.session.library.view.selection.size() > 1, "select more than one photo");
}
engine::cmd::Enabled when::pasteable(const ViewScope& scope) {
    return both(photo_active(scope), scope.session.develop_clipboard.has_value(), "no settings copied");
}
engine::cmd::Enabled when::editor_available(const ViewScope& scope) {
    // Here the missing opener is reported after the missing photo, and as not_now.
    // original_openable tests the opener first and reports it as unsupported.
    return both(photo_active(scope), static_cast<bool>(scope.services.open_with), "no other application to open it");
}
engine::cmd::Enabled when::original_openable(const ViewScope& scope) {
    if (!scope.services.open_with) return missing_service("no other application to open it");
    auto file = active_file(scope);
    // The test of file comes first because is_media needs a path to look at. A file of another
    // type gets the same reason as no file.
    return unless(file && engine::open_path::is_media(*file), "no photo file selected");
}
engine::cmd::Enabled when::sam_folder_openable(const ViewScope& scope) {
    // The folder setting is tested before the service, so an unset folder is the reason given when
    // both are missing.
    if (!scope.session.segmenter.model_dir) return engine::cmd::not_now("no folder is set for the SAM 3 model");
    return unless(static_cast<bool>(scope.services.open_with), "no file manager");
}
engine::cmd::Enabled when::tracklog_choosable(const ViewScope& scope) {
    return both(photo_active(scope), static_cast<bool>(scope.services.pick_tracklog), "no file chooser");
}
engine::cmd::Enabled when::mask_selected(const ViewScope& scope) {
    return both(photo_active(scope), scope.session.library.active_mask.has_value(), "no mask selected");
}
engine::cmd::Enabled when::mask_effects_exist(const ViewScope& scope) {
    return unless(!scope.session.library.prefs.mask_effects.empty(), "no effect presets");
}
engine::cmd::Enabled when::curve_presets_exist(const ViewScope& scope) {
    return unless(!scope.session.library.prefs.curve_presets.empty(), "no point curve presets");
}
engine::cmd::Enabled when::deleted_selected(const ViewScope& scope) {
    return unless(!deleted_selection(scope.session.library.view.selection, scope.session.library.catalog).empty(),
                  "no photo of Recently Deleted selected");
}
engine::cmd::Enabled when::recent_libraries(const ViewScope& scope) {
    return unless(!scope.state.settings.recent_libraries.empty(), "no recent libraries");
}
engine::cmd::Enabled when::mergeable(const TaskScope& scope) {
    // Counts the photos the session reports as selected. Fewer than two is told before a running
    // batch merge is.
    if (scope.session.selected().size() < 2) return engine::cmd::not_now("select two photos or more");
    return unless(!merge::batch_running(scope), "a batch merge is running");
}

// Ids shorter than five characters, and those no row or family restricts, are enabled.
bool ui_enabled(ZorvaApp& app, std::string_view id) {
    if (id.size() < 5) return true;
    // A record without a condition is enabled. As in run_ui_command, a record that is found
    // settles the matter and the family isn't asked. Only yes or no is kept; the reason is
    // dropped.
    if (const auto* record = commands::record(app.session().command_table, id))
        return !record->enabled || record->enabled(app).has_value();
    if (const auto* family = commands::family(id)) return !family->enabled || family->enabled(app).has_value();
    return true;
}

}  // namespace zorva::ui::menus
