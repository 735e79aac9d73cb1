#include <nlohmann/json.hpp>

#include "zorva/engine/open_path.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menus {

namespace {

using state::ViewMode;

bool in(std::string_view id, std::initializer_list<std::string_view> ids) {
    for (auto candidate : ids)
        if (candidate == id) return true;
    return false;
}

// The active photo's file on disk, if it has one.
std::optional<std::string> active_file(ZorvaApp& app) {
    const auto active = app.session.active();
    if (!active) return std::nullopt;
    const auto photo = app.session.catalog.photo(*active);
    if (!photo) return std::nullopt;
    if (const auto* file = photo->source.as_file()) return file->path;
    return std::nullopt;
}

bool can_switch_library(ZorvaApp& app) { return !panels::settings::can_switch_library(app); }

}  // namespace

bool ui_enabled(ZorvaApp& app, std::string_view id) {
    if (id.size() < 5) return true;
    auto& session = app.session;
    const bool active = session.active().has_value();
    // No export, print, contact sheet, Lightroom import or batch merge runs from the UI yet:
    // their slots are empty.
    constexpr bool export_slot_empty = true, lightroom_running = false, batch_merge_running = false;
    const bool slideshow_playing = app.state.slideshow.has_value();
    if (id == "panel.close") return true;
    if (id.starts_with("panel.") || id.starts_with("tool.") || id.starts_with("section.")) return active;
    if (in(id, {"app.print", "dialog.print", "app.contactSheet", "dialog.contactSheet"}))
        return active && export_slot_empty;
    if (in(id, {"view.thumbSizeUp", "view.thumbSizeDown"}))
        return app.state.view == ViewMode::PhotoGrid || app.state.view == ViewMode::SquareGrid ||
               app.state.view == ViewMode::People;
    if (in(id, {"app.slideshowExport", "dialog.slideshowExport"})) return session.slideshow_export == nullptr;
    if (in(id, {"library.selectOnlyActive", "app.export", "dialog.export", "dialog.rename", "dialog.captureTime",
                "dialog.createPreset", "dialog.copySettings"}))
        return active;
    if (in(id, {"compare.set", "compare.swap", "compare.makeSelect"})) return app.state.view == ViewMode::Compare;
    if (id == "view.compare") return session.catalog.photos().size() > 1;
    if (in(id, {"slideshow.end", "slideshow.next", "slideshow.previous", "slideshow.togglePause"}))
        return slideshow_playing;
    if (in(id, {"view.navigator", "view.infoOverlay", "view.fullScreenPreview"})) return active || app.state.fullscreen;
    if (in(id, {"app.newLibrary", "app.openLibrary"}))
        return static_cast<bool>(app.services.pick_library_folder) && can_switch_library(app);
    if (id == "file.addFolder") return static_cast<bool>(app.services.pick_library_folder) && !lightroom_running;
    if (id == "app.showInFinder") return static_cast<bool>(app.services.reveal) && active_file(app).has_value();
    if (id == "app.openLogFolder") return static_cast<bool>(app.services.reveal) && app.services.log_path.has_value();
    if (id == "app.exportPrevious") return active && session.last_export.has_value();
    if (id == "file.exportPresets") {
        for (const auto& preset : session.presets.presets)
            if (!preset.builtin) return true;
        return false;
    }
    if (id == "file.backupLibrary") return static_cast<bool>(app.services.backup_library);
    if (id == "file.restoreLibrary") return static_cast<bool>(app.services.restore_library);
    if (id == "dialog.syncSettings") return active && session.view.selection.size() > 1;
    if (id == "dialog.pasteSettings") return active && session.develop_clipboard.has_value();
    if (in(id, {"photo.editInExternal", "photo.editInOstrel"})) return active && static_cast<bool>(app.services.open_with);
    if (id == "photo.openOriginalInExternal") {
        if (!app.services.open_with) return false;
        auto file = active_file(app);
        return file && engine::open_path::is_media(*file);
    }
    if (id == "app.openSamModelFolder")
        return session.segmenter.model_dir.has_value() && static_cast<bool>(app.services.open_with);
    if (id == "photo.tagFromTracklog") return active && static_cast<bool>(app.services.pick_tracklog);
    if (id == "dialog.saveMaskEffect") return active && session.active_mask != 0;
    if (id == "file.exportMaskEffects") return !session.mask_effects.empty();
    if (id == "file.exportCurvePresets") return !session.curve_presets.empty();
    if (id == "dialog.deletePermanently") return !deleted_selection(session.view.selection, session.catalog).empty();
    if (id == "app.clearRecentLibraries") return !app.state.settings.recent_libraries.empty();
    if (id.starts_with("dialog.merge") || (id.starts_with("merge.") && id.ends_with("Last")))
        return session.selected().size() >= 2 && !batch_merge_running;
    return true;
}

}  // namespace zorva::ui::menus
