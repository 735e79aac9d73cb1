// libFuzzer target over the control channel's request lines and their handling: any bytes,
// split into lines, through the line reader, and every request read through the UI handler
// on the in-memory demo library. Each line gives a request, a blank or a rejection with an
// error line; every request gets a reply object {"ok": true, "result"} or {"ok": false,
// "error": text} that writes as JSON. The three names that run engine commands are left out
// (commands write files where their parameters say).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/app/control_server.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/tasks/tasks.h"

namespace {

namespace control = zorva::ui::control;

zorva::ui::ZorvaApp& app() {
    static zorva::ui::ZorvaApp* made = [] {
        zorva::engine::Session session;
        zorva::engine::demo::load(session);
        return new zorva::ui::ZorvaApp(std::move(session), zorva::ui::Services{});
    }();
    return *made;
}

void check(bool ok) {
    if (!ok) std::abort();
}

void run(const zorva::control_server::Request& read) {
    if (read.method == "engine.execute" || read.method == "command" || read.method == "ui.menu.invoke") return;
    auto [request, receiver] = control::ControlRequest::make(read.method, read.params);
    auto outcome = control::handle(app(), request);
    if (const auto* reply = std::get_if<control::Reply>(&outcome)) {
        const auto& value = reply->value;
        check(value.is_object() && value.contains("ok") && value["ok"].is_boolean());
        check(value["ok"] == true ? value.contains("result") : value["error"].is_string());
        (void)value.dump();
    }
    // Queued input stays bounded: a request adds at most a capped number of events.
    check(app().control_state().inbox.injected().size() <= 2100);
    app().control_state().inbox.drop_injected();
}

// The tasks a request started (a render on a thread of its own) end before the next input:
// stopped as a quit stops them, within a minute, their completions (which no frame will run)
// dropped. Between inputs the leak check cannot see the memory oneTBB's allocator holds for a
// task still running, and renders left running pile up.
void settle() {
    app().bridge().closing()->store(true);
    check(app().app_tasks().tasks.gate.wait_idle(std::chrono::minutes(1)));
    app().bridge().closing()->store(false);
    app().app_tasks().tasks.tasks.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view bytes = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto line = zorva::control_server::read_line(bytes);
        if (const auto* rejected = std::get_if<zorva::control_server::Rejected>(&line)) {
            check(!rejected->error.empty());
            (void)zorva::control_server::error_line(rejected->error);
            break;  // the connection closes at the first line that is not a request
        }
        if (const auto* request = std::get_if<zorva::control_server::Request>(&line)) run(*request);
    }
    settle();
    return 0;
}
