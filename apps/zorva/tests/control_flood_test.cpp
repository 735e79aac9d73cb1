// Other local users and a starved process against the control server's accept loop: the
// owner's requests keep being answered.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <latch>
#include <set>
#include <thread>

#include "control_sockets.h"
#include "zorva/app/control_server.h"
#include "zorva/base/log.h"
#include "zorva/base/log_capture.h"

namespace zorva::control_server {
namespace {

using namespace std::chrono_literals;
using namespace testing_sockets;

constexpr std::string_view NOT_ALLOWED = "{\"error\":\"not allowed\",\"ok\":false}\n";
constexpr std::string_view OWNER_REQUEST = "{\"id\":1,\"method\":\"engine.commands\"}\n";
constexpr std::string_view OWNER_REPLY = "{\"id\":1,\"ok\":true,\"result\":{\"method\":\"engine.commands\",\"params\":{}}}\n";

bool read_exactly(int fd, void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A user id no account has.
uid_t unused_uid() {
    for (uid_t uid = 61000; uid < 65000; ++uid)
        if (!::getpwuid(uid) && !::getgrgid(uid)) return uid;
    return 65534;
}

// What a connection read before the server closed it, waiting at most until `deadline`.
std::string read_until_closed_by(int fd, Clock::time_point deadline) {
    std::string out;
    char buf[256];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return out + "(still open)";
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Another local user's program in a child process: it becomes an unused user when this
// process may switch users (root), opens `count` connections to the port and leaves them
// idle. Where it cannot switch, the fake peer table below stands for the system's.
class Flood {
public:
    Flood(std::uint16_t port, std::size_t count) : count_(count) {
        int to[2], from[2];
        EXPECT_EQ(::pipe2(to, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(from, O_CLOEXEC), 0);
        const uid_t other = unused_uid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(to[1]);
            ::close(from[0]);
            child(port, other, to[0], from[1]);
        }
        ::close(to[0]);
        ::close(from[1]);
        to_child_ = to[1];
        from_child_ = from[0];
        char switched = 0;
        EXPECT_TRUE(read_exactly(from_child_, &switched, 1));
        another_user_ = switched == 1;
        std::vector<std::uint16_t> ports(count);
        EXPECT_TRUE(read_exactly(from_child_, ports.data(), ports.size() * sizeof ports[0]));
        ports_.insert(ports.begin(), ports.end());
    }
    ~Flood() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(to_child_);
        ::close(from_child_);
    }
    Flood(const Flood&) = delete;

    bool another_user() const { return another_user_; }

    // The peers as the system would tell them when this process could not switch users.
    PeerLookup lookup() const {
        if (another_user_) return &peer_uid;
        return [ports = ports_](int fd) -> std::optional<uid_t> {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && ports.contains(ntohs(peer.sin_port)))
                return ::getuid() + 1;
            return peer_uid(fd);
        };
    }

    // How many of the connections read the refusal and were then closed.
    std::size_t refused() {
        const char go = 'c';
        EXPECT_EQ(::write(to_child_, &go, 1), 1);
        std::uint32_t n = 0;
        EXPECT_TRUE(read_exactly(from_child_, &n, sizeof n));
        return n;
    }

private:
    [[noreturn]] void child(std::uint16_t port, uid_t other, int commands, int answers) {
        const char switched = ::geteuid() == 0 && ::setgroups(0, nullptr) == 0 && ::setgid(other) == 0 &&
                              ::setuid(other) == 0;
        std::vector<int> fds;
        std::vector<std::uint16_t> ports;
        for (std::size_t i = 0; i < count_; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(2);
            socklen_t len = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            fds.push_back(fd);
            ports.push_back(ntohs(a.sin_port));
        }
        (void)!::write(answers, &switched, 1);
        (void)!::write(answers, ports.data(), ports.size() * sizeof ports[0]);
        char go = 0;
        if (!read_exactly(commands, &go, 1)) ::_exit(0);
        const auto deadline = Clock::now() + 10s;
        std::uint32_t refused = 0;
        for (const int fd : fds) refused += read_until_closed_by(fd, deadline) == NOT_ALLOWED;
        (void)!::write(answers, &refused, sizeof refused);
        (void)read_exactly(commands, &go, 1);
        ::_exit(0);
    }

    std::size_t count_;
    pid_t pid_ = -1;
    int to_child_ = -1, from_child_ = -1;
    bool another_user_ = false;
    std::set<std::uint16_t> ports_;
};

// Runs in a child of the test: the accept loop's thread never ends.
[[noreturn]] void owner_while_flooded(std::size_t idle) {
    Listener listener(SOMAXCONN);
    Flood flood(listener.port, idle);
    // The flood's connections wait in the listen queue before the owner's, as when another
    // user opened them first.
    std::thread([fd = listener.fd, lookup = flood.lookup()] {
        accept_loop(fd, echo_handler(), ServerLimits{}, lookup);
    }).detach();
    const auto start = Clock::now();
    const int owner = listener.connect();
    timeval limit{20, 0};
    ::setsockopt(owner, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    (void)::send(owner, OWNER_REQUEST.data(), OWNER_REQUEST.size(), MSG_NOSIGNAL);
    std::string reply;
    char c;
    while (!reply.ends_with('\n') && ::recv(owner, &c, 1, 0) == 1) reply += c;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const std::size_t refused = flood.refused();
    std::fprintf(stderr, "%s: the owner's reply came after %lld ms behind %zu idle connections; %zu refused\n",
                 flood.another_user() ? "another user" : "a fake peer table", static_cast<long long>(waited.count()),
                 idle, refused);
    // Answered at once takes milliseconds; two seconds stand for "not held up by the others".
    std::exit(reply == OWNER_REPLY && waited < 2s && refused == idle ? 0 : 3);
}

class AnotherUsersIdleConnections : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AnotherUsersIdleConnections, DoNotHoldUpTheOwnersRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(owner_while_flooded(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Flood, AnotherUsersIdleConnections, ::testing::Values(300, 1000));

TEST(RefusalLog, OneLinePerPeerAndMinuteCountingWhatItLeftUnsaid) {
    const auto t0 = Clock::time_point{} + 1h;
    RefusalLog log;
    struct Step {
        std::optional<uid_t> peer;
        Clock::duration at;
        std::optional<std::string> line;
    };
    const std::string user_1001 = "control connection refused: its peer is user 1001, not this app's user";
    const std::string unknown = "control connection refused: its peer's user could not be found";
    const Step steps[] = {
        {1001, 0s, user_1001},
        {1001, 1s, std::nullopt},
        {1001, 59s, std::nullopt},
        {1002, 59s, "control connection refused: its peer is user 1002, not this app's user"},
        {std::nullopt, 59s, unknown},
        {std::nullopt, 60s, std::nullopt},
        {1001, 60s, user_1001 + " (2 more from this peer since the last such line)"},
        {1001, 61s, std::nullopt},
        {std::nullopt, 2min, unknown + " (1 more from this peer since the last such line)"},
        {1001, 10min, user_1001 + " (1 more from this peer since the last such line)"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(log.note(step.peer, t0 + step.at), step.line)
            << (step.peer ? std::to_string(*step.peer) : "unknown") << " at " << step.at.count();
}

TEST(Accept, ARefusedPeerIsLoggedOnceForManyConnections) {
    Listener listener(64);
    auto slots = std::make_shared<SlotMap>(ServerLimits{});
    RefusalLog refusals;
    base::log::Capture capture;
    std::vector<int> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(listener.connect());
        accept_one(listener.fd, echo_handler(), slots, ServerLimits{}, [](int) { return std::optional<uid_t>(4321); },
                   refusals);
    }
    for (const int client : clients) {
        EXPECT_EQ(read_until_closed(client), NOT_ALLOWED);
        ::close(client);
    }
    std::size_t said = 0;
    for (const auto& line : capture.lines()) said += line.find("its peer is user 4321") != std::string::npos;
    EXPECT_EQ(said, 1u);
}

double process_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string reply_line(int fd) {
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    char c;
    while (!reply.ends_with('\n') && ::recv(fd, &c, 1, 0) == 1) reply += c;
    return reply;
}

// Runs in a child of the test: it lowers its own descriptor limit.
[[noreturn]] void accept_out_of_descriptors() {
    const PeerLookup owner = [](int) { return std::optional<uid_t>(::getuid()); };
    base::log::Capture capture;
    // UBSan checks each type of object once, reading it through a pipe of its own, which it
    // cannot open once descriptors have run out: a loop on a listener of its own serves a
    // request and a line is logged first, so the loop under test meets only types seen before.
    Listener rehearsal;
    std::thread([fd = rehearsal.fd, owner] { accept_loop(fd, echo_handler(), ServerLimits{}, owner); }).detach();
    const int first = rehearsal.connect();
    (void)::send(first, OWNER_REQUEST.data(), OWNER_REQUEST.size(), MSG_NOSIGNAL);
    const std::string first_reply = reply_line(first);
    base::log::warn("test", "descriptors run out now");

    Listener listener;
    const int client = listener.connect();
    (void)::send(client, OWNER_REQUEST.data(), OWNER_REQUEST.size(), MSG_NOSIGNAL);
    // Started now, accepting once descriptors have run out (an accept already waiting holds
    // the descriptor it will return).
    std::latch lowered(1);
    std::thread([fd = listener.fd, owner, &lowered] {
        lowered.wait();
        accept_loop(fd, echo_handler(), ServerLimits{}, owner);
    }).detach();
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    const rlimit normal = descriptors;
    // Every descriptor below the limit is in use: accept4 fails with EMFILE.
    const int lowest = ::dup(0);
    ::close(lowest);
    descriptors.rlim_cur = static_cast<rlim_t>(lowest);
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
    const double cpu_before = process_cpu_seconds();
    lowered.count_down();
    std::this_thread::sleep_for(1s);
    const double busy = process_cpu_seconds() - cpu_before;
    ::setrlimit(RLIMIT_NOFILE, &normal);
    // Once descriptors are free again the waiting connection is served.
    const std::string reply = reply_line(client);
    std::size_t said = 0;
    for (const auto& line : capture.lines()) said += line.find("Too many open files") != std::string::npos;
    std::fprintf(stderr, "%.3f s of processor time in 1 s of failing accepts; said %zu times; replies %s%s", busy,
                 said, first_reply.c_str(), reply.c_str());
    std::exit(busy < 0.2 && said == 1 && first_reply == OWNER_REPLY && reply == OWNER_REPLY ? 0 : 3);
}

TEST(AcceptPause, GrowsWhileDescriptorsOrMemoryLackAndNeverForOneConnectionsError) {
    AcceptPause pause;
    base::log::Capture capture;
    EXPECT_EQ(pause.after_failure(ECONNABORTED), 0ms);
    const std::chrono::milliseconds grows[] = {10ms, 20ms, 40ms, 80ms, 160ms, 320ms, 640ms, 1s, 1s};
    for (const auto expected : grows) EXPECT_EQ(pause.after_failure(EMFILE), expected);
    // Between failures of the system, a connection's own error neither waits nor starts over.
    EXPECT_EQ(pause.after_failure(EINTR), 0ms);
    EXPECT_EQ(pause.after_failure(ENFILE), 1s);
    pause.after_success();
    EXPECT_EQ(pause.after_failure(ENOBUFS), 10ms);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("can't accept connections (Too many open files)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("accepting connections again"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("(No buffer space available)"), std::string::npos) << lines[2];
}

TEST(AcceptLoop, OutOfDescriptorsItWaitsBetweenTriesAndSaysSoOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(accept_out_of_descriptors(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorva::control_server
