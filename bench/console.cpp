// Latency of the console agent: from a Control Change message entering the MIDI callback to
// its "develop.adjust" line read by a local server (through the driver's channel, the driver
// and the control-channel client), beside a bare loopback write and read of the same line in
// the same run.
//   p50_us, p99_us of each; target_p99_us: 2 × the bare round's p99 + 1 ms.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "loupedeck_zorva/driver.h"
#include "loupedeck_zorva/link.h"
#include "loupedeck_zorva/log.h"
#include "loupedeck_zorva/midi.h"

namespace {

namespace lz = loupedeck_zorva;
using Clock = std::chrono::steady_clock;

// Both benchmarks start a LineServer, note its count, send one message and spin until the count
// grows, then take the server's own arrival stamp as the end time. Only one message may be
// outstanding at a time, because the server keeps just the latest stamp. The bare benchmark leaves
// its p99 in this variable for the console benchmark's target, so it has to run first; without it
// the value stays 0.
double bare_p99_us = 0;

// Reads lines on every connection it accepts and stamps each line that holds "develop.adjust".
class LineServer {
public:
    LineServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The address was bound with port 0, so the kernel picked a free port; getsockname writes
        // it back in network byte order.
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 4);
        std::thread([this] {
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0) return;
                // Each connection gets its own reader, so accepting a new one never waits for an
                // earlier one to close.
                std::thread([this, fd] { serve(fd); }).detach();
            }
        }).detach();
    }
    std::uint16_t port() const { return port_; }
    std::uint64_t count() const { return count_.load(std::memory_order_acquire); }
    // Spins without sleeping, so a new line is noticed quickly. Take `seen` from count() before
    // sending: read afterwards, it may already include the line, and the loop would wait for
    // another that never comes.
    Clock::time_point wait_beyond(std::uint64_t seen) const {
        while (count() <= seen) {
        }
        return Clock::time_point(Clock::duration(stamp_.load(std::memory_order_acquire)));
    }

private:
    void serve(int fd) {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const auto got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(got));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                // find gives npos, the largest value, when the text is absent, and a position past
                // `end` when it belongs to a later line. Both fail the test, so only the line
                // ending at `end` counts.
                if (pending.find("develop.adjust") < end) {
                    // The stamp is stored before the count is raised, so a waiter that sees the
                    // new count also sees this stamp or a later one. Swapped, it could read the
                    // previous line's time.
                    stamp_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
                    count_.fetch_add(1, std::memory_order_acq_rel);
                }
                // Drops the finished line and keeps any partial one, which the next read
                // completes.
                pending.erase(0, end + 1);
            }
        }
        ::close(fd);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> count_{0};
    std::atomic<Clock::rep> stamp_{0};
};

// A MIDI system with one source whose messages the benchmark hands in itself.
class OneSource final : public lz::platform::MidiSystem {
public:
    lz::platform::MidiCallback callback;

    std::expected<std::unique_ptr<lz::platform::MidiClient>, std::string> create_client(std::string_view) override {
        return std::make_unique<Client>(*this);
    }

private:
    class Client final : public lz::platform::MidiClient {
    public:
        explicit Client(OneSource& system) : system_(system) {}
        std::vector<std::optional<std::string>> sources() override { return {"Loupedeck+ 20:0"}; }
        // Hands the callback to the owning OneSource rather than keeping it in the client, so the
        // benchmark can call it directly as midi.callback.
        std::expected<void, std::string> connect(std::size_t, std::string_view, lz::platform::MidiCallback callback) override {
            system_.callback = std::move(callback);
            return {};
        }

    private:
        OneSource& system_;
    };
};

// Sorts the caller's samples in place and picks by index: 5000 samples give p50 at index 2500 and
// p99 at index 4950. Without samples it sets no counters.
void report(benchmark::State& state, std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return;
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// Waits a little between messages, as a hand on a dial does, so each is measured alone.
void settle() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

void BM_BareLoopbackLine(benchmark::State& state) {
    LineServer server;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const std::string line =
        R"({"id":5,"method":"engine.execute","params":{"command":"develop.adjust","params":{"control":"light.exposure","delta":0.05}}})"
        "\n";
    std::vector<double> samples;
    for (auto _ : state) {
        const auto seen = server.count();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
        const auto read_at = server.wait_beyond(seen);
        samples.push_back(std::chrono::duration<double, std::micro>(read_at - start).count());
        settle();
    }
    ::close(fd);
    report(state, samples);
    bare_p99_us = state.counters["p99_us"];
}

void BM_ConsoleTurnToLine(benchmark::State& state) {
    LineServer server;
    auto link = std::make_shared<lz::link::Link>(server.port());
    auto [sender, receiver] = lz::driver::channel();
    OneSource midi;
    std::optional<lz::platform::Midi> open;
    // A failure returns before the driver thread exists, so there is nothing to join on that path.
    if (auto opened = lz::platform::open_midi(midi, "loupedeck", sender)) {
        open.emplace(std::move(*opened));
    } else {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    // The thread holds `link` by reference, so `link` must outlive the join below; the receiver is
    // moved in and belongs to the thread.
    std::thread driver([&link, inbox = std::move(receiver)]() mutable {
        lz::driver::drive(lz::driver::Driver(lz::driver::port_of(link), std::make_shared<lz::driver::SteadyClock>()),
                          inbox);
    });
    // A Control Change on the first MIDI channel: controller 33, value 1.
    const std::vector<std::uint8_t> turn = {0xB0, 33, 1};
    // The first turn opens the connection and the burst.
    auto seen = server.count();
    midi.callback(turn);
    server.wait_beyond(seen);

    std::vector<double> samples;
    for (auto _ : state) {
        seen = server.count();
        const auto start = Clock::now();
        midi.callback(turn);
        const auto read_at = server.wait_beyond(seen);
        samples.push_back(std::chrono::duration<double, std::micro>(read_at - start).count());
        settle();
    }
    report(state, samples);
    state.counters["bare_p99_us"] = bare_p99_us;
    // A bare p99 of 80 µs gives a target of 1160 µs.
    state.counters["target_p99_us"] = 2 * bare_p99_us + 1000;
    // The driver ends once every sender is gone.
    open.reset();
    midi.callback = nullptr;
    { auto drop = std::move(sender); }
    // Returns only once the driver loop has ended, so the open MIDI object, the stored callback
    // and the local sender are all released first; a sender left alive would block here forever.
    driver.join();
}

}  // namespace

// Benchmarks run in registration order by default, which puts the bare figure in place before the
// next one reads it.
BENCHMARK(BM_BareLoopbackLine)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_ConsoleTurnToLine)->Iterations(5000)->UseRealTime();

BENCHMARK_MAIN();
