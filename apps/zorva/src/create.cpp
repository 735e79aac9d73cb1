/*
 * Builds the running app from what the launch gathered. It opens a library or falls back to an
 * empty session, wraps that in the UI app, restores state and notices, takes the baseline for
 * saving settings, imports the launch paths, and then starts the control server and the watchers.
 * A library that can't be opened doesn't end the launch: it becomes a problem record that is given
 * the launch paths instead. The window icon is decoded here too, from a PNG held in memory.
 */
#include "zorva/app/create.h"

#include <png.h>

#include <chrono>

#include <fmt/format.h>

#include "zorva/app/control_server.h"
#include "zorva/app/logging.h"
#include "zorva/app/services.h"
#include "zorva/app/shell_app.h"
#include "zorva/app/spawn.h"
#include "zorva/base/log.h"
#include "zorva/engine/config.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/macapp/macapp.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/panels/grid/empty_views.h"

extern const unsigned char zorva_icon_png[];
extern const std::size_t zorva_icon_png_size;

namespace zorva::app {

namespace fs = std::filesystem;

namespace {

using logging::PROGRAM_TARGET;

// The photos' files are read from disk: the real loaders, prober and preview loader.
engine::Session plain_session() {
    return engine::Session{}.with_fs().with_default_denoise_models().with_default_face_models().with_system_clock();
}

}  // namespace

std::unique_ptr<ui::shell::App> create_app(LaunchState launch) {
    // The renderer did start: its marker goes.
    launch.files->started();
    launch.started->store(true);

    engine::Session session = plain_session();
    std::optional<ui::panels::library_problem::LibraryProblem> problem;
    // Launch paths switch the seeding off, so files named on the command line aren't mixed with
    // freshly seeded demo photos.
    const bool seed = launch.seed_demo && launch.launch_paths.empty();
    if (launch.memory) {
        if (seed) engine::demo::load(session);
    } else if (!launch.library_dir) {
        base::log::warn(PROGRAM_TARGET, "no library location (set --library or ZORVA_LIBRARY)");
        problem = ui::panels::library_problem::LibraryProblem::make(
            "", "There is no home folder to keep the library in. Choose a folder for it.");
    } else {
        const auto& dir = *launch.library_dir;
        const auto began = std::chrono::steady_clock::now();
        if (auto report = engine::LibraryFiles{session}.open_library(dir, seed)) {
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
            base::log::info(PROGRAM_TARGET, fmt::format("library {}: {} photos, {} log records replayed{} ({:.1f} ms)",
                                                dir.string(), session.library.catalog.photos().size(), report->replayed,
                                                report->torn_bytes > 0 ? ", torn tail repaired" : "", ms));
        } else {
            base::log::error(PROGRAM_TARGET, fmt::format("can't open library {}: {}", dir.string(), report.error().message()));
            problem = ui::panels::library_problem::LibraryProblem::make(dir.string(), report.error().message());
            // Whatever the failed open put into the session is thrown away with it; the app goes
            // on with an empty one.
            session = plain_session();
        }
    }
    // This and the next two settings come after the branches above because a failed open replaces
    // the whole session and would lose them.
    if (auto config = engine::config::config_dir()) session.slideshow_templates_dir = *config / "slideshow-templates";
    session = std::move(session).with_default_sam3_model();
    session.desktop = true;

    (void)hdr_display::report(std::nullopt);

    // The same queue goes to the services here and to the Chooser at the end; with two separate
    // queues, requests from the one would not reach the other.
    auto file_chooser = std::make_shared<chooser::Queue>();
    auto app = std::make_unique<ui::ZorvaApp>(
        std::move(session),
        services(launch.log_path, {spawn::find_program("zenity"), [] { ui::shell::request_repaint(); }, file_chooser}));
    if (launch.ui_state) app->state() = std::move(*launch.ui_state);
    app->panel_state().gpu_check = true;
    // Reads the language from the restored state, so it has to come after the move of ui_state.
    ui::i18n::set_language(app->state().language);

    if (launch.settings_notice) app->panel_state().prompts.notices.push_back(*launch.settings_notice);
    for (auto& notice : launch.launch_notices) app->panel_state().prompts.notices.push_back(std::move(notice));
    if (launch.window_notice) app->panel_state().prompts.notices.push_back(*launch.window_notice);
    if (launch.gpu_notice) {
        app->panel_state().prompts.notices.push_back(*launch.gpu_notice);
        // Changed before the snapshot below, so last_bytes already holds the forced value and the
        // state doesn't differ from it at the start.
        app->state().settings.gpu = false;
    }

    PrefsWriter prefs;
    // In a memory session the path keeps its default, as there is no settings file to name.
    if (!launch.memory) prefs.path = prefs_path();
    prefs.last_bytes = app->state().to_pretty_json();
    prefs.last_library = app->state().settings.library_path;
    prefs.blocked = launch.no_save;

    if (!problem) {
        if (launch.launch_paths.empty()) {
            ui::panels::empty_library::open_on_empty_library(app->session(), app->state());
        } else if (auto started = ui::import::start_paths(*app, launch.launch_paths); !started) {
            // On screen when the window opens, not only in the log.
            base::log::warn(PROGRAM_TARGET, "import at launch: " + started.error());
            app->panel_state().prompts.notices.push_back(std::move(started.error()));
        }
    } else {
        // No import is started without an open library; the paths move into the problem record.
        // This is the last use of launch_paths, so moving them is fine.
        problem->pending_paths = std::move(launch.launch_paths);
        app->panel_state().library_problem = std::move(problem);
    }

    if (launch.control_port)
        app->with_control(control_server::start(*launch.control_port,
                                                control_server::Toolkit{&ui::shell::request_repaint, &ui::shell::frame_passes}));
    macapp::set_waker([] { ui::shell::request_repaint(); });
    // A card mounted or removed shows in the next frame, also while the window is idle.
    engine::devices::on_change([] { ui::shell::request_repaint(); });
    if (!engine::devices::watch_mounts())
        base::log::warn(PROGRAM_TARGET, "mount-table changes cannot be watched: cards show when the device list is next asked for");
    // X11 has no application menu bar: the in-window menu bar serves, as with
    // ZORVA_NO_NATIVE_MENU set.
    return std::make_unique<App>(std::move(app), std::move(prefs), std::make_unique<chooser::Chooser>(file_chooser));
}

// Gives an empty image when the PNG can't be decoded, so the caller has to accept one without
// pixels.
ui::softpaint::ImageRgba window_icon() {
    png_image image{};
    // libpng compares this version with its own before it reads anything, so it must be set, on a
    // zeroed struct, ahead of the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, zorva_icon_png, zorva_icon_png_size)) return {};
    // Asking for RGBA makes libpng convert whatever colour type the file has, so a grey or palette
    // icon comes out in the same layout.
    image.format = PNG_FORMAT_RGBA;
    ui::softpaint::ImageRgba out{image.width, image.height, {}};
    // One element for each pixel, so an element has to hold the four bytes that RGBA takes: a 64 x
    // 64 icon needs 4096 elements and fills 16384 bytes.
    out.pixels.resize(std::size_t{image.width} * image.height);
    // A row stride of 0 means rows packed without gaps, which is what the buffer is sized for.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return out;
}

}  // namespace zorva::app
