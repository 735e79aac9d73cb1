#pragma once
// Start-up: from the command line to the open window. `main` prepares a LaunchState and
// hands it to the window's creation callback, which builds everything that needs the
// window; when the window loop ends, `main` decides whether to relaunch with another
// renderer, report a failure, or end.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorva/app/window_gpu.h"
#include "zorva/ui/state/state.h"

namespace zorva::app {

struct LaunchState {
    std::optional<ui::state::UiState> ui_state;
    std::vector<std::string> launch_paths;
    std::vector<std::string> launch_notices;
    std::optional<std::filesystem::path> library_dir;
    std::optional<std::filesystem::path> log_path;
    std::optional<std::string> settings_notice;
    std::optional<std::string> window_notice;
    std::optional<std::string> gpu_notice;
    window_gpu::WindowRenderer renderer;
    std::shared_ptr<const window_gpu::Files> files;
    std::shared_ptr<std::atomic<bool>> started;
    std::optional<std::uint16_t> control_port;
    bool memory = false;
    bool seed_demo = true;
    bool no_save = false;
};

// "ui.json" in the settings folder; none with ZORVA_NO_PREFS (any value) or no settings folder.
std::optional<std::filesystem::path> prefs_path();
// "gpu-init.marker" by the same rule.
std::optional<std::filesystem::path> gpu_marker_path();

// Where panics are appended: ZORVA_CONFIG_DIR when set and not empty; else the user's
// runtime folder; else a "zorva-{uid}" folder in the temporary folder, made private and
// proven ours (none when it is not: a folder someone else made there is a trap).
std::optional<std::filesystem::path> panic_log_path();

// What reading ui.json gave.
struct LoadedState {
    std::optional<ui::state::UiState> state;
    std::optional<std::string> notice;
    bool no_save = false;
};
// Reads and checks the file. A damaged file is set aside as "ui.json.corrupt-{seconds}"
// ("-2", "-3"… when that name is taken), except in memory mode.
LoadedState load_ui_state(const std::filesystem::path& path, bool memory, std::time_t now = std::time(nullptr));

// The notice about the GPU's failure in the earlier run, from the markers: the start-up
// marker at `marker` (taken, or only read in memory mode, then handed to the GPU set-up),
// else "gpu-lost.marker" beside it (removed, except in memory mode).
std::optional<std::string> gpu_notice(const std::optional<std::filesystem::path>& marker, bool memory);

// Starts the console agent "dravik" lying beside the program unless another port than
// 7980 is asked for; the port to serve.
std::optional<std::uint16_t> start_agent(const std::optional<std::filesystem::path>& exe_folder,
                                         std::optional<std::uint16_t> control_port);

// How the window loop ended.
struct LoopOutcome {
    bool started = false;  // the creation callback ran
    std::expected<void, std::string> result;
    bool panicked = false;
};

// What deciding the exit needs.
struct OutcomeContext {
    window_gpu::Files files;
    std::optional<window_gpu::Program> program;  // to start again
    std::string renderer;                         // the renderer's name, for the log
    std::optional<std::string> gpu_reason;        // why no GPU is usable, if so
    std::optional<std::filesystem::path> gpu_marker;  // none in memory mode
    std::optional<std::filesystem::path> log_path;
    // The native message box; empty with ZORVA_NO_PREFS.
    std::function<void(const std::string& title, const std::string& text)> message_box;
};

// Relaunches with the next renderer, reports the failure, or ends: the exit status.
int finish_loop(const LoopOutcome& end, const OutcomeContext& context);

// The process entry: the exit status.
int main(int argc, char** argv);

}  // namespace zorva::app
