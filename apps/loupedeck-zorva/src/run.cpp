/*
 * Runs the agent on three threads: one polls the UI, one runs the driver, and the caller's looks
 * for the console at intervals, opening and dropping its MIDI connections as it comes and goes.
 * The poller and the MIDI callbacks feed the driver through one channel. The loop leaves once the
 * driver thread has finished, and `run` then returns 1.
 */
#include "loupedeck_zorva/run.h"

#include <atomic>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "loupedeck_zorva/actions.h"
#include "loupedeck_zorva/link.h"
#include "loupedeck_zorva/log.h"

namespace loupedeck_zorva {

std::string waiting_line(const std::string& source) {
    return "… chờ Loupedeck+ (chưa thấy thiết bị MIDI tên chứa \"" + source + "\")";
}

// A failed listing counts as absent, so it makes `pass` drop an open connection, to be opened
// again when a later listing works.
bool Supervisor::present() {
    const auto names = platform::midi_ports(*midi_);
    if (!names) return false;
    for (const auto& name : *names)
        if (platform::source_matches(name, source_)) return true;
    return false;
}

void Supervisor::pass() {
    const bool seen = present();
    if (open_) {
        if (seen) return;
        log::line("… Loupedeck+ đã rút ra; chờ cắm lại");
        open_.reset();
        // The unplug line already tells the user that the agent waits, so the waiting line is not
        // logged on the next pass.
        waiting_noted_ = true;
        return;
    }
    if (seen) {
        auto opened = platform::open_midi(*midi_, source_, to_driver_);
        if (opened) {
            open_.emplace(std::move(*opened));
            waiting_noted_ = false;
        } else {
            // The state stays unopened, so the next pass tries again, and logs again if that fails
            // too.
            log::line("! " + opened.error());
        }
    } else if (!waiting_noted_) {
        log::line(waiting_line(source_));
        waiting_noted_ = true;
    }
}

int run(std::uint16_t port, const std::string& source, bool export_env, RunSetup setup) {
    if (export_env) platform::export_control_port(port, setup.tools);
    std::shared_ptr<driver::LinkPort> link =
        setup.connect ? setup.connect(port) : driver::port_of(std::make_shared<link::Link>(port));

    auto [sender, receiver] = driver::channel();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread driver_thread;
    try {
        // Detached and never joined, so it owns all it uses: its share of the link, its own sender
        // and a clock on its own stack.
        std::thread([link, to_driver = driver::Sender(sender)]() mutable {
            driver::SteadyClock clock;
            driver::poll_ui(link, std::move(to_driver), clock);
        }).detach();
        driver_thread = std::thread([link, tools = setup.tools, finished, inbox = std::move(receiver)]() mutable {
            // An exception that left the thread would end the process; caught here, it still
            // reaches the flag, which the loop reports as a stop.
            try {
                driver::drive(driver::Driver(link, std::make_shared<driver::SteadyClock>(), actions::BINDINGS, tools),
                              inbox);
            } catch (...) {
            }
            finished->store(true);
        });
    } catch (const std::exception& error) {
        log::line(fmt::format("✗ không khởi động được driver: {}", error.what()));
        return 1;
    }

    log::line(fmt::format("Đang chạy ({} ô ánh xạ, cổng {}). Fn = giữ, Custom Mode = bật/tắt.",
                          actions::BINDINGS.size(), port));
    // `sender` stays with the loop, so the driver never sees its channel closed while it runs.
    Supervisor console(setup.midi, source, sender);
    for (;;) {
        if (finished->load()) {
            log::line("✗ driver dừng bất thường");
            console.close();
            driver_thread.join();
            return 1;
        }
        console.pass();
        setup.pause_clock->sleep_for(MIDI_LOOK_PERIOD);
    }
}

}  // namespace loupedeck_zorva
