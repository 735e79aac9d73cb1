/*
 * Picks the renderer the window starts with and recovers when it fails, through a marker file that
 * outlives the process. choose reads and deletes the marker of an earlier start, arm writes one
 * naming the renderer to be tried, and started removes it. A marker still there means the start
 * failed: relaunch_after_failure starts the program again, and choose in the new process reads
 * which renderer failed. So choose must run before arm, or it would take this start's marker for
 * an old failure. The last part reports why the display is SDR.
 */
#include "zorva/app/window_gpu.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "zorva/app/spawn.h"
#include "zorva/base/log.h"
#include "zorva/base/trim.h"

extern char** environ;

namespace zorva::app::window_gpu {
namespace {

namespace fs = std::filesystem;
namespace backend = gpu::backend;

constexpr std::string_view TARGET = "zorva::window_gpu";
constexpr const char* MARKER = "window-init.marker";
constexpr const char* RETRY_VARIABLE = "ZORVA_WINDOW_RETRY";
// Starts with a retry count of 0 to 3 may relaunch and one with 4 may not, so failing renderers
// cause five starts at most, not an endless loop.
constexpr std::uint32_t MAX_RELAUNCHES = 4;

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    // Streams to the end instead of asking for the size first, because files under /proc report a
    // size of 0.
    std::stringstream s;
    s << f.rdbuf();
    if (f.bad()) return std::nullopt;
    return s.str();
}

// The marker of a renderer that failed last time, read and deleted.
std::optional<WindowRenderer> take_failed(const Files& files) {
    const auto path = files.marker();
    if (!path) return std::nullopt;
    const auto text = backend::read_marker(*path);
    std::error_code ec;
    // Deleted even when its text could not be read, so that one failure counts against one start
    // only.
    fs::remove(*path, ec);
    if (!text) return std::nullopt;
    return WindowRenderer::parse(*text);
}

}  // namespace

std::optional<fs::path> Files::marker() const {
    if (!folder) return std::nullopt;
    return *folder / MARKER;
}

void Files::arm(const WindowRenderer& renderer) const {
    const auto path = marker();
    if (!path) return;
    // A failed write is only logged: the window can still start, but relaunch_after_failure then
    // has no marker to find.
    if (auto written = backend::write_marker(*path, renderer.name() + "\n"); !written)
        base::log::warn(TARGET, "window: the marker was not written: " + written.error().message);
}

void Files::started() const {
    if (const auto path = marker()) {
        std::error_code ec;
        fs::remove(*path, ec);
    }
}

Environment Environment::current() { return {env("ZORVA_GPU_BACKEND")}; }

std::string order_text(const std::vector<WindowRenderer>& order) {
    std::string out = "[";
    // The bracket alone has length 1, so only names after the first get a comma, as in ["a", "b"].
    for (const auto& r : order) out += fmt::format("{}\"{}\"", out.size() > 1 ? ", " : "", r.name());
    return out + "]";
}

Choice choose(const Files& files, const Environment& env) {
    const auto forced = backend::forced_window_renderer(env.gpu_backend);
    const auto failed = take_failed(files);
    // No window is drawn through the GPU API here: OpenGL, else the software painter.
    const auto order = backend::window_renderer_order(forced, failed, backend::Backends{}, true, true);

    Choice choice{order.front(), std::nullopt};
    // A forced renderer missing from the order causes only a warning; the start goes on with the
    // order's first.
    if (forced && std::find(order.begin(), order.end(), *forced) == order.end())
        base::log::warn(TARGET, fmt::format("window: the {} renderer is not available here; using {}", forced->name(),
                                            choice.renderer.name()));
    if (failed) {
        choice.notice = fmt::format(
            "The window could not start with its {} renderer last time. Kelvara Zorva now draws its window with {}. "
            "To choose another, start Kelvara Zorva with ZORVA_GPU_BACKEND=glow or software.",
            failed->name(), choice.renderer.name());
    }
    base::log::info(TARGET, fmt::format("window: renderer {} (order {})", choice.renderer.name(), order_text(order)));
    return choice;
}

std::uint32_t retry_count(std::optional<std::string_view> value) {
    if (!value || value->empty()) return 0;
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
    // The whole text must be a number that fits: "3" gives 3, but "3x" stops before the end and
    // gives 0.
    if (ec != std::errc{} || end != value->data() + value->size()) return 0;
    return n;
}

std::optional<Program> Program::current() {
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const auto cmdline = read_text("/proc/self/cmdline");
    if (!cmdline) return std::nullopt;
    Program program{exe, {}};
    std::size_t start = 0;
    bool first = true;
    while (start < cmdline->size()) {
        // Each argument ends with a NUL. For "app", NUL, "-a", NUL the first pass skips 0 to 3,
        // the second takes 4 to 6 as "-a", and start becomes 7, the size, which ends the loop.
        // Empty arguments are kept.
        const auto nul = cmdline->find('\0', start);
        const auto end = nul == std::string::npos ? cmdline->size() : nul;
        if (!first) program.args.emplace_back(cmdline->substr(start, end - start));
        first = false;
        start = end + 1;
    }
    return program;
}

// True only when a new process was started. The marker is left in place, since the new process
// learns from it which renderer to avoid.
bool relaunch_after_failure(const Files& files, const std::optional<Program>& program) {
    const auto marker = files.marker();
    std::error_code ec;
    if (!marker || !fs::exists(*marker, ec)) return false;
    const std::uint32_t retry = retry_count(env(RETRY_VARIABLE));
    if (retry >= MAX_RELAUNCHES) return false;
    if (!program) return false;
    base::log::warn(TARGET, "window: the renderer failed to start; starting again with the next one");

    // Reaped when it ends: a process that outlives its start (a test's, or one whose exit is
    // delayed) would otherwise keep it as a zombie.
    std::vector<std::string> environment;
    const std::string prefix = fmt::format("{}=", RETRY_VARIABLE);
    // The old count is left out so that the variable appears once: a start without it passes on 1,
    // a start with 2 passes on 3.
    for (char** e = environ; e && *e; ++e)
        if (!std::string_view(*e).starts_with(prefix)) environment.emplace_back(*e);
    environment.push_back(fmt::format("{}{}", prefix, retry + 1));
    auto started = spawn::start_detached(program->exe, program->args, {.environment = std::move(environment)});
    if (!started) {
        base::log::error(TARGET, fmt::format("window: could not start again: {}", started.error()));
        return false;
    }
    return true;
}

std::function<void(std::string_view)> error_handler() {
    return [](std::string_view error) {
        base::log::error(TARGET, fmt::format("window: {} error: {}", backend::API_NAME, error));
    };
}

}  // namespace zorva::app::window_gpu

namespace zorva::app::hdr_display {

Report report(std::optional<SurfaceFormat> surface, std::optional<std::string_view> hdr_env) {
    Report r;
    const std::string_view setting = base::trim(hdr_env.value_or(""));
    // Checked before the surface, so being switched off is the reason given whatever the surface
    // is. Only these lower-case words count.
    if (setting == "0" || setting == "no" || setting == "off" || setting == "false") {
        r.reason = "HDR display is switched off";
    } else if (!surface) {
        r.reason = fmt::format("the window renderer is not {}", gpu::backend::API_NAME);
    } else if (*surface == SurfaceFormat::rgba16_float) {
        r.reason = "the display's HDR headroom is unknown";
    } else {
        r.reason = "the window surface is 8-bit";
    }
    base::log::info("zorva::hdr_display", fmt::format("display: SDR ({})", r.reason));
    return r;
}

Report report(std::optional<SurfaceFormat> surface) {
    const char* v = std::getenv("ZORVA_HDR_DISPLAY");
    // A string_view must not be built from a null pointer, so an unset variable becomes nullopt.
    return report(surface, v ? std::optional<std::string_view>(v) : std::nullopt);
}

}  // namespace zorva::app::hdr_display
