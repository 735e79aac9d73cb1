/*
 * Connects the UI application to the shell's frame loop and keeps the settings file in step with
 * it. A logic pass turns quit requests and opened files into app state, runs the app, then notes
 * the window's placement and autosaves. Settings reach the disk only when their serialized text
 * differs from the last text written. On exit the placement is settled, the settings saved and the
 * library closed, and then the process leaves through _exit.
 */
#include "zorva/app/shell_app.h"

#include "zorva/app/control_server.h"
#include "zorva/app/logging.h"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/macapp/macapp.h"
#include "zorva/ui/kit/central_clear.h"
#include "zorva/ui/docking/docking.h"
#include "zorva/ui/shell/viewport.h"
#include "zorva/ui/state/state.h"

#include <nlohmann/json.hpp>

namespace zorva::app {

namespace fs = std::filesystem;

namespace {
using logging::PROGRAM_TARGET;
constexpr std::chrono::seconds SHUTDOWN_LIMIT{2};
}  // namespace

// Returns an error text, or nullopt both after a write and when the save was skipped. The
// remembered bytes change only once the write has succeeded, so a failed save is tried again in
// full.
std::optional<std::string> PrefsWriter::save(ui::ZorvaApp& app) {
    if (app.panel_state().library_problem || blocked || !path) return std::nullopt;
    // A layout that fails validation stops the whole save, so the file keeps its last contents.
    if (app.state().docking) {
        if (auto valid = app.state().docking->validate(); !valid) return valid.error();
    }
    auto bytes = app.state().to_pretty_json();
    if (bytes == last_bytes) return std::nullopt;
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return fmt::format("saving the app settings failed: {}: {}", path->parent_path().string(), ec.message());
    if (auto written = fsx::replace(*path, bytes); !written)
        return "saving the app settings failed: " + written.error().message();
    last_bytes = std::move(bytes);
    last_library = app.state().settings.library_path;
    return std::nullopt;
}

std::optional<double> PrefsWriter::tick(ui::ZorvaApp& app, const ui::window_place::Seen& seen, double now) {
    // settle does nothing until this is set, so a quit before the first frame leaves the loaded
    // placement as it was.
    started = true;
    std::optional<ui::window_place::WindowPlace> saved;
    if (app.state().window) saved = app.state().window->checked();
    app.state().window = watch.note(saved, seen, now);
    return watch.waits(now);
}

// A changed library path is saved at once; any other change waits until RETRY_SECONDS have passed
// since the last attempt, whether that one worked or not.
void PrefsWriter::autosave(ui::ZorvaApp& app, double now) {
    if (app.state().settings.library_path == last_library && now - last_attempt < RETRY_SECONDS) return;
    last_attempt = now;
    if (auto error = save(app)) {
        // One notice per run of failures: a later success clears the flag, and the next failure is
        // reported again.
        if (!failing) {
            base::log::warn(PROGRAM_TARGET, *error);
            app.panel_state().prompts.notices.push_back(*error + ". Kelvara Zorva keeps trying.");
        }
        failing = true;
        // Counts the path as handled although it was not saved. Otherwise it would go on differing
        // and the write would be retried every frame instead of after RETRY_SECONDS.
        last_library = app.state().settings.library_path;
    } else {
        failing = false;
    }
}

void PrefsWriter::settle(ui::ZorvaApp& app, double now) {
    if (!started) return;
    if (auto place = watch.settle(now, KEEP_PLACEMENT_SECONDS)) app.state().window = place;
}

App::App(std::unique_ptr<ui::ZorvaApp> app, PrefsWriter prefs, std::unique_ptr<chooser::Chooser> chooser,
         std::unique_ptr<native_menu::NativeMenu> menu)
    : menu_(std::move(menu)), app_(std::move(app)), prefs_(std::move(prefs)), chooser_(std::move(chooser)) {}

double App::now() const {
    if (!first_frame_) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - *first_frame_).count();
}

void App::logic(ui::shell::Frame& frame) {
    // A Quit chosen in the native menu: the UI's own quit, prompt included.
    if (menu_ && menu_->update(*app_)) app_->state().runtime.quit = true;
    // exchange reads and clears in one step, so a request set in between is not lost.
    if (macapp::QUIT_REQUESTED.exchange(false)) app_->state().runtime.quit = true;
    if (auto opened = macapp::take_opened_files(); !opened.empty()) app_->open_paths(std::move(opened));
    app_->logic(frame);

    if (!first_frame_) first_frame_ = std::chrono::steady_clock::now();
    const auto seen =
        ui::window_place::Seen::of(ui::shell::viewport_of(frame), {float(frame.width), float(frame.height)},
                                   ui::shell::zoom_factor());
    const double t = now();
    // The placement has to be in the state before autosave serializes it.
    if (auto wait = prefs_.tick(*app_, seen, t)) ui::shell::request_repaint_after(*wait);
    prefs_.autosave(*app_, t);
}

void App::ui(ui::shell::Frame& frame) {
    app_->perf().cpu_ms.reset();
    app_->ui(frame);
    if (chooser_) chooser_->draw(*app_);
}

std::array<float, 4> App::clear_color() const {
    return ui::clear_colour(app_->kit(), {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f});
}

void App::finish() {
    prefs_.settle(*app_, now());
    if (auto error = prefs_.save(*app_)) base::log::error(PROGRAM_TARGET, *error);
    if (auto closed = engine::LibraryFiles{app_->session()}.close_library(); !closed)
        base::log::error(PROGRAM_TARGET, "saving the library failed: " + closed.error().message());
    if (!app_->shutdown(SHUTDOWN_LIMIT))
        base::log::warn(PROGRAM_TARGET, fmt::format("quit: background work was still running after {}s", SHUTDOWN_LIMIT.count()));
}

bool App::close_requested() {
    app_->state().runtime.quit = true;
    return false;
}

void App::on_exit() {
    finish();
    // A reply handed over already ("app.quit"'s among them) still reaches its client; then
    // the connections end.
    (void)control_server::stop(std::chrono::seconds(1));
    // Threads still running are not joined, and no static destructor runs under them.
    std::fflush(stdout);
    // _exit skips the stdio clean-up, so anything still buffered would be lost without these
    // flushes.
    std::fflush(stderr);
    ::_exit(0);
}

}  // namespace zorva::app
