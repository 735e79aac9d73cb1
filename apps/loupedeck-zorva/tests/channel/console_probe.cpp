// The agent with an in-memory console, for the test that runs it against the real
// application: the supervision loop on port PORT, its log in LOG, and one console source
// ("Loupedeck+ 20:0") whose MIDI messages are read from standard input, one message a line
// in hexadecimal bytes ("b0 21 01"); each line is answered "sent" once delivered.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "loupedeck_zorva/log.h"
#include "loupedeck_zorva/run.h"
#include "midi_fakes.h"

int main(int argc, char** argv) {
    namespace lz = loupedeck_zorva;
    if (argc != 3) {
        std::fprintf(stderr, "usage: console_probe PORT LOG\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    if (auto opened = lz::log::to_file(argv[2]); !opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
        return 2;
    }
    auto midi = std::make_shared<agent_test::FakeMidi>();
    midi->set_sources({"Loupedeck+ 20:0"});
    std::thread([midi] {
        for (std::string line; std::getline(std::cin, line);) {
            std::istringstream in(line);
            std::vector<std::uint8_t> bytes;
            for (unsigned value = 0; in >> std::hex >> value;) bytes.push_back(static_cast<std::uint8_t>(value));
            midi->deliver("Loupedeck+ 20:0", bytes);
            std::cout << "sent" << std::endl;
        }
        std::_Exit(0);
    }).detach();
    lz::RunSetup setup;
    setup.midi = midi;
    std::_Exit(lz::run(static_cast<std::uint16_t>(std::stoi(argv[1])), "loupedeck", false, setup));
}
