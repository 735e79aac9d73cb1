// Entry of the application. The window, the engine and the control channel join here
// as they are built; for now the program answers its command line.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zorva/app/alloc_release.h"
#include "zorva/app/launch_options.h"
#include "zorva/app/logging.h"
#include "zorva/base/log.h"
#include "zorva/base/parallel.h"
#include "zorva/engine/memory.h"

int main(int argc, char** argv) {
    // Records go to standard error at once and wait in memory until a log file is known.
    zorva::app::logging::install();
    zorva::engine::memory::set_release_hook(zorva::app::alloc_release::release);
    // Worker threads are named as they start, so log lines from kernels say where they ran.
    zorva::base::name_worker_threads();
    std::vector<std::string> args(argv + 1, argv + argc);
    const char* env_port = std::getenv("ZORVA_CONTROL_PORT");
    std::optional<std::string_view> port_text;
    if (env_port && *env_port) port_text = env_port;

    auto parsed = zorva::app::parse_command_line(args, port_text);
    for (const auto& warning : parsed.warnings) zorva::base::log::warn("zorva", warning.message);

    if (auto* stop = std::get_if<zorva::app::PrintAndExit>(&parsed.outcome)) {
        std::fputs(stop->out.c_str(), stdout);
        std::fputs(stop->err.c_str(), stderr);
        return stop->status;
    }
    std::fputs("Kelvara Zorva: the window is not available in this build yet; see --help.\n", stderr);
    return 0;
}
