#include <algorithm>

#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/engine/files/open_path.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/ui/tasks/merge_runs.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menus {

namespace {

using state::ViewMode;

// The active photo's file on disk, if it has one.
std::optional<std::string> active_file(ZorvaApp& app) {
    const auto active = app.session().active();
    if (!active) return std::nullopt;
    const auto photo = app.session().library.catalog.photo(*active);
    if (!photo) return std::nullopt;
    if (const auto* file = photo->source.as_file()) return file->path;
    return std::nullopt;
}

bool can_switch_library(ZorvaApp& app) { return !panels::settings::can_switch_library(app); }


}  // namespace

namespace {

engine::cmd::Enabled unless(bool ok, const char* reason) {
    if (ok) return {};
    return engine::cmd::not_now(reason);
}

// A command this machine has no program or service for.
std::unexpected<base::ErrorCause> missing_service(const char* what) {
    return engine::failure(base::ErrorKind::Unsupported, what);
}

engine::cmd::Enabled both(engine::cmd::Enabled first, bool ok, const char* reason) {
    if (!first) return first;
    return unless(ok, reason);
}

}  // namespace

engine::cmd::Enabled when::photo_active(ZorvaApp& app) { return unless(app.session().active().has_value(), "no photo selected"); }
engine::cmd::Enabled when::print_ready(ZorvaApp& app) {
    return both(photo_active(app), !app.app_tasks().exports.running(), "an export or print is running");
}
engine::cmd::Enabled when::grid_view(ZorvaApp& app) {
    const auto view = app.state().view;
    return unless(view == ViewMode::PhotoGrid || view == ViewMode::SquareGrid || view == ViewMode::People,
                  "no grid is shown");
}
engine::cmd::Enabled when::no_slideshow_export(ZorvaApp& app) {
    return unless(!app.session().slideshow_export || !app.session().slideshow_export->running(),
                  "a slideshow export is running");
}
engine::cmd::Enabled when::comparing(ZorvaApp& app) { return unless(app.state().view == ViewMode::Compare, "not comparing"); }
engine::cmd::Enabled when::several_photos(ZorvaApp& app) {
    return unless(app.session().library.catalog.photos().size() > 1, "the library holds one photo at most");
}
engine::cmd::Enabled when::slideshow_playing(ZorvaApp& app) {
    return unless(app.state().slideshow.has_value(), "no slideshow is playing");
}
engine::cmd::Enabled when::photo_or_full_screen(ZorvaApp& app) {
    return unless(photo_active(app) || app.state().fullscreen, "no photo selected");
}
engine::cmd::Enabled when::library_switchable(ZorvaApp& app) {
    if (!app.services().pick_library_folder) return missing_service("no folder chooser");
    return unless(can_switch_library(app), "the library can't be switched now");
}
engine::cmd::Enabled when::folder_addable(ZorvaApp& app) {
    if (!app.services().pick_library_folder) return missing_service("no folder chooser");
    return unless(!lightroom_import::running(app.app_tasks()), "a Lightroom catalog import is running");
}
engine::cmd::Enabled when::active_file_revealable(ZorvaApp& app) {
    if (!app.services().reveal) return missing_service("no file manager");
    return unless(active_file(app).has_value(), "no photo file selected");
}
engine::cmd::Enabled when::log_folder_revealable(ZorvaApp& app) {
    if (!app.services().reveal) return missing_service("no file manager");
    return unless(app.services().log_path.has_value(), "no log folder");
}
engine::cmd::Enabled when::previous_export(ZorvaApp& app) {
    return both(photo_active(app), app.session().library.prefs.last_export.has_value(), "nothing exported yet");
}
engine::cmd::Enabled when::user_presets(ZorvaApp& app) {
    return unless(std::ranges::any_of(app.session().library.presets.presets, [](const auto& preset) { return !preset.builtin; }),
                  "no presets of your own");
}
engine::cmd::Enabled when::backup_service(ZorvaApp& app) {
    return unless(static_cast<bool>(app.services().backup_library), "no backup on this platform");
}
engine::cmd::Enabled when::restore_service(ZorvaApp& app) {
    return unless(static_cast<bool>(app.services().restore_library), "no restore on this platform");
}
engine::cmd::Enabled when::syncable(ZorvaApp& app) {
    return both(photo_active(app), app.session().library.view.selection.size() > 1, "select more than one photo");
}
engine::cmd::Enabled when::pasteable(ZorvaApp& app) {
    return both(photo_active(app), app.session().develop_clipboard.has_value(), "no settings copied");
}
engine::cmd::Enabled when::editor_available(ZorvaApp& app) {
    return both(photo_active(app), static_cast<bool>(app.services().open_with), "no other application to open it");
}
engine::cmd::Enabled when::original_openable(ZorvaApp& app) {
    if (!app.services().open_with) return missing_service("no other application to open it");
    auto file = active_file(app);
    return unless(file && engine::open_path::is_media(*file), "no photo file selected");
}
engine::cmd::Enabled when::sam_folder_openable(ZorvaApp& app) {
    if (!app.session().segmenter.model_dir) return engine::cmd::not_now("no folder is set for the SAM 3 model");
    return unless(static_cast<bool>(app.services().open_with), "no file manager");
}
engine::cmd::Enabled when::tracklog_choosable(ZorvaApp& app) {
    return both(photo_active(app), static_cast<bool>(app.services().pick_tracklog), "no file chooser");
}
engine::cmd::Enabled when::mask_selected(ZorvaApp& app) {
    return both(photo_active(app), app.session().library.active_mask.has_value(), "no mask selected");
}
engine::cmd::Enabled when::mask_effects_exist(ZorvaApp& app) {
    return unless(!app.session().library.prefs.mask_effects.empty(), "no effect presets");
}
engine::cmd::Enabled when::curve_presets_exist(ZorvaApp& app) {
    return unless(!app.session().library.prefs.curve_presets.empty(), "no point curve presets");
}
engine::cmd::Enabled when::deleted_selected(ZorvaApp& app) {
    return unless(!deleted_selection(app.session().library.view.selection, app.session().library.catalog).empty(),
                  "no photo of Recently Deleted selected");
}
engine::cmd::Enabled when::recent_libraries(ZorvaApp& app) {
    return unless(!app.state().settings.recent_libraries.empty(), "no recent libraries");
}
engine::cmd::Enabled when::mergeable(ZorvaApp& app) {
    if (app.session().selected().size() < 2) return engine::cmd::not_now("select two photos or more");
    return unless(!merge::batch_running(app), "a batch merge is running");
}

// Ids shorter than five characters, and those no row or family restricts, are enabled.
bool ui_enabled(ZorvaApp& app, std::string_view id) {
    if (id.size() < 5) return true;
    if (const auto* record = commands::record(app.session().command_table, id))
        return !record->enabled || record->enabled(app).has_value();
    if (const auto* family = commands::family(id)) return !family->enabled || family->enabled(app).has_value();
    return true;
}

}  // namespace zorva::ui::menus
