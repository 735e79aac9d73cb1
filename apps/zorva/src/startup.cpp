/*
 * Brings the program up in a fixed order, runs its window and turns the way it ended into an exit
 * status. main sets up process-wide hooks, reads the command line, and gathers settings, paths and
 * notices into one LaunchState, which moves into the app created by the window's loop. A flag
 * shared with that state tells finish_loop whether a failure counts as a failed start, which
 * decides between trying another renderer and reporting a stop. Marker files in the settings
 * folder carry GPU failures from one run to the next.
 */
#include "zorva/app/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>

#include <fmt/format.h>

#include "zorva/app/alloc_release.h"
#include "zorva/app/create.h"
#include "zorva/app/launch_options.h"
#include "zorva/app/logging.h"
#include "zorva/app/message_box.h"
#include "zorva/app/spawn.h"
#include "zorva/base/log.h"
#include "zorva/base/parallel.h"
#include "zorva/engine/config.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/library/folder.h"
#include "zorva/engine/session/memory.h"
#include "zorva/gpu/backend.h"
#include "zorva/gpu/gpu.h"
#include "zorva/macapp/macapp.h"
#include "zorva/sysmem/allocator.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::app {

namespace fs = std::filesystem;

namespace {

using logging::PROGRAM_TARGET;
// Used both as the agent's --port argument and as the control port start_agent returns, so the two
// sides agree on one number.
constexpr std::uint16_t AGENT_PORT = 7980;

// Unset gives nullopt, but a variable set to nothing gives an empty string. Callers that treat the
// two alike test for empty themselves.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

// Only the variable's presence counts: ZORVA_NO_PREFS=0 turns the settings off just as 1 does.
bool no_prefs() { return std::getenv("ZORVA_NO_PREFS") != nullptr; }

// nullopt means running without that file. The settings and the GPU marker both get their paths
// here, so ZORVA_NO_PREFS switches off both.
std::optional<fs::path> in_settings(std::string_view name) {
    if (no_prefs()) return std::nullopt;
    auto dir = engine::config::config_dir();
    if (!dir) return std::nullopt;
    return *dir / name;
}

// The link names the running binary whatever the working directory or argv[0]. Linux adds "
// (deleted)" to the file name once the binary is replaced, which leaves the folder part intact.
std::optional<fs::path> exe_folder() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.parent_path();
}

// A marker that can't be read gives an empty detail, and the notice is still shown.
std::string gpu_lost_text(const fs::path& path) { return gpu::backend::read_marker(path).value_or(""); }

}  // namespace

// Reports at most one failure, and a crash during GPU start goes before a lost GPU; in that case
// the gpu-lost marker stays on disk for a later start. With memory set, the files are read but
// neither set nor removed. A returned notice also makes choose_renderers turn the GPU off for this
// run.
std::optional<std::string> gpu_notice(const std::optional<fs::path>& marker, bool memory) {
    std::optional<std::string> notice;
    if (marker) {
        // The last run's marker has to be read before this run's is set on the next line;
        // otherwise every start would take its own marker for a crash.
        const auto text = memory ? gpu::backend::read_init_marker(*marker) : gpu::backend::take_init_marker(*marker);
        if (!memory) gpu::backend::set_init_marker(*marker);
        if (text) {
            notice = fmt::format(
                "Kelvara Zorva closed unexpectedly while starting the GPU last time ({}), so GPU rendering is now off "
                "and photos render on the CPU. To try the GPU again, turn on Settings ▸ Performance ▸ Use the GPU for "
                "rendering; to keep Kelvara Zorva from starting the GPU at all, start it with ZORVA_GPU_BACKEND=off.",
                *text);
        } else {
            const auto lost = marker->parent_path() / "gpu-lost.marker";
            std::error_code ec;
            if (fs::is_regular_file(lost, ec)) {
                // Read before the removal below, since the notice quotes it. Removing the file
                // makes one loss give one notice.
                const auto detail = gpu_lost_text(lost);
                if (!memory) fs::remove(lost, ec);
                notice = fmt::format(
                    "Kelvara Zorva stopped last time after the graphics driver reset the GPU ({}) while photos "
                    "rendered on it, so GPU rendering is now off and photos render on the CPU. To try the GPU again, "
                    "turn on Settings ▸ Performance ▸ Use the GPU for rendering; an up-to-date graphics driver may "
                    "help.",
                    detail);
            }
        }
    }
    return notice;
}

namespace {

ui::shell::WindowOptions window_options(const LaunchState& launch) {
    ui::shell::WindowOptions options;
    options.title = "Kelvara Zorva";
    options.wm_class = "com.kelvara.zorva";
    std::optional<ui::window_place::WindowPlace> place;
    // Without a saved placement the window opens at the default size and not maximized.
    if (launch.ui_state && launch.ui_state->window) place = launch.ui_state->window->checked();
    const auto size = place ? place->size : ui::window_place::DEFAULT_SIZE;
    options.width = static_cast<int>(size[0]);
    options.height = static_cast<int>(size[1]);
    options.maximized = place && place->zoomed;
    options.min_width = static_cast<int>(ui::window_place::MIN_SIZE[0]);
    options.min_height = static_cast<int>(ui::window_place::MIN_SIZE[1]);
    options.icon = window_icon();
    return options;
}

std::string log_text(const std::optional<fs::path>& p) { return p ? p->string() : std::string(); }

}  // namespace

std::optional<fs::path> prefs_path() { return in_settings("ui.json"); }
std::optional<fs::path> gpu_marker_path() { return in_settings("gpu-init.marker"); }

// Tries ZORVA_CONFIG_DIR, then XDG_RUNTIME_DIR, then a private folder under the temp directory; an
// empty variable counts as unset. For user 1000 with /tmp, the last one gives
// /tmp/zorva-1000/zorva-panics.log. nullopt means there is no acceptable place.
std::optional<fs::path> panic_log_path() {
    constexpr std::string_view NAME = "zorva-panics.log";
    if (auto dir = env("ZORVA_CONFIG_DIR"); dir && !dir->empty()) return fs::path(*dir) / NAME;
    if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) return fs::path(*runtime) / NAME;
    std::error_code ec;
    const auto folder = fs::temp_directory_path(ec) / fmt::format("zorva-{}", ::getuid());
    // After an error the temp path is empty and the folder name would be relative, so mkdir would
    // create it in the working directory.
    if (ec) return std::nullopt;
    ::mkdir(folder.c_str(), 0700);
    // Whoever made it, it must be a real folder of ours that no one else can write to.
    struct stat st {};
    // mkdir's result is not looked at because the folder may exist already; this check decides
    // instead. lstat does not follow a symbolic link, so a link fails S_ISDIR. Mode 0700 passes,
    // while 0755 is refused because 0755 & 0077 leaves 0055.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0)
        return std::nullopt;
    return folder / NAME;
}

// Returns the port for the control server. A request for 9000 comes back as 9000 and no agent
// starts; no request, or one for AGENT_PORT, starts the agent if its file lies beside the program.
// Without that file the request is returned unchanged, nullopt included.
std::optional<std::uint16_t> start_agent(const std::optional<fs::path>& folder, std::optional<std::uint16_t> port) {
    if (port && *port != AGENT_PORT) return port;
    if (!folder) return port;
    const auto agent = *folder / "dravik";
    std::error_code ec;
    if (!fs::is_regular_file(agent, ec)) return port;
    auto started = spawn::start_detached(agent, {"--port", std::to_string(AGENT_PORT)}, {.null_stdio = true});
    // Not being able to start the agent does not stop the launch: the message goes to stderr and
    // the port is still returned.
    if (!started)
        std::fprintf(stderr, "zorva: can't start the Loupedeck+ driver %s: %s\n", agent.c_str(), started.error().c_str());
    return AGENT_PORT;
}

namespace {

// 1-3: the logger, the panic hooks, the memory-release hook.
logging::AppLogger* install_hooks() {
    logging::AppLogger* logger = logging::install();
    const auto panic_log = panic_log_path();
    // An empty path stands for having no panic log. The hook is installed even then, and also when
    // there is no logger.
    engine::guard::install_hook(panic_log.value_or(fs::path{}));
    if (logger) logging::record_panics(*logger);
    engine::memory::set_release_hook(alloc_release::release);
    base::name_worker_threads();
    return logger;
}

// 4-6: the command line: the options to launch with, or the status to exit with once its
// texts are printed.
std::expected<LaunchOptions, int> read_command_line(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto env_port = env("ZORVA_CONTROL_PORT");
    // This view points into env_port, which must therefore outlive the parse call. An empty
    // ZORVA_CONTROL_PORT is treated as unset.
    std::optional<std::string_view> port_text;
    if (env_port && !env_port->empty()) port_text = *env_port;
    auto parsed = parse_command_line(args, port_text);
    for (const auto& warning : parsed.warnings) base::log::warn(PROGRAM_TARGET, warning.message);
    // The unexpected side carries an exit status, which main returns as it is. The warnings above
    // have been logged by then on either outcome.
    if (auto* stop = std::get_if<PrintAndExit>(&parsed.outcome)) {
        std::fputs(stop->out.c_str(), stdout);
        std::fputs(stop->err.c_str(), stderr);
        return std::unexpected(stop->status);
    }
    return std::get<LaunchOptions>(std::move(parsed.outcome));
}

// 7: the log file.
void attach_log_file(logging::AppLogger* logger, const std::optional<fs::path>& config, const LaunchOptions& options,
                     LaunchState& launch) {
    if (!logger) return;
    // A log file needs all three: settings allowed, a known settings folder and a session that is
    // not in memory.
    if (!no_prefs() && config && !options.memory) {
        if (auto opened = logger->attach_dir(*config / "logs")) {
            // Set only once the file is open, because finish_loop names this path in the message
            // boxes it shows.
            launch.log_path = *opened;
            base::log::info(PROGRAM_TARGET, fmt::format("{}, log file {}", PRODUCT_VERSION_LINE, opened->string()));
        } else {
            base::log::warn(PROGRAM_TARGET, "no log file: " + opened.error());
        }
    } else {
        logger->no_file();
    }
}

// 8: the paths named on the command line.
void check_launch_paths(const LaunchOptions& options, LaunchState& launch) {
    // Stays empty when the working directory can't be read, for instance because it was deleted;
    // launch_path then gets no base folder.
    std::optional<fs::path> working;
    {
        std::error_code ec;
        auto cwd = fs::current_path(ec);
        if (!ec) working = cwd;
    }
    std::optional<fs::path> home;
    if (auto h = env("HOME"); h && !h->empty()) home = *h;
    // Each entry is judged by itself. A refused one is logged and leaves a notice for the UI, and
    // the entries after it are still checked.
    for (const auto& entry : options.paths) {
        auto checked = engine::import::launch_path(entry, working, home);
        if (auto* accepted = std::get_if<std::string>(&checked)) {
            launch.launch_paths.push_back(std::move(*accepted));
        } else if (auto* refused = std::get_if<engine::import::LaunchRefusal>(&checked)) {
            base::log::warn(PROGRAM_TARGET, fmt::format("not importing {} given at launch: {}", entry, refused->reason));
            launch.launch_notices.push_back(fmt::format(
                "{} was not imported: it is {}. To import from it, choose a folder inside it with File ▸ Import "
                "Photos…",
                entry, refused->reason));
        }
    }
}

// 10 and 11: the saved UI state, and the library folder.
void load_state_and_library(const LaunchOptions& options, LaunchState& launch) {
    // Without a settings path ui_state stays empty, and the steps after this fall back to their
    // defaults.
    if (const auto path = prefs_path()) {
        auto loaded = load_ui_state(*path, options.memory);
        launch.ui_state = std::move(loaded.state);
        launch.settings_notice = std::move(loaded.notice);
        // Carries the loader's decision that the file on disk must not be overwritten in this
        // session.
        launch.no_save = loaded.no_save;
    }
    // Done before the window exists, and early enough for the failure messages finish_loop takes
    // from i18n.
    if (launch.ui_state) ui::i18n::set_language(launch.ui_state->language);

    // The command line wins over the saved path. If ZORVA_LIBRARY is set, even to nothing, the
    // saved path is passed over and default_dir decides.
    if (options.library) {
        launch.library_dir = fs::path(*options.library);
    } else if (launch.ui_state && !launch.ui_state->settings.library_path.empty() && !env("ZORVA_LIBRARY")) {
        launch.library_dir = fs::path(launch.ui_state->settings.library_path);
    } else {
        launch.library_dir = engine::library::default_dir();
    }
}

// 12 and 13: the GPU's failures last time, and the window's renderer with its marker armed.
window_gpu::Choice choose_renderers(const LaunchOptions& options, const std::optional<fs::path>& config,
                                    const std::shared_ptr<window_gpu::Files>& files, LaunchState& launch) {
    launch.gpu_notice = gpu_notice(gpu_marker_path(), options.memory);
    // A failure notice overrides the saved setting for this run. With no saved state and no
    // notice, the GPU is on.
    gpu::set_enabled(!launch.gpu_notice && (!launch.ui_state || launch.ui_state->settings.gpu));

    // Otherwise the folder keeps its initial value, so a session in memory does not point the
    // renderer's files at the settings folder.
    if (!options.memory && !no_prefs()) files->folder = config;
    auto choice = window_gpu::choose(*files);
    launch.renderer = choice.renderer;
    launch.window_notice = choice.notice;
    files->arm(choice.renderer);
    launch.files = files;
    launch.started = std::make_shared<std::atomic<bool>>(false);
    return choice;
}

// 14-16: the window, until its loop ends.
LoopOutcome run_window(LaunchState launch, const window_gpu::WindowRenderer& chosen) {
    // launch is moved into the loop's callback below, so everything needed from it is taken first.
    // The shared pointer lets the flag be read after the app is gone.
    const auto started = launch.started;
    auto window = window_options(launch);
    // A renderer the environment names stays; else, on a software rasteriser, the one faster
    // with damage draws.
    if (!gpu::backend::forced_window_renderer(env("ZORVA_GPU_BACKEND")))
        window.software_rasteriser_choice = [](double opengl_ms, double painter_ms) {
            // Both timings are in milliseconds. The first half of the pair says whether to go over
            // to the software renderer, the second gives the reason.
            const auto verdict = gpu::backend::software_rasteriser_choice({opengl_ms, painter_ms});
            return std::pair{verdict.renderer == gpu::backend::WindowRenderer::software(), verdict.reason};
        };
    const auto renderer = chosen.kind == window_gpu::WindowRenderer::Kind::software ? ui::shell::Renderer::software
                                                                                     : ui::shell::Renderer::glow;
    std::expected<void, std::string> outcome;
    bool panicked = false;
    try {
        // The callback moves its LaunchState on into create_app, so it can serve only one
        // creation; a second call would pass on a moved-from state.
        outcome = ui::shell::run(window, renderer, [launch = std::move(launch)]() mutable {
            return create_app(std::move(launch));
        });
    } catch (...) {
        // Only the fact of the exception is kept. outcome still holds its initial value, which for
        // std::expected<void, ...> is success, so readers must test panicked before result.
        panicked = true;
    }
    return {started->load(), std::move(outcome), panicked};
}

}  // namespace

// The steps build on one another. The settings must be loaded before choose_renderers reads the
// GPU setting from them, and the LaunchState must be complete before run_window takes it.
int main(int argc, char** argv) {
    sysmem::settle_allocator();
    // First, before any thread starts: each thread started from here on leaves the quit
    // signals to the one that watches for them.
    macapp::install();
    logging::AppLogger* logger = install_hooks();

    auto read = read_command_line(argc, argv);
    if (!read) return read.error();
    const LaunchOptions options = std::move(*read);

    LaunchState launch;
    launch.memory = options.memory;
    launch.seed_demo = options.seed_demo;
    const auto config = engine::config::config_dir();
    attach_log_file(logger, config, options, launch);
    check_launch_paths(options, launch);
    // 9: the console agent.
    launch.control_port = start_agent(exe_folder(), options.control_port);
    load_state_and_library(options, launch);
    // Shared between the LaunchState and this function, because finish_loop still needs it after
    // the app has taken the state.
    auto files = std::make_shared<window_gpu::Files>();
    const auto choice = choose_renderers(options, config, files, launch);
    // Copied now, since launch is moved from on the next step and the path is wanted for the
    // closing message.
    const auto log_path = launch.log_path;

    LoopOutcome end = run_window(std::move(launch), choice.renderer);

    // 17: how the loop ended. The app has begun its shutdown by now, which the GPU's reason
    // names first: a failed GPU is asked for itself.
    auto gpu_reason = gpu::failure_reason();
    if (!gpu_reason) gpu_reason = gpu::unavailable_reason();
    // In a memory session the marker path is left out, so finish_loop writes no gpu-lost marker.
    // The empty last member means no message box, and it stays that way under ZORVA_NO_PREFS.
    OutcomeContext context{*files, window_gpu::Program::current(), choice.renderer.name(), std::move(gpu_reason),
                           options.memory ? std::nullopt : gpu_marker_path(), log_path, {}};
    if (!no_prefs()) context.message_box = [](const std::string& title, const std::string& text) {
        message_box::error(title, text);
    };
    return finish_loop(end, context);
}

// Returns 0 for a normal end and for a start handed to another renderer, and 1 once a failure has
// been logged, shown and printed.
int finish_loop(const LoopOutcome& end, const OutcomeContext& context) {
    // The panic flag has to be part of this test, because the result reads as success after a
    // panic.
    if (!end.panicked && end.result) return 0;
    const auto shown_log = log_text(context.log_path);
    // A view into shown_log, which must live until the last message box. Without a log file the
    // messages get nullopt, not an empty path.
    const auto log_shown = context.log_path ? std::optional<std::string_view>(shown_log) : std::nullopt;
    const auto show = [&](const std::pair<std::string, std::string>& box) {
        if (context.message_box) context.message_box(box.first, box.second);
    };
    if (!end.started) {
        // Reading error() is allowed only because the early return left no successful result
        // without a panic.
        const std::string error = end.panicked ? "the window's renderer panicked while starting" : end.result.error();
        // When the relaunch works, the failure is only logged: no box appears and the status is 0,
        // as another attempt is under way.
        if (window_gpu::relaunch_after_failure(context.files, context.program)) {
            base::log::error(PROGRAM_TARGET, fmt::format("Kelvara Zorva could not open its window with {}: {}; trying the next "
                                                 "renderer",
                                                 context.renderer, error));
            return 0;
        }
        base::log::error(PROGRAM_TARGET, "Kelvara Zorva could not open its window: " + error);
        show(ui::i18n::startup_failed_message(error, log_shown));
        std::fprintf(stderr, "zorva: %s\n", error.c_str());
        return 1;
    }
    // From here on the window had already started, so no other renderer is tried and the user is
    // told why it stopped.
    const std::string error = end.panicked ? "its window stopped drawing (the renderer panicked)" : end.result.error();
    std::string message = error;
    constexpr std::string_view LOST = "stopped after a GPU failure: ";
    // Recognizes a lost GPU by the wording of the reason: "stopped after a GPU failure: device
    // lost" gives the detail "device lost". If that wording changed elsewhere, this branch would
    // no longer be taken and no marker written.
    if (context.gpu_reason && context.gpu_reason->starts_with(LOST)) {
        const auto detail = context.gpu_reason->substr(LOST.size());
        if (context.gpu_marker) {
            // The name and folder must match what gpu_notice looks for; the next start finds the
            // file there, turns the GPU off and quotes the detail.
            const auto lost = context.gpu_marker->parent_path() / "gpu-lost.marker";
            if (auto written = gpu::backend::write_marker(lost, std::string(detail) + "\n"); !written)
                base::log::warn(PROGRAM_TARGET, "the marker was not written: " + written.error().message);
        }
        message = fmt::format(
            "{}. The graphics driver reset the GPU ({}). Kelvara Zorva renders on the CPU from its next start; Settings "
            "▸ Performance ▸ Use the GPU for rendering turns the GPU back on",
            error, detail);
    }
    base::log::error(PROGRAM_TARGET, "Kelvara Zorva stopped: " + message);
    show(ui::i18n::stopped_message(message, log_shown));
    std::fprintf(stderr, "zorva: %s\n", message.c_str());
    return 1;
}

}  // namespace zorva::app
