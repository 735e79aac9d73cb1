// The MIDI side against the real ALSA sequencer: a virtual source of our own is listed,
// opened by its name, and the Control Change and Note messages sent through it arrive as
// console events. Needs /dev/snd/seq (the snd-seq module); without it, it says so and fails.
// Run by hand: `rtmidi_check`.
#include <RtMidi.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "loupedeck_zorva/midi.h"

namespace {

namespace pf = loupedeck_zorva::platform;
namespace drv = loupedeck_zorva::driver;

int failures = 0;
int passes = 0;

// Prints one line per check and carries on after a failure, so one run reports them all; the
// counters decide the exit status in main.
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    ++(ok ? passes : failures);
}

}  // namespace

int main() {
    // Ends before any RtMidi object is made, so a missing device gives this one clear line.
    if (::access("/dev/snd/seq", R_OK | W_OK) != 0) {
        std::printf("FAIL no ALSA sequencer here (/dev/snd/seq): load snd-seq and run again\n");
        return 1;
    }
    // The process id keeps the name apart from that of another check running at the same time,
    // since the source is found by this text.
    const std::string name = "zorva-check-" + std::to_string(::getpid());
    try {
        RtMidiOut out(RtMidi::LINUX_ALSA, "zorva-check");
        out.openVirtualPort(name);
        // The sources are listed only once below, with no retry, so the new port gets a moment to
        // appear first.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        auto system = pf::alsa_midi();
        const auto ports = pf::midi_ports(*system);
        check(ports.has_value(), "the sources are listed");
        // Looks for the name inside each listed one, because ALSA port names carry more than the
        // name given here.
        bool listed = false;
        if (ports)
            for (const auto& port : *ports) listed = listed || port.find(name) != std::string::npos;
        check(listed, "the virtual source is among them");

        auto [sender, receiver] = drv::channel();
        auto midi = pf::open_midi(*system, name, sender);
        check(midi.has_value(), midi ? "opened by its name" : "opened by its name: " + midi.error());

        // Six messages for five events: the pitch bend (0xE0) must give none. It stands before the
        // last message, so an event made from it would take the fifth place and fail the final
        // check.
        const std::vector<std::vector<unsigned char>> messages = {
            {0xB0, 33, 1}, {0xB0, 33, 127}, {0x90, 76, 127}, {0x80, 76, 0}, {0xE0, 0, 64}, {0x9F, 76, 0}};
        for (auto message : messages) out.sendMessage(&message);

        std::vector<drv::ConsoleEvent> events;
        // One deadline for all the events together: the loop waits two seconds at most, not two
        // per event.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (events.size() < 5) {
            auto msg = receiver.wait_until(deadline);
            if (!msg) break;
            // Another kind of message would make std::get throw, which the catch below turns into
            // a failed check.
            events.push_back(std::get<drv::Msg::Event>(msg->value).event);
        }
        check(events.size() == 5, "five events arrive (" + std::to_string(events.size()) + ")");
        // The indexes below need all five events; with fewer, the count check has already failed.
        if (events.size() == 5) {
            check(events[0].kind == drv::EventKind::Turn && events[0].control == 33 && events[0].delta == 1, "CC 1: +1");
            // Relative turns are seven-bit two's complement: 127 is 127 − 128 = −1.
            check(events[1].kind == drv::EventKind::Turn && events[1].delta == -1, "CC 127: −1");
            check(events[2].kind == drv::EventKind::Press && events[2].control == 76, "Note On: press");
            check(events[3].kind == drv::EventKind::Release, "Note Off: release");
            check(events[4].kind == drv::EventKind::Release, "Note On velocity 0 on channel 16: release");
        }
    } catch (const std::exception& error) {
        check(false, std::string("RtMidi: ") + error.what());
    }
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
