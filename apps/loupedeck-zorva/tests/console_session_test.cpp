// A console session from end to end in one process: raw MIDI bytes into the in-memory MIDI
// system, through the callback and the driver's channel, into the driver on a fake clock,
// over the real control-channel client to a stand-in application that records every line.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "agent_fixtures.h"
#include "driver_fakes.h"
#include "midi_fakes.h"
#include "loupedeck_zorva/link.h"
#include "test_server.h"
#include "wait_until.h"

namespace {

using namespace agent_test;
using namespace std::chrono_literals;
using loupedeck_zorva::link::Link;

const std::string CONSOLE = "LOUPEDECK+ 20:0";

// Answers as the application would: the UI in the view last set by the test, the active
// photo's settings and flag, and its preset list; every other command succeeds.
TestServer::Responder application(const std::string& view) {
    return [view](const std::string& line) -> std::optional<std::string> {
        const auto request = Json::parse(line);
        const std::string method = request.value("method", "");
        const std::string command = request["params"].value("command", "");
        Json result = Json::object();
        if (method == "ui.inspect")
            result = {{"ui", {{"view", view}, {"right", "edit"}, {"thumbSize", 220}}}, {"active", 12}};
        else if (command == "develop.get")
            result = {{"light", {{"exposure", 0.25}}}};
        else if (command == "photo.inspect")
            result = {{"flag", "pick"}};
        else if (command == "presets.list")
            result = Json::parse(R"([{"id":"b1","builtin":true},{"id":"u1"},{"id":"f1","favorite":true}])");
        return Json{{"id", request["id"]}, {"ok", true}, {"result", result}}.dump() + "\n";
    };
}

// One step of the session: MIDI bytes at a time of the fake clock, or a snapshot of the UI.
struct Step {
    long ms;
    std::vector<std::uint8_t> midi;
    std::string view = {};  // a "ui.inspect" asked and fed to the driver instead
};

TEST(ConsoleSession, MidiBytesBecomeTheApplicationsCommands) {
    LogCapture log;
    // The view is read on the server's thread while the session below changes it.
    std::mutex view_lock;
    std::string view = "detail";
    TestServer server;
    server.listen([&view, &view_lock](const std::string& line) {
        std::string now;
        {
            const std::lock_guard hold(view_lock);
            now = view;
        }
        return application(now)(line);
    });
    auto link = std::make_shared<Link>(server.port());

    auto midi = std::make_shared<FakeMidi>();
    midi->set_sources({"Midi Through Port-0 14:0", CONSOLE});
    auto [sender, receiver] = drv::channel();
    auto open = loupedeck_zorva::platform::open_midi(*midi, "loupedeck", sender);
    ASSERT_TRUE(open) << open.error();

    const std::vector<Step> session = {
        {0, {}, "detail"},
        // Three detents of Exposure in the loupe, one burst.
        {10, {0xB0, 33, 1}},
        {100, {0xB0, 33, 1}},
        {200, {0xB0, 33, 127}},
        // A pick toggled off (the photo is picked), and preset slot 1.
        {1000, {0x90, 49, 127}},
        {1010, {0x80, 49, 0}},
        {1100, {0x9F, 80, 127}},
        {1110, {0x9F, 80, 0}},
        // Fn held with a turn of Exposure: its Fn row.
        {1200, {0x90, 110, 127}},
        {1300, {0xB0, 33, 1}},
        {1400, {0x90, 110, 0}},
        // The library: a turn steps through photos; a held arrow repeats.
        {2500, {}, "photoGrid"},
        {2600, {0xB0, 41, 2}},
        {2700, {0x90, 79, 127}},
        {3350, {0x80, 79, 0}},
        // Pitch bend and a program change are nothing.
        {3400, {0xE0, 0, 64}},
        {3410, {0xC0, 5}},
    };
    FakeClock clock;
    std::vector<Input> inputs;
    for (const auto& step : session) {
        if (!step.view.empty()) {
            {
                const std::lock_guard hold(view_lock);
                view = step.view;
            }
            const auto result = link->request("ui.inspect", Json::object(), 2s);
            ASSERT_TRUE(result);
            auto ui = drv::UiSnapshot::from_inspect(*result);
            ASSERT_TRUE(ui);
            inputs.push_back(snapshot(step.ms, step.ms, *ui));
            continue;
        }
        midi->deliver(CONSOLE, step.midi);
        while (auto msg = receiver.wait_until(std::chrono::steady_clock::now()))
            inputs.push_back({step.ms, std::move(*msg)});
    }
    ScriptedInbox inbox(clock, std::move(inputs), 5000);
    auto shared_clock = std::shared_ptr<FakeClock>(&clock, [](FakeClock*) {});
    drv::Driver(drv::port_of(link), shared_clock).run(inbox);

    // The two snapshots were asked while the session was laid out, so their ids come first.
    const std::vector<std::string> expected = {
        R"({"id":2,"method":"ui.inspect","params":{}})",
        R"({"id":3,"method":"ui.inspect","params":{}})",
        R"({"id":4,"method":"engine.execute","params":{"command":"develop.beginInteraction","params":{"label":"Exposure"}}})",
        R"({"id":5,"method":"engine.execute","params":{"command":"develop.adjust","params":{"control":"light.exposure","delta":0.05}}})",
        R"({"id":6,"method":"engine.execute","params":{"command":"develop.adjust","params":{"control":"light.exposure","delta":0.05}}})",
        R"({"id":7,"method":"engine.execute","params":{"command":"develop.adjust","params":{"control":"light.exposure","delta":-0.05}}})",
        R"({"id":8,"method":"engine.execute","params":{"command":"develop.endInteraction"}})",
        R"({"id":9,"method":"engine.execute","params":{"command":"photo.inspect"}})",
        R"({"id":10,"method":"engine.execute","params":{"command":"photo.unflag"}})",
        R"({"id":11,"method":"engine.execute","params":{"command":"presets.list"}})",
        R"({"id":12,"method":"engine.execute","params":{"command":"preset.apply","params":{"id":"f1"}}})",
        R"({"id":13,"method":"engine.execute","params":{"command":"develop.beginInteraction","params":{"label":"Exposure Clipping"}}})",
        R"({"id":14,"method":"engine.execute","params":{"command":"develop.adjust","params":{"control":"light.exposure","delta":0.05}}})",
        R"({"id":15,"method":"engine.execute","params":{"command":"develop.endInteraction"}})",
        R"({"id":16,"method":"engine.execute","params":{"command":"library.next"}})",
        R"({"id":17,"method":"engine.execute","params":{"command":"library.next"}})",
        R"({"id":18,"method":"ui.key","params":{"key":"right"}})",
        R"({"id":19,"method":"ui.key","params":{"key":"right"}})",
        R"({"id":20,"method":"ui.key","params":{"key":"right"}})",
        R"({"id":21,"method":"ui.key","params":{"key":"right"}})",
    };
    // The burst's end and the repeats were written without waiting for a reply.
    zorva_test::wait_until([&] { return server.lines().size() >= expected.size(); }, 10s);
    // Nothing more follows.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.lines(), expected);
}

}  // namespace
