// The agent's control-channel client as a program for the tests that run it against the real
// application: reads one request a line from standard input and prints what came of it.
//   execute <command> <params JSON>          → the result as JSON, or "none"
//   request <method> <params JSON> <ms>      → the same
//   run <command> <params JSON>              → "written" or "failed"
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "loupedeck_zorva/link.h"
#include "loupedeck_zorva/log.h"

namespace {

using loupedeck_zorva::link::Json;

std::string shown(const std::optional<Json>& result) { return result ? result->dump() : "none"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: link_probe PORT LOG\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    if (auto opened = loupedeck_zorva::log::to_file(argv[2]); !opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
        return 2;
    }
    loupedeck_zorva::link::Link link(static_cast<std::uint16_t>(std::stoi(argv[1])));
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string verb, name, params;
        in >> verb >> name >> params;
        const auto value = Json::parse(params, nullptr, false);
        if (verb == "execute") {
            std::cout << shown(link.execute(name, value)) << std::endl;
        } else if (verb == "request") {
            int ms = 1000;
            in >> ms;
            std::cout << shown(link.request(name, value, std::chrono::milliseconds(ms))) << std::endl;
        } else if (verb == "run") {
            std::cout << (link.run(name, value) ? "written" : "failed") << std::endl;
        } else {
            std::cout << "unknown verb" << std::endl;
        }
    }
    return 0;
}
