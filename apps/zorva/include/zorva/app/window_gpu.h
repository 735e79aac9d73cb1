#pragma once
// Surviving a window renderer that crashes or hangs while it starts: a marker naming the
// renderer is written before the window opens and removed by the window's creation
// callback; when the window loop fails with the marker still there, the program starts
// itself again, and the new process reads the marker and picks the other renderer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/gpu/backend.h"

namespace zorva::app::window_gpu {

using gpu::backend::WindowRenderer;

// The folder of "window-init.marker": the settings folder, or none (memory mode,
// ZORVA_NO_PREFS, no settings folder), when every operation does nothing.
struct Files {
    std::optional<std::filesystem::path> folder;

    std::optional<std::filesystem::path> marker() const;
    // Writes the renderer's name before the window opens.
    void arm(const WindowRenderer& renderer) const;
    // Removes the marker; first thing in the creation callback.
    void started() const;
};

struct Choice {
    WindowRenderer renderer;
    std::optional<std::string> notice;  // for the user, after a renderer failed last time
};

// What the choice reads of the environment.
struct Environment {
    std::optional<std::string> gpu_backend;  // ZORVA_GPU_BACKEND
    static Environment current();
};

// The renderer for this start: a usable forced one, else the first of the order, which puts
// the renderer of a marker left by the last run at its end. The marker is deleted.
Choice choose(const Files& files, const Environment& env = Environment::current());

// "[\"glow\", \"software\"]"
std::string order_text(const std::vector<WindowRenderer>& order);

// The running program and its arguments (after the program name, as given).
struct Program {
    std::filesystem::path exe;
    std::vector<std::string> args;
    // From /proc/self; none when it cannot be read.
    static std::optional<Program> current();
};

// Starts the program again (same arguments and environment, ZORVA_WINDOW_RETRY one higher,
// standard streams inherited, reaped on a thread of its own when it ends) when the window marker is still there and
// fewer than 4 relaunches happened; true when a process was started.
bool relaunch_after_failure(const Files& files, const std::optional<Program>& program = Program::current());

// The retry count of ZORVA_WINDOW_RETRY: unset or not a number is 0.
std::uint32_t retry_count(std::optional<std::string_view> value);

// The handler for device errors no error scope caught: each is logged, none ends the program.
std::function<void(std::string_view error)> error_handler();

}  // namespace zorva::app::window_gpu

namespace zorva::app::hdr_display {

enum class SurfaceFormat { rgba16_float, other };

struct Report {
    bool hdr = false;
    std::string reason;
};

// Whether the window shows HDR (never, for now) and why, logged at info level.
Report report(std::optional<SurfaceFormat> surface, std::optional<std::string_view> hdr_env);
Report report(std::optional<SurfaceFormat> surface);

}  // namespace zorva::app::hdr_display
