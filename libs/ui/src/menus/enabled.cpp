#include <algorithm>

#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/engine/open_path.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow_export/run.h"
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
    const auto active = app.session.active();
    if (!active) return std::nullopt;
    const auto photo = app.session.library.catalog.photo(*active);
    if (!photo) return std::nullopt;
    if (const auto* file = photo->source.as_file()) return file->path;
    return std::nullopt;
}

bool can_switch_library(ZorvaApp& app) { return !panels::settings::can_switch_library(app); }


}  // namespace

bool when::photo_active(ZorvaApp& app) { return app.session.active().has_value(); }
bool when::print_ready(ZorvaApp& app) { return photo_active(app) && !app.export_running; }
bool when::grid_view(ZorvaApp& app) {
    const auto view = app.state.view;
    return view == ViewMode::PhotoGrid || view == ViewMode::SquareGrid || view == ViewMode::People;
}
bool when::no_slideshow_export(ZorvaApp& app) {
    return !app.session.slideshow_export || !app.session.slideshow_export->running();
}
bool when::comparing(ZorvaApp& app) { return app.state.view == ViewMode::Compare; }
bool when::several_photos(ZorvaApp& app) { return app.session.library.catalog.photos().size() > 1; }
bool when::slideshow_playing(ZorvaApp& app) { return app.state.slideshow.has_value(); }
bool when::photo_or_full_screen(ZorvaApp& app) { return photo_active(app) || app.state.fullscreen; }
bool when::library_switchable(ZorvaApp& app) {
    return static_cast<bool>(app.services.pick_library_folder) && can_switch_library(app);
}
bool when::folder_addable(ZorvaApp& app) {
    return static_cast<bool>(app.services.pick_library_folder) && !lightroom_import::running(app);
}
bool when::active_file_revealable(ZorvaApp& app) {
    return static_cast<bool>(app.services.reveal) && active_file(app).has_value();
}
bool when::log_folder_revealable(ZorvaApp& app) {
    return static_cast<bool>(app.services.reveal) && app.services.log_path.has_value();
}
bool when::previous_export(ZorvaApp& app) { return photo_active(app) && app.session.library.prefs.last_export.has_value(); }
bool when::user_presets(ZorvaApp& app) {
    return std::ranges::any_of(app.session.library.presets.presets, [](const auto& preset) { return !preset.builtin; });
}
bool when::backup_service(ZorvaApp& app) { return static_cast<bool>(app.services.backup_library); }
bool when::restore_service(ZorvaApp& app) { return static_cast<bool>(app.services.restore_library); }
bool when::syncable(ZorvaApp& app) { return photo_active(app) && app.session.library.view.selection.size() > 1; }
bool when::pasteable(ZorvaApp& app) { return photo_active(app) && app.session.develop_clipboard.has_value(); }
bool when::editor_available(ZorvaApp& app) { return photo_active(app) && static_cast<bool>(app.services.open_with); }
bool when::original_openable(ZorvaApp& app) {
    if (!app.services.open_with) return false;
    auto file = active_file(app);
    return file && engine::open_path::is_media(*file);
}
bool when::sam_folder_openable(ZorvaApp& app) {
    return app.session.segmenter.model_dir.has_value() && static_cast<bool>(app.services.open_with);
}
bool when::tracklog_choosable(ZorvaApp& app) {
    return photo_active(app) && static_cast<bool>(app.services.pick_tracklog);
}
bool when::mask_selected(ZorvaApp& app) { return photo_active(app) && app.session.library.active_mask.has_value(); }
bool when::mask_effects_exist(ZorvaApp& app) { return !app.session.library.prefs.mask_effects.empty(); }
bool when::curve_presets_exist(ZorvaApp& app) { return !app.session.library.prefs.curve_presets.empty(); }
bool when::deleted_selected(ZorvaApp& app) {
    return !deleted_selection(app.session.library.view.selection, app.session.library.catalog).empty();
}
bool when::recent_libraries(ZorvaApp& app) { return !app.state.settings.recent_libraries.empty(); }
bool when::mergeable(ZorvaApp& app) { return app.session.selected().size() >= 2 && !merge::batch_running(app); }

// Ids shorter than five characters, and those no row or family restricts, are enabled.
bool ui_enabled(ZorvaApp& app, std::string_view id) {
    if (id.size() < 5) return true;
    if (const auto* record = commands::row(id)) return !record->enabled || record->enabled(app);
    if (const auto* family = commands::family(id)) return !family->enabled || family->enabled(app);
    return true;
}

}  // namespace zorva::ui::menus
