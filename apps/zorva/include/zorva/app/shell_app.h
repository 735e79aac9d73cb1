#pragma once
// What the window calls every frame and once at exit: the UI application object plus what
// belongs to the program — the desktop's quit and open requests, the watch over the window's
// placement, the writing of ui.json, and the orderly exit.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "zorva/app/chooser.h"
#include "zorva/app/native_menu.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/shell/window_place.h"

namespace zorva::app {

// Writes ui.json when its bytes change: at most one attempt every 3 seconds, at once when
// the library path changes; a run of failures is told once. Times are seconds since the
// first frame.
class PrefsWriter {
public:
    static constexpr double RETRY_SECONDS = 3.0;
    static constexpr double KEEP_PLACEMENT_SECONDS = 0.15;

    ui::window_place::WindowWatch watch;
    std::string last_bytes;
    std::string last_library;
    std::optional<std::filesystem::path> path;
    bool started = false;
    double last_attempt = 0;
    bool failing = false;
    bool blocked = false;

    // Nothing, or the error text; writes only bytes that differ from the last written.
    std::optional<std::string> save(ui::ZorvaApp& app);
    // The placement seen this frame; the delay after which the watch wants another look.
    std::optional<double> tick(ui::ZorvaApp& app, const ui::window_place::Seen& seen, double now);
    // The per-frame save attempt.
    void autosave(ui::ZorvaApp& app, double now);
    // At quit: a placement seen long enough becomes the saved one.
    void settle(ui::ZorvaApp& app, double now);
};

class App final : public ui::shell::App {
public:
    // `chooser`: the in-window file chooser, drawn over the UI; `menu`: the native menu bar,
    // none where the platform has none.
    App(std::unique_ptr<ui::ZorvaApp> app, PrefsWriter prefs, std::unique_ptr<chooser::Chooser> chooser = nullptr,
        std::unique_ptr<native_menu::NativeMenu> menu = nullptr);

    void raw_input_hook(ui::shell::Frame& frame) override { app_->raw_input_hook(frame); }
    void logic(ui::shell::Frame& frame) override;
    void ui(ui::shell::Frame& frame) override;
    void presented() override { app_->presented(); }
    // The close button asks as Quit does: running tasks and unwritten changes are asked about.
    bool close_requested() override;
    // Saves, closes the library, stops the background work and ends the process.
    [[noreturn]] void on_exit() override;
    std::array<float, 4> clear_color() const override;

    // The exit sequence without ending the process.
    void finish();

    ui::ZorvaApp& application() { return *app_; }
    PrefsWriter& prefs() { return prefs_; }

private:
    double now() const;

    // Released first at exit.
    std::unique_ptr<native_menu::NativeMenu> menu_;
    std::unique_ptr<ui::ZorvaApp> app_;
    PrefsWriter prefs_;
    std::unique_ptr<chooser::Chooser> chooser_;
    std::optional<std::chrono::steady_clock::time_point> first_frame_;
};

}  // namespace zorva::app
