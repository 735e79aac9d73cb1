#pragma once
// The UI application object: owns the engine session, the UI state and the platform
// services, does the per-frame work and draws the window's content.

#include <chrono>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/engine/session.h"
#include "zorva/ui/font_install.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/library_problem.h"
#include "zorva/ui/services.h"
#include "zorva/ui/shell.h"
#include "zorva/ui/state.h"

namespace zorva::ui {

namespace headless {
class HeadlessView;
}
namespace control {
class QueueReceiver;
struct ControlLink;
}

// A widget's rectangle in points, recorded under a name while drawing.
struct NamedRect {
    std::string name;
    float x = 0, y = 0, width = 0, height = 0;
};

// How fast frames are drawn, for "ui.inspect".
struct FramePerf {
    double frame_ms = 0;       // the last drawing pass
    double logic_ms = 0;       // the last frame logic
    double max_update_ms = 0;  // the largest sum of the two so far
    double fps = 0;            // smoothed over frames whose input time advanced
    std::optional<double> last_time;
};

class ZorvaApp {
public:
    ZorvaApp(engine::Session session, Services services);

    // Requests of the control channel are taken from this queue once per frame.
    void with_control(control::QueueReceiver receiver);
    // Runs every control request waiting now, in order, and sends each reply.
    void drain_control();
    // At the start of a frame: the next synthetic input, one pointer, button or wheel event
    // per frame (a button preceded by a move to it), else the events up to a key release.
    void raw_input_hook(shell::Frame& frame);
    // Before drawing: the control requests, the quit request, the engine's pumps.
    void logic(shell::Frame& frame);
    // The window's content.
    void ui(shell::Frame& frame);
    // The window's content without the frame's timing (also the headless view's drawing).
    void draw(shell::Frame& frame);
    // Files the desktop asked us to open.
    void open_paths(std::vector<std::string> paths);
    // Runs a command from any UI source; its result, or the error text (also shown).
    std::expected<nlohmann::json, std::string> run_typed(std::string_view id, nlohmann::json params);
    std::expected<nlohmann::json, std::string> run(std::string_view id, nlohmann::json params);
    // Stops background work; false when some was still running after `limit`.
    bool shutdown(std::chrono::milliseconds limit);

    engine::Session session;
    Services services;
    state::UiState state;
    std::vector<std::string> notices;
    std::optional<panels::library_problem::LibraryProblem> library_problem;
    bool quit_requested = false;
    bool frame_cpu_known = false;
    double frame_cpu_ms = 0;
    std::string status;  // the last command failure
    std::shared_ptr<control::ControlLink> control;
    std::shared_ptr<headless::HeadlessView> headless_view;  // made at the first headless screenshot
    std::deque<shell::Event> synthetic;      // input queued by the control channel
    std::vector<NamedRect> widget_rects;     // named widgets of the last frame
    // Where the shown photo and its canvas lay in the last frame; none when none was drawn.
    std::optional<NamedRect> image_rect, canvas_rect;
    FramePerf perf;
    std::optional<std::string> copied;       // what the UI last put on the clipboard
    std::optional<std::string> quit_prompt;  // the pending quit confirmation
    // The command whose shortcut is being recorded: no shortcut runs meanwhile.
    std::optional<std::string> recording_shortcut;
    // Shortcuts the native menu bar delivers, left to it by the in-window handler.
    std::set<std::string> native_shortcuts;
    // A native menu bar is installed: the in-window one is not drawn.
    bool native_menu = false;
    // The toolkit's state (theme tokens, widget memory) and the UI fonts; held on the heap so
    // that the application moves while the toolkit keeps pointing at them.
    std::unique_ptr<kit::Context> kit = std::make_unique<kit::Context>();
    std::unique_ptr<theme::FontInstaller> fonts = std::make_unique<theme::FontInstaller>(engine::fonts::QUARN_FONTS);
};

namespace panels::notices {
// Whether the window may close now.
bool may_close(ZorvaApp& app);
}  // namespace panels::notices

}  // namespace zorva::ui
