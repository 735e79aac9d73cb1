// Round trip of a control request to the running app, beside a bare loopback echo in the same
// run: "engine.execute" of "develop.endInteraction" (nothing open) on an idle app, each
// request sent after the app has settled. Needs a display (xvfb-run -a); starts the zorva
// program built beside this one on the in-memory demo library.
//   p50_us, p99_us: round-trip percentiles; target_p99_us: one frame interval + 2 × the echo's p99.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

// Starts the app as a child process, times one-line JSON requests to it over TCP, and does the
// same against an echo server running on threads of this process. Both go through round_trips,
// which sends a line, waits for the answering line and keeps the elapsed microseconds. The echo
// benchmark leaves its p99 in a global that the app benchmark reads for its target, so it has to
// run first. main starts the app before any benchmark and afterwards asks it to quit, waits for it
// and deletes its scratch home.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double FRAME_US = 1e6 / 60;

// Stays 0 when the echo benchmark is filtered out; the target is then the bare frame interval.
double echo_p99_us = 0;

// Ends the process on failure, so callers get a connected descriptor, which they must close.
int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

// One line read from the socket, through a small buffer kept with the connection.
struct LineReader {
    int fd;
    std::string buffer;
    // The next line; none once the peer closed.
    std::optional<std::string> next_or_end() {
        while (true) {
            // Bytes after the newline stay in the buffer for the next call, so one reader has to
            // serve a connection throughout: "a\nb" yields "a" and keeps "b".
            if (auto end = buffer.find('\n'); end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            char chunk[4096];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            // End of stream and a read error are treated alike, and a last line without its
            // newline is dropped.
            if (got <= 0) return std::nullopt;
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }
    std::string next() {
        auto line = next_or_end();
        if (!line) {
            std::fprintf(stderr, "connection closed\n");
            std::exit(1);
        }
        return *line;
    }
};

// write may accept only part of the text, so the loop continues from the first unsent byte.
void send_all(int fd, const std::string& text) {
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n <= 0) std::exit(1);
        sent += static_cast<std::size_t>(n);
    }
}

// A loopback server that writes every line back.
int start_echo() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 4);
    // The port was left 0 in bind, so the kernel picked a free one; getsockname fills it in for
    // the return value.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread([listener] {
        while (true) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            std::thread([fd] {
                LineReader lines{fd, {}};
                while (auto line = lines.next_or_end()) send_all(fd, *line + "\n");
                ::close(fd);
            }).detach();
        }
    }).detach();
    return ntohs(address.sin_port);
}

struct App {
    pid_t pid = 0;
    int port = 0;
};

// The zorva program beside this one, on its in-memory demo library, with a control port.
App start_app(const std::filesystem::path& home) {
    // Resolved from the running executable, so the working directory doesn't matter.
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zorva";
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    const std::string home_env = "HOME=" + home.string(), config_env = "ZORVA_CONFIG_DIR=" + (home / "settings").string();
    std::vector<std::string> env{home_env, config_env, "ZORVA_NO_PREFS=1", "ZORVA_LOG=info"};
    // Inherited HOME and ZORVA_ entries are left out, so the values set above are the only ones
    // and the user's own settings don't leak into the run.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("HOME=") && !entry.starts_with("ZORVA_")) env.emplace_back(entry);
    }
    // These pointers refer to the strings in env, which must not grow or change from here until
    // the spawn.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string args[] = {program.string(), "--memory", "--control", "0"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    App app;
    if (posix_spawn(&app.pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    ::close(pipe_fds[1]);
    // The parent's write end is closed by now, so if the app dies before reporting a port, the
    // pipe ends and next() exits instead of waiting forever.
    LineReader log{pipe_fds[0], {}};
    const std::regex listening(R"(control server listening on 127\.0\.0\.1:(\d+))");
    while (!app.port) {
        std::smatch found;
        const std::string line = log.next();
        if (std::regex_search(line, found, listening)) app.port = std::stoi(found[1]);
    }
    // Keep reading the log so that the app never blocks on it; ZORVA_BENCH_LOG shows it.
    std::thread([fd = pipe_fds[0]] {
        const bool show = std::getenv("ZORVA_BENCH_LOG") != nullptr;
        char chunk[4096];
        for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
            if (show) (void)::write(2, chunk, static_cast<std::size_t>(got));
    }).detach();
    return app;
}

// Global because benchmark functions receive only the State; main fills it before they run.
App app;

// Requests one after another, each after a pause that lets the receiver go idle.
std::vector<double> round_trips(benchmark::State& state, int port, const std::string& line) {
    const int fd = connect_to(port);
    LineReader reader{fd, {}};
    std::vector<double> micros;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
        const auto sent = Clock::now();
        send_all(fd, line);
        // Only one request is outstanding at a time, so the next line is taken as its answer
        // without comparing ids.
        benchmark::DoNotOptimize(reader.next());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    ::close(fd);
    std::ranges::sort(micros);
    // Needs sorted, non-empty samples. With 500 of them, 0.99 gives index 495 and 0.50 index 250;
    // the min keeps q = 1 within range.
    const auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    return micros;
}

void BM_LoopbackEcho(benchmark::State& state) {
    // Static, so repeated calls of this function share one server.
    static const int port = start_echo();
    const auto micros = round_trips(state, port, R"({"id":1,"method":"engine.execute","params":{"command":"develop.endInteraction"}})" "\n");
    // round_trips returns the samples sorted, so this picks the same element as its p99_us.
    echo_p99_us = micros[std::min(micros.size() - 1, static_cast<std::size_t>(0.99 * micros.size()))];
}

void BM_ControlEndInteraction(benchmark::State& state) {
    const auto micros = round_trips(state, app.port, R"({"id":1,"method":"engine.execute","params":{"command":"develop.endInteraction"}})" "\n");
    // An echo p99 of 50 µs, for example, gives 16,666.7 + 100 = 16,766.7 µs.
    state.counters["target_p99_us"] = FRAME_US + 2 * echo_p99_us;
}

}  // namespace

BENCHMARK(BM_LoopbackEcho)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControlEndInteraction)->Iterations(500)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_control_channel needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    // A writable array, because mkdtemp replaces the X's in place and returns this same buffer.
    char pattern[] = "/tmp/zorva-bench-control-XXXXXX";
    const char* home = ::mkdtemp(pattern);
    if (!home) return 1;
    app = start_app(home);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    {
        const int fd = connect_to(app.port);
        send_all(fd, R"({"id":0,"method":"app.quit"})" "\n");
        LineReader reader{fd, {}};
        (void)reader.next();
        ::close(fd);
    }
    // The home folder is removed only once the app has exited, so it can't still be using it.
    int status = 0;
    ::waitpid(app.pid, &status, 0);
    std::filesystem::remove_all(home);
    return 0;
}
