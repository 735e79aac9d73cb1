#pragma once
// The program's shell around a session driven by a test: a first frame that asks for what the
// test needs, and a control channel the test's own thread talks to.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/app/control_server.h"
#include "zorva/app/shell_app.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/pick/request.h"

namespace zorva::app::testing_support {

using namespace std::chrono_literals;

// The program's shell around a session, with the chooser, its first frame asking for dialogs
// and `every` seeing each frame's application; it closes when told.
struct Driven final : ui::shell::App {
    std::unique_ptr<zorva::app::App> inner;
    std::function<void(ui::ZorvaApp&)> first;
    std::function<void(ui::ZorvaApp&)> every;
    std::atomic<bool>* done;
    bool started = false;
    void raw_input_hook(ui::shell::Frame& frame) override { inner->raw_input_hook(frame); }
    void logic(ui::shell::Frame& frame) override {
        if (!std::exchange(started, true)) first(inner->application());
        if (every) every(inner->application());
        if (*done) ui::shell::close();
        inner->logic(frame);
        ui::shell::request_repaint_after(0.05);
    }
    void ui(ui::shell::Frame& frame) override { inner->ui(frame); }
    void presented() override { inner->presented(); }
    void on_exit() override {}
};

// The answer, or a list naming its absence.
inline ui::PathList answered(ui::PathReceiver& receiver) {
    auto answer = receiver.wait_for(10s);
    if (auto* paths = std::get_if<ui::PathList>(&answer)) return *paths;
    return {"(no answer)"};
}

class Channel {
public:
    explicit Channel(ui::control::QueueSender sender)
        : handler_(control_server::make_handler(std::move(sender),
                                                {&ui::shell::request_repaint, &ui::shell::frame_passes})) {}
    nlohmann::json call(const std::string& method, nlohmann::json params = nlohmann::json::object()) {
        auto reply = (*handler_)(method, std::move(params));
        return reply ? *reply : nlohmann::json();
    }
    // The chooser's widgets named so far in `prefix`, once at least one is on screen.
    std::vector<std::string> widgets(const std::string& prefix) {
        for (int i = 0; i < 200; ++i) {
            const nlohmann::json reply = call("ui.widgets", {{"filter", prefix}});
            std::vector<std::string> out;
            for (const auto& w : reply.value("result", nlohmann::json::array())) out.push_back(w["id"]);
            if (!out.empty()) return out;
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }
    void ok(const std::string& method, nlohmann::json params) {
        const nlohmann::json reply = call(method, params);
        EXPECT_EQ(reply.value("ok", false), true) << method << " " << zorva::json::dump_text(params) << " " << zorva::json::dump_text(reply);
    }

private:
    control_server::Handler handler_;
};

}  // namespace zorva::app::testing_support
