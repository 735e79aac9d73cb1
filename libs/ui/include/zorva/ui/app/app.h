#pragma once
// The UI application object: owns the engine session, the UI state, the platform services
// and the render bridge; runs every frame's logic, draws the window's content and runs
// every command of the UI through `run_typed`. UI thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/parallel.h"
#include "zorva/develop/document.h"
#include "zorva/ui/render/brush_live.h"
#include "zorva/ui/app/command_error.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/control/control_state.h"
#include "zorva/ui/control/inbox.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/tasks/exports.h"
#include "zorva/ui/tasks/import_flows.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/app/caches.h"
#include "zorva/ui/app/frame_geometry.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/panels/notices/library_problem.h"
#include "zorva/ui/tasks/model_setup.h"
#include "zorva/ui/panels/detail/loupe_state.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/pumps.h"
#include "zorva/ui/panels/notices/notices.h"
#include "zorva/ui/panels/grid/browse_state.h"
#include "zorva/ui/app/services.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/render/region.h"
#include "zorva/ui/panels/panel_state.h"
#include "zorva/ui/tasks/app_tasks.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/tasks/tasks.h"
#include "zorva/ui/shell/window_chrome.h"
#include "zorva/ui/shell/window_ops.h"
#include "zorva/ui/menus/shortcut_state.h"

namespace zorva::engine {
class Session;
namespace display {
struct Display;
}
}  // namespace zorva::engine

namespace zorva::ui {

namespace render {
class Renderer;
}
namespace state {
struct UiState;
}
namespace headless {
class HeadlessView;
}
namespace control {
struct Exporter;
}
namespace sync {
struct SyncSlots;
}
namespace panels::grid::photo_menu {
class Runner;
class AppRunner;
}  // namespace panels::grid::photo_menu
namespace merge {
struct MergeState;
}

// How fast frames are drawn, in milliseconds; "ui.inspect" reports them.
struct FramePerf {
    double frame_ms = 0;       // drawing time of the last `ui`
    double logic_ms = 0;       // time of the last `logic`
    double update_ms = 0;      // their sum
    double max_update_ms = 0;  // the largest sum so far
    double fps = 0;            // smoothed
    std::optional<double> cpu_ms;  // the previous frame's processor time as the shell reports it
    std::uint64_t grid_frames = 0;  // frames that drew the photo grid
    double grid_ms = 0;             // the last grid's drawing time
};

// The rectangles lights-out covers in `area` (x0, y0, x1, y1): around the photo's `hole`
// clipped to the area, or the whole area without one.
std::vector<std::array<float, 4>> lights_out_cover(std::array<float, 4> area, const std::optional<NamedRect>& hole);

class ZorvaApp final : public UserCommands {
public:
    ZorvaApp(engine::Session session, Services services);
    ~ZorvaApp();
    ZorvaApp(ZorvaApp&&) noexcept;
    ZorvaApp& operator=(ZorvaApp&&) = delete;

    // Requests of the control channel are taken from this queue once per frame; the render
    // bridge then keeps processor-side copies of its textures for headless screenshots.
    void with_control(control::QueueReceiver receiver);
    // Runs a command; its value, or only the error's message.
    [[nodiscard]] std::expected<nlohmann::json, std::string> run(std::string_view id, nlohmann::json params);
    // "Kelvara Zorva — {library}" for a library on disk, else "Kelvara Zorva".
    std::string window_title() const;

    // Before the GUI sees the frame's input: ctrl-click as a secondary click, the synthetic
    // modifiers reset, and the next batch of injected events.
    void raw_input_hook(shell::Frame& frame);
    // The control channel put input into this frame or the one before (a menu's action
    // lands a frame after its click): what only the user may type refuses it.
    bool input_injected_lately() const { return control_.inbox.injected_lately(); }
    // The per-frame logic, before drawing.
    void logic(shell::Frame& frame);
    // Draws one frame; timed.
    void ui(shell::Frame& frame);
    // The frame is on screen: work that was not to hold it back.
    void presented();
    // The frame's drawing without timing or per-frame polls (also the headless pass).
    void draw(shell::Frame& frame);
    // One headless pass at the window's size; its picture when `pixels`.
    std::expected<softpaint::ImageRgba, std::string> headless_screenshot(bool pixels);
    // Files dropped on the window or opened from the desktop.
    void open_paths(std::vector<std::string> paths);

    // Running commands for the user (zorva/ui/app/user_commands.h).
    [[nodiscard]] std::expected<nlohmann::json, CommandError> run_typed(std::string_view id,
                                                                       nlohmann::json params) override;
    [[nodiscard]] std::expected<nlohmann::json, CommandError> run_engine(std::string_view id,
                                                                        nlohmann::json params) override;
    std::expected<nlohmann::json, CommandError> run_for_user(std::string_view id, nlohmann::json params) override;
    std::string shown_failure(std::string_view id, const nlohmann::json& params,
                              const CommandError& error) const override;
    void toast_error(std::string text) override;
    void toast_for(std::string text, double seconds) override;

    // The crop tool's aspect for the active photo (width, height in hundredths of a ratio).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> crop_tool_aspect();
    // The crop tool opens: the remembered aspect applies to an untouched crop.
    void begin_crop();
    // Opens the segmentation model's download dialog remembering `request` (mask kind, target),
    // unless another dialog is open.
    void offer_sam_download(std::optional<std::pair<std::string, std::string>> request);
    // Person names the people views remember follow a rename.
    void follow_renamed_person(std::string_view from, std::string_view to);
    // The window's screen profile becomes the display transform.
    void apply_screen_profile();
    // The display profile file at `path` (blank: the screen's own) is used at once and kept as
    // the setting, never loaded again by the frame; the loader's message leaves all as it was.
    std::expected<void, std::string> use_display_profile(std::string_view path);
    // Why the profile the setting names could not be used when the frame last loaded it.
    const std::optional<std::string>& display_profile_error() const { return bridge_.profile().error; }

    // Stops the render work and the engine's background work within `budget` (a stopped preview
    // build finishing its photos, thumbnails being written); false when some was still running.
    // The closing flag is set first, so that running renders end at their next stage.
    bool shutdown(std::chrono::milliseconds budget);

    // The GUI input time of the current frame (seconds): the clock of toasts.
    double input_time() const { return input_time_; }
    // The frame loop sets it from each frame; tests that draw frames themselves set their own.
    void set_input_time(double seconds) { input_time_ = seconds; }
    // The main window's full-screen state as the window last reported it.
    bool window_fullscreen() const { return fullscreen_; }
    // The GUI setting last handed to the engine (none before the first frame).
    std::optional<bool> pushed_gpu() const { return pushed_gpu_; }

    // The parts of the application a view is given, each on its own.
    // Running commands for the user and their toasts.
    UserCommands& commands() { return *this; }
    // The background tasks and the export, import, merge, sync, set-up and pick runs.
    tasks::AppTasks& app_tasks() { return tasks_; }
    const tasks::AppTasks& app_tasks() const { return tasks_; }
    // The renderer, the last frame's photo areas, the closing flag and the display profile.
    render::Bridge& bridge() { return bridge_; }
    const render::Bridge& bridge() const { return bridge_; }
    // What the panels keep between frames.
    panels::PanelState& panel_state() { return panels_; }
    const panels::PanelState& panel_state() const { return panels_; }
    // The control channel's queue, the named widgets, the clipboard and the headless view.
    control::ControlState& control_state() { return control_; }
    const control::ControlState& control_state() const { return control_; }
    // The UI state and the engine session.
    state::UiState& state() { return state_; }
    const state::UiState& state() const { return state_; }
    engine::Session& session() { return session_; }
    const engine::Session& session() const { return session_; }
    // The toolkit's state and the UI fonts; tests install fonts of their own.
    kit::Context& kit() { return *kit_; }
    const kit::Context& kit() const { return *kit_; }
    theme::FontInstaller& fonts() { return *fonts_; }
    void set_fonts(std::unique_ptr<theme::FontInstaller> fonts) { fonts_ = std::move(fonts); }
    // The monitor's size, the menu bar and title bar the window has, the search focus request.
    shell::WindowChrome& chrome() { return chrome_; }
    const shell::WindowChrome& chrome() const { return chrome_; }
    // The shortcut being recorded, and those the native menu and the last frame's parts take.
    shortcuts::ShortcutState& shortcut_state() { return shortcut_state_; }
    const shortcuts::ShortcutState& shortcut_state() const { return shortcut_state_; }
    // What a drawn title bar asks of the window: move, maximise, restore.
    WindowOps& window() { return window_; }
    // What the UI asks of the platform: pickers, file writes, opening and revealing files.
    Services& services() { return services_; }
    const Services& services() const { return services_; }
    // How fast the frames are drawn.
    FramePerf& perf() { return perf_; }
    const FramePerf& perf() const { return perf_; }
    // What the photo menu's actions go through from the views that hold the application.
    panels::grid::photo_menu::Runner& menu_runner();
    // Records the last drawn item under `name` for the control channel.
    void record_item(std::string name);
    // A view not built yet: its name in `ui`, that it is not available yet, the undo buttons
    // and the status.
    void view_stand_in(kit::Ui& ui);

private:
    // Declared last to first: members end in the order of the list below, session first.
    std::function<double()> wall_ms_;  // wall-clock milliseconds
    // The toolkit's state and the UI fonts, on the heap so the application moves while the
    // toolkit keeps pointing at them; they end last.
    std::unique_ptr<kit::Context> kit_ = std::make_unique<kit::Context>();
    std::unique_ptr<theme::FontInstaller> fonts_ = std::make_unique<theme::FontInstaller>(zorva::fonts::QUARN_FONTS);
    // Made once, on the heap as its type is the menu's; pointed at this application when handed out.
    std::unique_ptr<panels::grid::photo_menu::AppRunner> menu_runner_;

    panels::PanelState panels_;
    FramePerf perf_;
    std::optional<std::uint64_t> title_generation_;
    tasks::AppTasks tasks_;
    shell::WindowChrome chrome_;
    shortcuts::ShortcutState shortcut_state_;
    WindowOps window_ = WindowOps::of_shell();
    render::Bridge bridge_;
    Services services_;
    // The UI state and the engine session are on the heap, so that this header, which most UI
    // units read, needs only their names: units using them include "zorva/ui/state/state.h"
    // and "zorva/engine/session.h".
    std::unique_ptr<state::UiState> held_state_;
    std::unique_ptr<engine::Session> held_session_;
    state::UiState& state_;
    engine::Session& session_;

    void frame_work(shell::Frame& frame, double now_ms);
    void drain_control(double now_ms);
    void take_screenshots(shell::Frame& frame, double now_ms);
    void push_engine_settings();
    void apply_display_profile();
    void lights_out();
    void draw_central(const shell::Frame& frame);

    double input_time_ = 0;
    std::optional<double> last_frame_time_;
    bool fonts_installed_ = false, fonts_ready_ = false;
    i18n::Locale fonts_language_;
    std::optional<bool> pushed_gpu_;
    std::optional<std::uint32_t> seen_memory_mb_;
    bool fullscreen_ = false;
    bool wants_keyboard_ = false;
    // The raw-input hook's synthetic modifiers, its pending reset and held secondary click.
    shell::Modifiers synthetic_modifiers_;
    bool reset_modifiers_ = false, secondary_held_ = false;
    control::ControlState control_;
};

}  // namespace zorva::ui
