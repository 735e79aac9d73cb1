#pragma once
// The console's side of the system: MIDI input sources found by name, one connection per
// matching source, each on a client of its own, and the console's messages turned into
// console events on the driver's channel.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "loupedeck_zorva/driver_channel.h"

namespace loupedeck_zorva::platform {

inline constexpr const char* MIDI_CLIENT_NAME = "zorva-loupedeck";
inline constexpr const char* MIDI_PORT_NAME = "in";

// One complete MIDI message, status byte first; called on the MIDI system's own thread.
using MidiCallback = std::function<void(std::span<const std::uint8_t>)>;

// One client of the MIDI system. A connected client stays connected until it is dropped.
class MidiClient {
public:
    virtual ~MidiClient() = default;
    // The input sources as the system lists them; none for a source whose name can't be read.
    virtual std::vector<std::optional<std::string>> sources() = 0;
    // Connects to the source at `index` of the last listing under the port name `port`.
    virtual std::expected<void, std::string> connect(std::size_t index, std::string_view port,
                                                     MidiCallback callback) = 0;
};

class MidiSystem {
public:
    virtual ~MidiSystem() = default;
    virtual std::expected<std::unique_ptr<MidiClient>, std::string> create_client(std::string_view name) = 0;
};

// The system's ALSA sequencer through RtMidi.
std::shared_ptr<MidiSystem> alsa_midi();

// The open console input: one connected client per matching source. Dropping it closes them.
class Midi {
public:
    explicit Midi(std::vector<std::unique_ptr<MidiClient>> connections) : connections_(std::move(connections)) {}
    std::size_t size() const { return connections_.size(); }

private:
    std::vector<std::unique_ptr<MidiClient>> connections_;
};

// Full Unicode lower case of UTF-8 text (bytes that aren't UTF-8 are kept as they are).
std::string lower_case(std::string_view text);
// Whether a source's name holds the source text, in any letter case; an empty text matches all.
bool source_matches(std::string_view name, std::string_view source);

// The console event of one MIDI message: Note Off and Note On with velocity 0 release, Note On
// presses, Control Change turns (values from 64 stand for −64 to −1); any channel. Nothing for
// messages shorter than 3 bytes or of any other kind.
std::optional<driver::ConsoleEvent> console_event(std::span<const std::uint8_t> message);

// The names of every MIDI input source, in the system's order, on a client made for the call.
std::expected<std::vector<std::string>, std::string> midi_ports(MidiSystem& system);

// Connects to every source whose name holds `source`, logging "→ đang nghe {name}" for each;
// each connection sends the events of its messages to the driver with its own sender. On an
// error the connections made so far are closed.
std::expected<Midi, std::string> open_midi(MidiSystem& system, std::string_view source,
                                           const driver::Sender& to_driver);

}  // namespace loupedeck_zorva::platform
