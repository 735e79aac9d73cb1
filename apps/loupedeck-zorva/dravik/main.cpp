// The console agent: `dravik [--port N] [--source TEXT] [--no-env]`. Exits 2 on a bad port, 0
// when another copy runs, 1 when the console driver has stopped; it runs until killed
// otherwise.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "loupedeck_zorva/log.h"
#include "loupedeck_zorva/options.h"
#include "loupedeck_zorva/platform.h"
#include "loupedeck_zorva/run.h"
#include "loupedeck_zorva/single_instance.h"

int main(int argc, char** argv) {
    namespace lz = loupedeck_zorva;
    // A write to a socket the application has closed must fail, not end the agent.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

    if (const auto folder = lz::platform::data_dir()) (void)lz::log::to_file(*folder / "loupedeck.log");

    const auto options = lz::options(args);
    if (!options) {
        lz::log::line("✗ " + options.error());
        std::_Exit(2);
    }
    auto instance = lz::SingleInstance::acquire();
    if (!instance) {
        lz::log::line(instance.error() + "; bản này thoát");
        std::_Exit(0);
    }
    std::_Exit(lz::run(options->port, options->source, options->export_env));
}
