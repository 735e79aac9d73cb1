// The driver and its UI poller over the real control-channel client: with no application
// there, with one that refuses the commands it doesn't have yet, and the poller's snapshots
// from a stand-in server.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "agent_fixtures.h"
#include "driver_fakes.h"
#include "loupedeck_zorva/link.h"
#include "test_server.h"

namespace {

using namespace agent_test;
using namespace std::chrono_literals;
using drv::UiSnapshot;
using loupedeck_zorva::link::Link;

Call sent(long ms, std::string what, const char* params = "{}") { return {ms, std::move(what), Json::parse(params)}; }

UiSnapshot right_panel(std::string right, std::optional<std::uint64_t> mask = std::nullopt) {
    UiSnapshot ui;
    ui.right = std::move(right);
    ui.active_mask = mask;
    return ui;
}

// Runs the driver over the real link to `port`, recording what it tried to send.
std::vector<Call> drive_over_link(std::uint16_t port, std::vector<Input> inputs) {
    auto clock = std::make_shared<FakeClock>();
    auto recorder = std::make_shared<Recorder>(*clock, drv::port_of(std::make_shared<Link>(port)));
    const long last = inputs.back().ms;
    ScriptedInbox inbox(*clock, std::move(inputs), last + 1000);
    drv::Driver driver(recorder, clock);
    driver.run(inbox);
    return recorder->calls;
}

TEST(DriverOverLink, GoesOnWithoutTheApplication) {
    LogCapture log;
    TestServer closed;  // bound, never listening: connections are refused
    const auto calls = drive_over_link(
        closed.port(), {turn(0, 33, 1), press(700, 49), press(800, 80), snapshot(900, 900, right_panel("crop")),
                        press(1000, 76), release(1010, 76)});
    // Bursts still open and close; asks give nothing, so the flag is set, the preset list
    // stays empty and the crop isn't moved.
    EXPECT_EQ(calls, (std::vector<Call>{sent(0, "run develop.beginInteraction", R"({"label":"Exposure"})"),
                                        sent(0, "run develop.adjust", R"({"control":"light.exposure","delta":0.05})"),
                                        sent(600, "run develop.endInteraction"), sent(700, "ask photo.inspect"),
                                        sent(700, "run photo.pick"), sent(800, "ask presets.list"),
                                        sent(1000, "ask develop.get")}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"… chưa nối được Kelvara Zorva ở cổng " +
                                                         std::to_string(closed.port()) + " (app phải đang mở)",
                                                     "Preset ô 1: Zorva chưa có đủ preset"}));
}

// What an application answers before the queries, flags and masks are there.
TestServer::Responder not_implemented() {
    return [](const std::string& line) -> std::optional<std::string> {
        const auto request = Json::parse(line);
        const auto command = request["params"].value("command", request.value("method", ""));
        Json reply{{"id", request["id"]}, {"ok", false}, {"error", "`" + command + "` is not implemented yet"}};
        return reply.dump() + "\n";
    };
}

TEST(DriverOverLink, SurvivesCommandsTheApplicationRefuses) {
    LogCapture log;
    TestServer server;
    server.listen(not_implemented());
    const auto calls = drive_over_link(server.port(), {snapshot(0, 0, right_panel("masking", 5)), turn(10, 33, 1),
                                                       turn(100, 33, 1), press(800, 49), press(900, 84)});
    // The mask's values start from nothing; the flag is set.
    EXPECT_EQ(calls, (std::vector<Call>{sent(10, "run develop.beginInteraction", R"({"label":"Localized Exposure"})"),
                                        sent(10, "ask develop.get"),
                                        sent(10, "run mask.adjust", R"({"id":5,"values":{"exposure":0.05}})"),
                                        sent(100, "run mask.adjust", R"({"id":5,"values":{"exposure":0.1}})"),
                                        sent(700, "run develop.endInteraction"), sent(800, "ask photo.inspect"),
                                        sent(800, "run photo.pick"), sent(900, "ask presets.list")}));
    EXPECT_TRUE(log.has("✗ Zorva báo lỗi: \"`develop.get` is not implemented yet\""));
    EXPECT_TRUE(log.has("✗ Zorva báo lỗi: \"`photo.inspect` is not implemented yet\""));
    EXPECT_TRUE(log.has("Preset ô 5: Zorva chưa có đủ preset"));
    // Every command reached the application, in order.
    std::vector<std::string> commands;
    for (const auto& line : server.lines()) commands.push_back(Json::parse(line)["params"].value("command", ""));
    EXPECT_EQ(commands, (std::vector<std::string>{"develop.beginInteraction", "develop.get", "mask.adjust",
                                                  "mask.adjust", "develop.endInteraction", "photo.inspect",
                                                  "photo.pick", "presets.list"}));
}

// Answers "ui.inspect" from a list, the last answer again once the list is used up.
TestServer::Responder inspect_answers(std::vector<std::string> results) {
    auto count = std::make_shared<std::atomic<std::size_t>>(0);
    return [results, count](const std::string& line) -> std::optional<std::string> {
        const auto request = Json::parse(line);
        const std::size_t n = std::min(count->fetch_add(1), results.size() - 1);
        return "{\"id\":" + request["id"].dump() + "," + results[n] + "}\n";
    };
}

TEST(UiPoller, SendsASnapshotPerAnswerWithUiAndEndsWithTheDriver) {
    TestServer server;
    server.listen(inspect_answers({R"("ok":true,"result":{"ui":{"view":"photoGrid"}})",
                                   R"("ok":true,"result":{"active":3})", R"("ok":false,"error":"busy")",
                                   R"("ok":true,"result":{"ui":{"right":"crop"},"active":4})"}));
    auto [sender, receiver] = drv::channel();
    auto receiving = std::make_unique<drv::Receiver>(std::move(receiver));
    FakeClock clock;  // only the poller's thread reads it until it has ended
    auto poller = std::async(std::launch::async, [&clock, port = server.port(), s = std::move(sender)]() mutable {
        drv::poll_ui(drv::port_of(std::make_shared<Link>(port)), std::move(s), clock);
    });

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    auto first = receiving->wait_until(deadline);
    auto second = receiving->wait_until(deadline);
    ASSERT_TRUE(first && second);
    const auto& one = std::get<drv::Msg::Ui>(first->value);
    const auto& two = std::get<drv::Msg::Ui>(second->value);
    UiSnapshot grid;
    grid.view = "photoGrid";
    UiSnapshot crop;
    crop.right = "crop";
    crop.active = 4;
    EXPECT_EQ(one.snapshot, grid);
    EXPECT_EQ(one.sent, FakeClock::at(0));
    // The answers without "ui" and the refusal gave nothing; each request waited half a second.
    EXPECT_EQ(two.snapshot, crop);
    EXPECT_EQ(two.sent, FakeClock::at(1500));

    receiving.reset();
    ASSERT_EQ(poller.wait_for(10s), std::future_status::ready) << "the poller outlived the driver's channel";
    for (const auto& line : server.lines()) {
        const auto request = Json::parse(line);
        EXPECT_EQ(request["method"], "ui.inspect");
        EXPECT_EQ(request["params"], Json::object());
    }
}

class ThrowingInbox final : public drv::Inbox {
public:
    std::expected<drv::Msg, drv::WaitEnd> wait_until(std::optional<drv::TimePoint>) override {
        throw std::runtime_error("broken");
    }
};

class ThrowingPort final : public drv::LinkPort {
public:
    bool run(std::string_view, const Json&) override { throw std::runtime_error("broken"); }
    std::optional<Json> execute(std::string_view, const Json&) override { throw std::runtime_error("broken"); }
    std::optional<Json> request(std::string_view, const Json&, std::chrono::milliseconds) override {
        throw std::runtime_error("broken");
    }
    bool write(std::string_view, const Json&) override { throw std::runtime_error("broken"); }
};

// An exception ends the thread's body as a value its supervisor can see, never the process.
TEST(DriverThread, AnExceptionEndsTheBodyNotTheProcess) {
    auto clock = std::make_shared<FakeClock>();
    ThrowingInbox broken;
    EXPECT_FALSE(drv::drive(drv::Driver(std::make_shared<Recorder>(*clock), clock), broken));
    ScriptedInbox closing(*clock, {turn(0, 33, 1)}, 100);
    EXPECT_FALSE(drv::drive(drv::Driver(std::make_shared<ThrowingPort>(), clock), closing));
    ScriptedInbox quiet(*clock, {turn(200, 43, 1)}, 300);
    EXPECT_TRUE(drv::drive(drv::Driver(std::make_shared<Recorder>(*clock), clock), quiet));

    auto [sender, receiver] = drv::channel();
    FakeClock poll_clock;
    auto poller = std::async(std::launch::async, [&poll_clock, s = std::move(sender)]() mutable {
        drv::poll_ui(std::make_shared<ThrowingPort>(), std::move(s), poll_clock);
    });
    EXPECT_EQ(poller.wait_for(10s), std::future_status::ready);
}

}  // namespace
