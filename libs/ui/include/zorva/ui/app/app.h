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
#include "zorva/ui/control/control.h"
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
#include "zorva/ui/render/region.h"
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

class ZorvaApp {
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
    bool input_injected_lately() const { return inbox_.injected_lately(); }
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

    // Every command of the UI, by its records in the session's command table: the UI's own
    // command, or its part in the engine's (which may hand the command on), then the engine's.
    // The engine's failures are logged and become the status text; no toast is shown here, so
    // a caller that does not show the failure itself runs its command through `run_for_user`.
    [[nodiscard]] std::expected<nlohmann::json, CommandError> run_typed(std::string_view id, nlohmann::json params);
    // The engine's record of the id, past the UI's part, with the UI's follow-up after it: what
    // a part that looked at a command hands on.
    [[nodiscard]] std::expected<nlohmann::json, CommandError> run_engine(std::string_view id, nlohmann::json params);
    // A command a user's click, key or menu started: as `run_typed`, and a failure is shown
    // as the error toast. The one place that decides this for the views, the menus and the
    // keys; a caller reading the answer for its own message shows it after this one.
    std::expected<nlohmann::json, CommandError> run_for_user(std::string_view id, nlohmann::json params);
    // A failure of the command as `run_for_user` shows it: in the user's words, naming the photo,
    // file or folder it failed on (`params` are those it was run with).
    std::string shown_failure(std::string_view id, const nlohmann::json& params, const CommandError& error) const;
    // The toast for 6 seconds.
    void toast_error(std::string text);
    // The toast for `seconds`.
    void toast_for(std::string text, double seconds);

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
    const std::optional<std::string>& display_profile_error() const { return display_profile_error_; }

    // Stops the render work and the engine's background work within `budget` (a stopped preview
    // build finishing its photos, thumbnails being written); false when some was still running.
    // The closing flag is set first, so that running renders end at their next stage.
    bool shutdown(std::chrono::milliseconds budget);
    // The program's closing flag: set once it quits; the renderer's jobs carry it.
    const std::shared_ptr<base::CancelFlag>& closing() const { return closing_; }

    // The GUI input time of the current frame (seconds): the clock of toasts.
    double input_time() const { return input_time_; }
    // The frame loop sets it from each frame; tests that draw frames themselves set their own.
    void set_input_time(double seconds) { input_time_ = seconds; }
    // The main window's full-screen state as the window last reported it.
    bool window_fullscreen() const { return fullscreen_; }
    // The GUI setting last handed to the engine (none before the first frame).
    std::optional<bool> pushed_gpu() const { return pushed_gpu_; }
    // The running export, print or contact sheet, the last one's result and report.
    export_task::Exports& exports() { return exports_; }
    const export_task::Exports& exports() const { return exports_; }
    // The control channel's requests, its injected input and the screenshots it waits for.
    control::Inbox& inbox() { return inbox_; }
    const control::Inbox& inbox() const { return inbox_; }
    // The background tasks the activity shows, and the gate their threads pass.
    tasks::Tasks& tasks() { return tasks_; }
    const tasks::Tasks& tasks() const { return tasks_; }
    // The Synchronize Folder dialog's scan and run, at most one of each; made when first used.
    std::shared_ptr<sync::SyncSlots>& folder_sync() { return folder_sync_; }
    const std::shared_ptr<sync::SyncSlots>& folder_sync() const { return folder_sync_; }
    // The roots of the cameras and cards already seen; none until the first device list.
    std::optional<std::vector<std::string>>& seen_cards() { return seen_cards_; }
    const std::optional<std::vector<std::string>>& seen_cards() const { return seen_cards_; }
    // The merge dialog's preview, the full-size merge and the batch of bracket sets; made
    // when first used (zorva/ui/tasks/merge_runs.h).
    std::shared_ptr<merge::MergeState>& merge() { return merge_; }
    const std::shared_ptr<merge::MergeState>& merge() const { return merge_; }
    // File and folder picks waiting for their answers, in asking order (one per command), and
    // the dialog-kind waiting list (at most one).
    std::vector<pick::Pending>& picks() { return picks_; }
    const std::vector<pick::Pending>& picks() const { return picks_; }
    file_dialogs::PendingDialogs& file_dialogs() { return file_dialogs_; }
    const file_dialogs::PendingDialogs& file_dialogs() const { return file_dialogs_; }
    // The loupe's and compare's requests, regions and drag, and the photo drawn last.
    panels::detail::LoupeState& loupe() { return loupe_; }
    const panels::detail::LoupeState& loupe() const { return loupe_; }
    // The grid's and filmstrip's data, scroll and what their last frames laid out.
    panels::grid::BrowseState& browse() { return browse_; }
    const panels::grid::BrowseState& browse() const { return browse_; }
    // The monitor's size, the menu bar and title bar the window has, the search focus request.
    shell::WindowChrome& chrome() { return chrome_; }
    const shell::WindowChrome& chrome() const { return chrome_; }
    // The shortcut being recorded, and those the native menu and the last frame's parts take.
    shortcuts::ShortcutState& shortcut_state() { return shortcut_state_; }
    const shortcuts::ShortcutState& shortcut_state() const { return shortcut_state_; }
    // The render bridge, the UI state and the engine session.
    render::Renderer& renderer() { return renderer_; }
    const render::Renderer& renderer() const { return renderer_; }
    state::UiState& state() { return state_; }
    const state::UiState& state() const { return state_; }
    engine::Session& session() { return session_; }
    const engine::Session& session() const { return session_; }
    // AI Denoise held until a model is installed.
    model_setup::Setup& model_setup() { return model_setup_; }
    const model_setup::Setup& model_setup() const { return model_setup_; }
    // The running import, the scan of its sources and the Lightroom catalog import.
    import::ImportFlows& imports() { return imports_; }
    const import::ImportFlows& imports() const { return imports_; }
    // The library that could not be opened and what the problem screen offers for it.
    std::optional<panels::library_problem::LibraryProblem>& library_problem() { return library_problem_; }
    const std::optional<panels::library_problem::LibraryProblem>& library_problem() const { return library_problem_; }
    // The quit held back, the settings notices and the quit without the unwritten changes.
    panels::notices::Prompts& prompts() { return prompts_; }
    const panels::notices::Prompts& prompts() const { return prompts_; }
    // The photo areas the last frame recorded and the drag's render scale.
    FrameGeometry& geometry() { return geometry_; }
    const FrameGeometry& geometry() const { return geometry_; }
    // The named widgets of the last frame.
    std::vector<NamedRect>& widget_registry() { return widget_registry_; }
    const std::vector<NamedRect>& widget_registry() const { return widget_registry_; }
    // The toolkit's state and the UI fonts; tests install fonts of their own.
    kit::Context& kit() { return *kit_; }
    const kit::Context& kit() const { return *kit_; }
    theme::FontInstaller& fonts() { return *fonts_; }
    void set_fonts(std::unique_ptr<theme::FontInstaller> fonts) { fonts_ = std::move(fonts); }
    // Face recognition's reading, model-list generation and the loupe's name hints.
    panels::faces::FaceState& faces() { return faces_; }
    const panels::faces::FaceState& faces() const { return faces_; }
    // AI Denoise's pump reading, model-list generation and watched downloads.
    panels::denoise::DenoiseState& denoise() { return denoise_; }
    const panels::denoise::DenoiseState& denoise() const { return denoise_; }
    // When the user last worked and last moved, which set the pumps' pace.
    panels::Activity& activity() { return activity_; }
    // How fast the frames are drawn.
    FramePerf& perf() { return perf_; }
    const FramePerf& perf() const { return perf_; }
    // What the UI last put on the clipboard.
    std::optional<std::string>& last_copied() { return last_copied_; }
    const std::optional<std::string>& last_copied() const { return last_copied_; }
    // The GPU notice's check, armed by the window shell and made once, and what it asks of
    // the GPU layer.
    bool& gpu_check() { return gpu_check_; }
    panels::notices::GpuProbe& gpu() { return gpu_; }
    // The activity popup shows every row.
    bool& activity_expanded() { return activity_expanded_; }
    // What a drawn title bar asks of the window: move, maximise, restore.
    WindowOps& window() { return window_; }
    Caches& caches() { return caches_; }  // values memoised for the panels drawn every frame
    const Caches& caches() const { return caches_; }
    // The grouped keyword chips are shown whole for the selection whose id list hashes to this
    // (another selection, or none, shows them collapsed).
    std::optional<std::uint64_t>& keyword_chips_expanded_for() { return keyword_chips_expanded_for_; }
    // What the UI asks of the platform: pickers, file writes, opening and revealing files.
    Services& services() { return services_; }
    const Services& services() const { return services_; }
    // Records the last drawn item under `name` for the control channel.
    void record_item(std::string name);
    // A view not built yet: its name in `ui`, that it is not available yet, the undo buttons
    // and the status.
    void view_stand_in(kit::Ui& ui);

private:
    const std::shared_ptr<base::CancelFlag> closing_ = std::make_shared<base::CancelFlag>(false);
    // Declared last to first: members end in the order of the list below, session first.
    std::function<double()> wall_ms_;  // wall-clock milliseconds
    // The toolkit's state and the UI fonts, on the heap so the application moves while the
    // toolkit keeps pointing at them; they end last.
    std::unique_ptr<kit::Context> kit_ = std::make_unique<kit::Context>();
    std::unique_ptr<theme::FontInstaller> fonts_ = std::make_unique<theme::FontInstaller>(zorva::fonts::QUARN_FONTS);
    std::optional<panels::library_problem::LibraryProblem> library_problem_;

    FrameGeometry geometry_;
    panels::detail::LoupeState loupe_;
    panels::grid::BrowseState browse_;
    panels::faces::FaceState faces_;
    panels::denoise::DenoiseState denoise_;
    panels::Activity activity_;
    FramePerf perf_;
    std::optional<std::uint64_t> title_generation_;
    std::vector<NamedRect> widget_registry_;
    std::optional<std::string> last_copied_;
    panels::notices::Prompts prompts_;
    bool gpu_check_ = false;
    panels::notices::GpuProbe gpu_ = panels::notices::GpuProbe::system();
    bool activity_expanded_ = false;
    model_setup::Setup model_setup_;
    import::ImportFlows imports_;
    std::shared_ptr<sync::SyncSlots> folder_sync_;
    std::optional<std::vector<std::string>> seen_cards_;
    export_task::Exports exports_;
    std::shared_ptr<merge::MergeState> merge_;
    shell::WindowChrome chrome_;
    shortcuts::ShortcutState shortcut_state_;
    WindowOps window_ = WindowOps::of_shell();
    // The renderer, the UI state and the engine session are on the heap, so that this header,
    // which most UI units read, needs only their names: units using them include
    // "zorva/ui/render/renderer.h", "zorva/ui/state/state.h" and "zorva/engine/session.h".
    std::unique_ptr<render::Renderer> held_renderer_;
    render::Renderer& renderer_;
    Caches caches_;
    std::optional<std::uint64_t> keyword_chips_expanded_for_;
    std::vector<pick::Pending> picks_;
    file_dialogs::PendingDialogs file_dialogs_;
    tasks::Tasks tasks_;
    Services services_;
    std::unique_ptr<state::UiState> held_state_;
    std::unique_ptr<engine::Session> held_session_;
    state::UiState& state_;
    engine::Session& session_;

    void frame_work(shell::Frame& frame, double now_ms);
    void drain_control(double now_ms);
    void take_screenshots(shell::Frame& frame, double now_ms);
    void push_engine_settings();
    void apply_display_profile();
    // The textures go unless `display` is the profile already in use.
    void show_through(std::shared_ptr<const engine::display::Display> display);
    void lights_out();
    void draw_central(const shell::Frame& frame);

    double input_time_ = 0;
    std::optional<double> last_frame_time_;
    bool fonts_installed_ = false, fonts_ready_ = false;
    i18n::Locale fonts_language_;
    std::optional<bool> pushed_gpu_;
    std::optional<std::uint32_t> seen_memory_mb_;
    std::optional<std::string> display_profile_path_, display_profile_error_;
    std::optional<std::vector<std::uint8_t>> screen_profile_bytes_;
    std::optional<double> screen_profile_checked_;
    bool fullscreen_ = false;
    bool wants_keyboard_ = false;
    // The raw-input hook's synthetic modifiers, its pending reset and held secondary click.
    shell::Modifiers synthetic_modifiers_;
    bool reset_modifiers_ = false, secondary_held_ = false;
    bool headless_pass_done_ = false;
    control::Inbox inbox_;
    std::shared_ptr<headless::HeadlessView> headless_;  // made at the first headless screenshot
};

}  // namespace zorva::ui
