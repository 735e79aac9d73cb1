#pragma once
// The agent after start-up: publishes the control port, starts the console driver and its UI
// poller over one control-channel client, and then every 3 seconds looks for the console
// among the MIDI sources, opens it when it shows up, closes it when it goes, and ends the
// agent when the driver has stopped.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "loupedeck_zorva/driver.h"
#include "loupedeck_zorva/midi.h"
#include "loupedeck_zorva/platform.h"

namespace loupedeck_zorva {

inline constexpr std::chrono::seconds MIDI_LOOK_PERIOD{3};

// What `run` works with; tests put fakes in.
struct RunSetup {
    std::shared_ptr<platform::MidiSystem> midi = platform::alsa_midi();
    // The pause between looks for the console.
    std::shared_ptr<driver::Clock> pause_clock = std::make_shared<driver::SteadyClock>();
    platform::Tools tools;
    // How the driver and the poller reach the application; none: the control-channel client.
    std::function<std::shared_ptr<driver::LinkPort>(std::uint16_t port)> connect;
};

// The line logged once while the console is missing.
std::string waiting_line(const std::string& source);

// Looks for the console and opens or closes it, one pass at a time.
class Supervisor {
public:
    Supervisor(std::shared_ptr<platform::MidiSystem> midi, std::string source, driver::Sender to_driver)
        : midi_(std::move(midi)), source_(std::move(source)), to_driver_(std::move(to_driver)) {}

    void pass();
    bool listening() const { return open_.has_value(); }
    void close() { open_.reset(); }

private:
    bool present();

    std::shared_ptr<platform::MidiSystem> midi_;
    std::string source_;
    driver::Sender to_driver_;
    std::optional<platform::Midi> open_;
    bool waiting_noted_ = false;
};

// Returns 1 once the driver has stopped (or could not start); never returns otherwise.
int run(std::uint16_t port, const std::string& source, bool export_env, RunSetup setup = {});

}  // namespace loupedeck_zorva
