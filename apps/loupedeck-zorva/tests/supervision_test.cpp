// The supervision loop on the in-memory MIDI system and a pause clock that only counts:
// finding, losing and finding again the console, failures to open it, the start-up lines,
// publishing the port, and the end when the driver stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "agent_fixtures.h"
#include "midi_fakes.h"
#include "loupedeck_zorva/run.h"

namespace {

using namespace agent_test;
namespace lz = loupedeck_zorva;
namespace drv = loupedeck_zorva::driver;
using namespace std::chrono_literals;

const std::string SUPERVISED_CONSOLE = "Loupedeck+ 20:0";
const std::string THROUGH = "Midi Through Port-0 14:0";
// Quotes "loupedeck", the default source of `supervise`, so it fits only the runs that search for
// that text.
const std::string WAITING = "… chờ Loupedeck+ (chưa thấy thiết bị MIDI tên chứa \"loupedeck\")";
const std::string UNPLUGGED = "… Loupedeck+ đã rút ra; chờ cắm lại";

// Before each pass: the sources the system lists and whether opening fails.
struct Pass {
    // An empty optional is a source that is listed but whose name can't be read.
    std::vector<std::optional<std::string>> sources;
    std::optional<std::string> connect_error = std::nullopt;
    bool system_down = false;
};

// Runs one Supervisor through all the passes and returns what it logged. The same object has to
// serve them all, because what it remembers between passes decides whether a line is new or a
// repeat.
std::vector<std::string> supervise(const std::vector<Pass>& passes, const std::string& source = "loupedeck") {
    LogCapture log;
    auto midi = std::make_shared<FakeMidi>();
    auto [sender, receiver] = drv::channel();
    lz::Supervisor console(midi, source, sender);
    for (const auto& pass : passes) {
        // All three settings are replaced before each pass, so a failure from one pass ends with
        // the next unless that pass names it again.
        midi->set_sources(pass.sources);
        midi->fail_connects(pass.connect_error);
        midi->fail_clients(pass.system_down ? std::optional<std::string>("MIDI support could not be initialized")
                                            : std::nullopt);
        console.pass();
    }
    return log.lines();
}

TEST(Supervision, FollowsTheConsoleComingAndGoing) {
    struct Case {
        const char* what;
        std::vector<Pass> passes;
        std::vector<std::string> lines;
    };
    // Lines mark changes, not passes. In "unplugged and plugged in again", pass 1 opens the
    // console, pass 2 logs the unplugging, pass 3 sees the same absence and adds nothing, and pass
    // 4 opens it again: four passes, three lines. Failed opens are the exception and are logged
    // each time. A console that never opened is not "unplugged" when it goes, so the waiting line
    // follows instead.
    const std::vector<Case> cases = {
        {"present at start", {{{THROUGH, SUPERVISED_CONSOLE}}, {{THROUGH, SUPERVISED_CONSOLE}}}, {"→ đang nghe " + SUPERVISED_CONSOLE}},
        {"absent, then plugged in",
         {{{THROUGH}}, {{THROUGH}}, {{}}, {{SUPERVISED_CONSOLE}}, {{SUPERVISED_CONSOLE}}},
         {WAITING, "→ đang nghe " + SUPERVISED_CONSOLE}},
        {"unplugged and plugged in again",
         {{{SUPERVISED_CONSOLE}}, {{THROUGH}}, {{THROUGH}}, {{SUPERVISED_CONSOLE}}},
         {"→ đang nghe " + SUPERVISED_CONSOLE, UNPLUGGED, "→ đang nghe " + SUPERVISED_CONSOLE}},
        {"MIDI system down counts as absent, once",
         {{{SUPERVISED_CONSOLE}, std::nullopt, true}, {{SUPERVISED_CONSOLE}, std::nullopt, true}, {{SUPERVISED_CONSOLE}}},
         {WAITING, "→ đang nghe " + SUPERVISED_CONSOLE}},
        {"unplugged while the system went down", {{{SUPERVISED_CONSOLE}}, {{SUPERVISED_CONSOLE}, std::nullopt, true}}, {"→ đang nghe " + SUPERVISED_CONSOLE, UNPLUGGED}},
        {"a failed open is logged every pass",
         {{{SUPERVISED_CONSOLE}, "error connecting MIDI input port"},
          {{SUPERVISED_CONSOLE}, "error connecting MIDI input port"},
          {{SUPERVISED_CONSOLE}}},
         {"! " + SUPERVISED_CONSOLE + ": error connecting MIDI input port", "! " + SUPERVISED_CONSOLE + ": error connecting MIDI input port",
          "→ đang nghe " + SUPERVISED_CONSOLE}},
        {"failing, then gone: the waiting line once",
         {{{SUPERVISED_CONSOLE}, "invalid port"}, {{}}, {{}}},
         {"! " + SUPERVISED_CONSOLE + ": invalid port", WAITING}},
        {"two matching sources", {{{SUPERVISED_CONSOLE, "Loupedeck+ 24:0"}}}, {"→ đang nghe " + SUPERVISED_CONSOLE, "→ đang nghe Loupedeck+ 24:0"}},
        {"unreadable names are no console", {{{std::nullopt}}}, {WAITING}},
    };
    for (const auto& c : cases) EXPECT_EQ(supervise(c.passes), c.lines) << c.what;
}

TEST(Supervision, SourceTextMatchesInAnyCaseAndIsQuotedAsGiven) {
    EXPECT_EQ(supervise({{{"LOUPEDECK+ 20:0"}}}), std::vector<std::string>{"→ đang nghe LOUPEDECK+ 20:0"});
    EXPECT_EQ(supervise({{{"Loupedeck+ 20:0"}}}, "LOUPEDECK"), std::vector<std::string>{"→ đang nghe Loupedeck+ 20:0"});
    // Every name contains the empty text, so even the Through port is opened, in the order listed.
    EXPECT_EQ(supervise({{{THROUGH, SUPERVISED_CONSOLE}}}, ""),
              (std::vector<std::string>{"→ đang nghe " + THROUGH, "→ đang nghe " + SUPERVISED_CONSOLE}));
    // The quotes inside the text are logged without escaping.
    EXPECT_EQ(supervise({{{THROUGH}}}, "Pad \"X\""),
              std::vector<std::string>{"… chờ Loupedeck+ (chưa thấy thiết bị MIDI tên chứa \"Pad \"X\"\")"});
}

// The driver's and poller's way to the application: asks give nothing; with `throw_on_run`,
// the driver's first command throws.
class StubPort final : public drv::LinkPort {
public:
    explicit StubPort(bool throw_on_run) : throw_on_run_(throw_on_run) {}
    // Set on the driver's thread and read from the test's, hence atomic. It is set before the
    // throw, so seeing it means the throw is about to happen, not that the thread has ended.
    std::atomic<bool> threw{false};

    bool run(std::string_view, const drv::Json&) override {
        if (throw_on_run_) {
            threw = true;
            throw std::runtime_error("broken");
        }
        return true;
    }
    std::optional<drv::Json> execute(std::string_view, const drv::Json&) override { return std::nullopt; }
    std::optional<drv::Json> request(std::string_view, const drv::Json&, std::chrono::milliseconds) override {
        return std::nullopt;
    }
    bool write(std::string_view, const drv::Json&) override { return true; }

private:
    bool throw_on_run_;
};

// Counts the pauses and acts before each pass after the first.
class PauseClock final : public drv::Clock {
public:
    // Called from inside `sleep_for`, so it runs between two passes of the loop under test, and
    // what it changes is in place before the next pass starts.
    std::function<void(int pause)> on_pause;
    std::vector<drv::Duration> pauses;

    // Time is the sum of the pauses asked for, so it moves only when the loop pauses and no real
    // waiting takes place.
    drv::TimePoint now() override { return drv::TimePoint{} + total(); }
    void sleep_for(drv::Duration length) override {
        // Recorded before the callback, so the first pause is number 1.
        pauses.push_back(length);
        if (on_pause) on_pause(static_cast<int>(pauses.size()));
    }
    drv::Duration total() const {
        drv::Duration sum{};
        for (auto pause : pauses) sum += pause;
        return sum;
    }
};

// Polls for about five seconds of real time at most, then returns whether or not the flag was set.
void wait_for(const std::atomic<bool>& flag) {
    for (int i = 0; i < 5000 && !flag; ++i) std::this_thread::sleep_for(1ms);
    // The driver's thread ends right after the throw; give it the moment it needs.
    std::this_thread::sleep_for(100ms);
}

TEST(AgentRun, EndsWithStatusOneWithinAPassOfTheDriverStopping) {
    LogCapture log;
    TempDir dir;
    const auto called = dir / "systemctl-called";
    auto midi = std::make_shared<FakeMidi>();
    midi->set_sources({SUPERVISED_CONSOLE});
    auto port = std::make_shared<StubPort>(true);
    auto clock = std::make_shared<PauseClock>();
    // The number of the pause during which the driver died. The next pass has to notice and end
    // the run, so no further pause may be counted: two pauses in all.
    int stopped_after = 0;
    clock->on_pause = [&](int pause) {
        if (pause == 1) {
            // Listening since the first pass, with no pause before it.
            EXPECT_EQ(midi->open_connections(), 1u);
            return;
        }
        if (pause == 2) {
            // One turn of control 33 makes the driver send its first command, and the stub throws
            // on it. The callback holds the loop in this pause until that has happened, so the
            // next pass is certain to find the driver stopped.
            midi->deliver(SUPERVISED_CONSOLE, {0xB0, 33, 1});
            wait_for(port->threw);
            stopped_after = pause;
        }
    };
    // The script stands in for systemctl and writes its arguments to a file. The file's existence
    // shows that it was called, and its content shows with what.
    lz::RunSetup setup{midi, clock, {write_script(dir / "systemctl", "echo \"$@\" > '" + called.string() + "'")}, {}};
    // Hands out the same stub whatever the port, so the test can watch the `threw` flag of the one
    // the driver uses.
    setup.connect = [&](std::uint16_t) { return port; };

    EXPECT_EQ(lz::run(7990, "loupedeck", false, setup), 1);
    EXPECT_EQ(clock->pauses.size(), static_cast<std::size_t>(stopped_after));
    EXPECT_EQ(clock->pauses.front(), std::chrono::duration_cast<drv::Duration>(3s));
    // The console's connection must be closed by the time `run` returns, while the fake system
    // itself is still alive.
    EXPECT_EQ(midi->open_connections(), 0u);
    EXPECT_FALSE(fs::exists(called)) << "--no-env ran systemctl";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Đang chạy (421 ô ánh xạ, cổng 7990). Fn = giữ, Custom Mode = bật/tắt.",
                                                     "→ đang nghe " + SUPERVISED_CONSOLE, "✗ driver dừng bất thường"}));
}

TEST(AgentRun, PublishesThePortFirstUnlessAskedNot) {
    LogCapture log;
    TempDir dir;
    const auto called = dir / "systemctl-called";
    auto midi = std::make_shared<FakeMidi>();
    auto port = std::make_shared<StubPort>(true);
    auto clock = std::make_shared<PauseClock>();
    // No source is set before the run, so the first pass logs the waiting line. The console
    // appears in pause 1, is opened by pass 2, and its event in pause 2 stops the driver, which
    // ends the run in pass 3.
    clock->on_pause = [&](int pause) {
        if (pause == 1) midi->set_sources({SUPERVISED_CONSOLE});
        if (pause == 2) {
            midi->deliver(SUPERVISED_CONSOLE, {0xB0, 33, 1});
            wait_for(port->threw);
        }
    };
    lz::RunSetup setup{midi, clock, {write_script(dir / "systemctl", "echo \"$@\" > '" + called.string() + "'")}, {}};
    setup.connect = [&](std::uint16_t) { return port; };

    EXPECT_EQ(lz::run(8123, "loupedeck", true, setup), 1);
    // The script's echo joins the arguments with spaces and adds the newline.
    EXPECT_EQ(read_file(called), "--user set-environment ZORVA_CONTROL_PORT=8123\n");
    const auto lines = log.lines();
    // ASSERT, because the indexes below need all five lines.
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    // Comes before the start-up line: the port is published before the agent reports that it is
    // running.
    EXPECT_EQ(lines[0], "→ đã đặt ZORVA_CONTROL_PORT=8123 cho người dùng (Zorva mở SAU lúc này sẽ tự bật cổng)");
    EXPECT_EQ(lines[1], "Đang chạy (421 ô ánh xạ, cổng 8123). Fn = giữ, Custom Mode = bật/tắt.");
    EXPECT_EQ(lines[2], WAITING);
    EXPECT_EQ(lines[3], "→ đang nghe " + SUPERVISED_CONSOLE);
    EXPECT_EQ(lines[4], "✗ driver dừng bất thường");
}

}  // namespace
