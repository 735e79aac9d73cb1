#include "zorva/app/control_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/sanitizer_build.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/base/thread_name.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/shell/shell.h"
#include "control_log.h"

namespace zorva::control_server {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace control = ui::control;


// Requests between their hand-over and the end of their reply's write.
struct InFlightCount {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t count = 0;
};

// Never destroyed: the connection threads are detached, and one may still be finishing a
// reply while the program ends and destroys its static objects.
InFlightCount& in_flight() {
    static InFlightCount* const shared = new InFlightCount;
    return *shared;
}

// The server start() runs, for stop(): its threads' gate, its listener and its connections.
struct Running {
    base::ShutdownGate gate;
    std::mutex lock;
    int listener = -1;
    std::shared_ptr<SlotMap> slots;
};

// Never destroyed, as in_flight().
Running& running() {
    static Running* const shared = new Running;
    return *shared;
}

struct InFlight {
    InFlight() {
        std::lock_guard lock(in_flight().mutex);
        ++in_flight().count;
    }
    ~InFlight() {
        InFlightCount& shared = in_flight();
        {
            std::lock_guard lock(shared.mutex);
            --shared.count;
        }
        shared.done.notify_all();
    }
    InFlight(const InFlight&) = delete;
};

json error_reply(std::string_view message) { return json{{"ok", false}, {"error", message}}; }

// How long a request waits for a frame before it is refused unrun, and for its answer at most.
// A sanitizer build draws a frame several times slower.
constexpr auto NO_FRAME_WAIT = base::sanitizer_scaled(std::chrono::seconds(5));
constexpr auto ANSWER_WAIT = base::sanitizer_scaled(std::chrono::seconds(60));

std::string no_frame_text() {
    return fmt::format(
        "the app drew no frame for {} s, so the request was not run: its window is probably not visible (on Wayland "
        "a window on a hidden workspace or minimized is not redrawn, which pauses the app). Bring the window on "
        "screen and send it again",
        NO_FRAME_WAIT.count());
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void set_timeout(int fd, int option, std::chrono::microseconds limit) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(limit.count() / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(limit.count() % 1'000'000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Reads lines through a buffer of 8192 bytes.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    enum class Status { line, end, timed_out, failed };
    // Up to and including the next "\n", at most `max` bytes.
    Status next(std::string& line, std::size_t max, int& error) {
        line.clear();
        for (;;) {
            if (start_ == end_) {
                const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT)
                        return line.empty() ? Status::timed_out : Status::line;
                    error = errno;
                    return Status::failed;
                }
                if (n == 0) return line.empty() ? Status::end : Status::line;
                start_ = 0;
                end_ = static_cast<std::size_t>(n);
            }
            const std::size_t room = max - line.size();
            const std::size_t avail = std::min(end_ - start_, room);
            const void* nl = std::memchr(buffer_ + start_, '\n', avail);
            const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - (buffer_ + start_)) + 1 : avail;
            line.append(buffer_ + start_, take);
            start_ += take;
            if (nl || line.size() >= max) return Status::line;
        }
    }

private:
    int fd_;
    char buffer_[8192];
    std::size_t start_ = 0, end_ = 0;
};

// Written and closed at once, never waited on: a refusal must cost the accept loop nothing
// however many connections wait behind it.
void refuse(int fd, std::string_view message) {
    const std::string line = error_line(message) + "\n";
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // What the client sent already is read, so that the close ends the connection in order
    // instead of resetting it, which could cost the client our line.
    char discard[4096];
    for (std::size_t read = 0; read < 65536;) {
        const ssize_t n = ::recv(fd, discard, sizeof discard, MSG_DONTWAIT);
        if (n <= 0) break;
        read += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace

Waiting Waiting::real() {
    return Waiting{[] { return Clock::now(); },
                   [](control::ReplyReceiver& receiver, std::chrono::milliseconds limit) {
                       return receiver.wait_for(limit);
                   }};
}

Handler make_handler(control::QueueSender sender, Toolkit toolkit, Waiting waiting) {
    auto body = [sender = std::move(sender), toolkit = std::move(toolkit),
                 waiting = std::move(waiting)](std::string method, json params) -> std::optional<json> {
        auto [request, receiver] = control::ControlRequest::make(std::move(method), std::move(params));
        const control::SharedState state = request.state;
        if (!sender.send(std::move(request))) return std::nullopt;
        toolkit.request_frame();
        const auto start = waiting.now();
        auto progress = start;
        auto passes = toolkit.frame_passes();
        for (;;) {
            auto waited = waiting.wait(receiver, 500ms);
            if (auto* replied = std::get_if<control::Replied>(&waited)) return std::move(replied->value);
            if (std::holds_alternative<control::ReplyClosed>(waited)) return error_reply("the app dropped the request");
            const auto now = waiting.now();
            if (const auto seen = toolkit.frame_passes(); seen != passes) {
                passes = seen;
                progress = now;
            }
            const bool taken = state->load() == std::uint8_t(control::RequestState::taken);
            if (!taken && now - progress >= NO_FRAME_WAIT && control::ControlRequest::abandon(*state))
                return error_reply(no_frame_text());
            if (now - start < ANSWER_WAIT) {
                toolkit.request_frame();
                continue;
            }
            (void)control::ControlRequest::abandon(*state);
            return error_reply("timeout");
        }
    };
    return std::make_shared<const std::function<std::optional<json>(std::string, json)>>(std::move(body));
}

void serve(int fd, const Handler& handler, SlotMap& slots, std::uint64_t number, Clock::time_point (*now)(),
           std::size_t max_line) {
    LineReader reader(fd);
    std::string bytes;
    for (;;) {
        int error = 0;
        switch (reader.next(bytes, max_line + 1, error)) {
            case LineReader::Status::timed_out:
            case LineReader::Status::end: return;
            case LineReader::Status::failed:
                (void)write_all(fd, error_line(std::strerror(error)) + "\n");
                return;
            case LineReader::Status::line: break;
        }
        std::string_view text = bytes;
        if (text.ends_with('\n')) text.remove_suffix(1);
        Line line = read_line(text, max_line);
        if (std::holds_alternative<Blank>(line)) continue;
        if (auto* rejected = std::get_if<Rejected>(&line)) {
            (void)write_all(fd, error_line(rejected->error) + "\n");
            return;
        }
        auto& request = std::get<Request>(line);
        InFlight counted;
        slots.busy(number, true, now());
        auto reply = (*handler)(std::move(request.method), std::move(request.params));
        slots.busy(number, false, now());
        if (!reply) return;
        (*reply)["id"] = std::move(request.id);
        if (!write_all(fd, zorva::json::dump_text(*reply) + "\n")) return;
    }
}

std::optional<int> accept_one(int listener, const Handler& handler, const std::shared_ptr<SlotMap>& slots,
                              const ServerLimits& limits, const PeerLookup& lookup, RefusalLog& refusals,
                              const base::ShutdownGate& gate) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return errno;
    const auto owner = lookup(fd);
    if (!owner || *owner != ::getuid()) {
        if (const auto line = refusals.note(owner, Clock::now())) base::log::warn(TARGET, *line);
        refuse(fd, "not allowed");
        return std::nullopt;
    }
    const int second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (second < 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    const auto number = slots->add(second, Clock::now());
    if (!number) {
        ::close(second);
        refuse(fd, "too many control connections");
        return std::nullopt;
    }
    set_timeout(fd, SO_RCVTIMEO, limits.read_timeout);
    bool started = false;
    try {
        started = base::start_detached(gate, std::nullopt, [fd, handler, slots, number = *number, max_line = limits.max_line] {
            serve(fd, handler, *slots, number, &Clock::now, max_line);
            slots->remove(number);
            ::close(fd);
        });
    } catch (const std::system_error&) {
    }
    if (!started) {
        slots->remove(*number);
        ::close(fd);
    }
    return std::nullopt;
}

namespace {

void accept_into(int listener, const Handler& handler, const std::shared_ptr<SlotMap>& slots, ServerLimits limits,
                 const PeerLookup& lookup, const base::ShutdownGate& gate) {
    RefusalLog refusals;
    AcceptPause pause;
    while (!gate.closing()) {
        if (const auto error = accept_one(listener, handler, slots, limits, lookup, refusals, gate)) {
            if (gate.closing()) return;
            if (const auto wait = pause.after_failure(*error); wait > 0ms) std::this_thread::sleep_for(wait);
        } else {
            pause.after_success();
        }
    }
}

}  // namespace

void accept_loop(int listener, Handler handler, ServerLimits limits, PeerLookup lookup, const base::ShutdownGate& gate) {
    accept_into(listener, handler, std::make_shared<SlotMap>(limits), limits, lookup, gate);
}

control::QueueReceiver start(std::uint16_t port, Toolkit toolkit) {
    auto [sender, receiver] = control::make_queue();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    if (listener >= 0) ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        const std::string why = std::strerror(errno);
        if (listener >= 0) ::close(listener);
        base::log::error(TARGET, fmt::format("control server failed to bind 127.0.0.1:{}: {}", port, why));
        return std::move(receiver);
    }
    // With port 0 the system chose one: name that.
    socklen_t len = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len);
    base::log::info(TARGET, fmt::format("control server listening on 127.0.0.1:{}", ntohs(address.sin_port)));
    Handler handler = make_handler(std::move(sender), std::move(toolkit));
    Running& server = running();
    auto slots = std::make_shared<SlotMap>(ServerLimits{});
    {
        std::lock_guard hold(server.lock);
        server.listener = listener;
        server.slots = slots;
    }
    try {
        (void)base::start_detached(server.gate, "control-accept",
                                   [listener, handler = std::move(handler), slots, gate = server.gate] {
                                       accept_into(listener, handler, slots, ServerLimits{}, &peer_uid, gate);
                                   });
    } catch (const std::system_error& e) {
        base::log::error(TARGET, fmt::format("control server: can't start its thread: {}", e.what()));
    }
    return std::move(receiver);
}

bool stop(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    {
        InFlightCount& shared = in_flight();
        std::unique_lock lock(shared.mutex);
        shared.done.wait_until(lock, deadline, [&] { return shared.count == 0; });
    }
    Running& server = running();
    server.gate.close();
    {
        std::lock_guard hold(server.lock);
        // accept4 then fails at once, and each connection's read sees its end.
        if (server.listener >= 0) ::shutdown(server.listener, SHUT_RDWR);
        if (server.slots) server.slots->shut_all();
    }
    return server.gate.wait_idle(std::max(std::chrono::nanoseconds(deadline - Clock::now()), std::chrono::nanoseconds(0)));
}

}  // namespace zorva::control_server
