#pragma once
// The control channel's server: JSON lines over TCP on 127.0.0.1, one thread per
// connection, each request handed to the UI thread over the control queue. The server never
// touches the session or the UI state itself.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/shutdown_gate.h"
#include "zorva/ui/control/control.h"

namespace zorva::control_server {

using Clock = std::chrono::steady_clock;

struct ServerLimits {
    unsigned max_connections = 16;
    std::chrono::seconds read_timeout{1800};
    std::chrono::seconds idle_after{30};
    std::size_t max_line = 4194304;  // bytes, without the "\n"
};

// What the server needs of the window: waking it, and its count of drawn frames. Both are
// safe from any thread.
struct Toolkit {
    std::function<void()> request_frame;
    std::function<std::uint64_t()> frame_passes;
};

// The time and the wait for a reply, replaceable by tests.
struct Waiting {
    std::function<Clock::time_point()> now;
    std::function<ui::control::WaitResult(ui::control::ReplyReceiver&, std::chrono::milliseconds)> wait;
    static Waiting real();
};

// (method, params) → the reply; none when the app is gone.
using Handler = std::shared_ptr<const std::function<std::optional<nlohmann::json>(std::string, nlohmann::json)>>;

// Queues each request for the UI thread and waits for its reply: 5 s without a drawn frame
// before the UI took it, or 60 s in all, give an error reply instead.
Handler make_handler(ui::control::QueueSender sender, Toolkit toolkit, Waiting waiting = Waiting::real());

// One line as read, without its "\n": nothing to do, a request, or the reason to close.
struct Blank {};
struct Request {
    nlohmann::json id;
    std::string method;
    nlohmann::json params;
};
struct Rejected {
    std::string error;
};
using Line = std::variant<Blank, Request, Rejected>;
Line read_line(std::string_view bytes, std::size_t max_line = ServerLimits{}.max_line);
// The error line written before closing: {"error":…,"ok":false}.
std::string error_line(std::string_view message);

// The registered connections. Guarded by its own mutex; never held during I/O.
class SlotMap {
public:
    explicit SlotMap(ServerLimits limits) : limits_(limits) {}
    // A number for the new connection, evicting the longest-idle connection that is not busy
    // and idle `idle_after` or more when full (its socket is shut down); none when full.
    std::optional<std::uint64_t> add(int fd, Clock::time_point now);
    void busy(std::uint64_t number, bool busy, Clock::time_point now);
    // Removes the slot when it is still there (eviction removes it first).
    void remove(std::uint64_t number);
    // Shuts every connection's socket down: its thread sees the end of input and finishes.
    void shut_all();
    std::size_t size();

private:
    struct Slot {
        Clock::time_point last_active;
        int fd;  // a second handle, closed with the slot
        bool busy = false;
    };
    ServerLimits limits_;
    std::mutex mutex_;
    std::map<std::uint64_t, Slot> slots_;
    std::uint64_t counter_ = 0;
};

// Reads lines from `fd` and writes replies until the connection ends; `fd` is not closed.
void serve(int fd, const Handler& handler, SlotMap& slots, std::uint64_t number,
           std::chrono::steady_clock::time_point (*now)() = &Clock::now, std::size_t max_line = ServerLimits{}.max_line);

// The user owning the other end of a loopback TCP connection: the kernel's socket
// diagnostics (one query, answered within PEER_QUERY_LIMIT), else /proc/net/tcp.
inline constexpr std::chrono::milliseconds PEER_QUERY_LIMIT{20};
using PeerLookup = std::function<std::optional<uid_t>(int fd)>;
std::optional<uid_t> peer_uid(int fd);
std::optional<uid_t> peer_uid_sock_diag(int fd);
std::optional<uid_t> peer_uid_proc(int fd);

// What is logged of refused connections: one line per peer (its user, or an unknown peer)
// and minute, which counts the refusals the minute before left unsaid. Not thread-safe: the
// accept loop owns it.
class RefusalLog {
public:
    // The line to log for this refusal, if any.
    std::optional<std::string> note(std::optional<uid_t> peer, Clock::time_point now);

private:
    struct Said {
        Clock::time_point at;
        std::uint64_t unsaid = 0;
    };
    std::map<std::optional<uid_t>, Said> said_;
};

// How long the accept loop waits after accept4 failed with `error` before it tries again:
// nothing for the errors of one connection, which the next one does not share; for the
// others (out of descriptors or memory) from 10 ms, doubling to 1 s while they last. It
// logs the first of such a run of failures and the end of it.
class AcceptPause {
public:
    std::chrono::milliseconds after_failure(int error);
    void after_success();

private:
    std::chrono::milliseconds pause_{0};
};

// Takes one connection from `listener`: refused at once when its peer is another user's (or
// unknown) or when no slot is free, otherwise served on a thread of its own that holds a token
// of `gate` (closed: the connection is closed untaken). Gives accept4's error number when no
// connection could be taken.
std::optional<int> accept_one(int listener, const Handler& handler, const std::shared_ptr<SlotMap>& slots,
                              const ServerLimits& limits, const PeerLookup& lookup, RefusalLog& refusals,
                              const base::ShutdownGate& gate = {});
// Accepts connections on `listener` until `gate` is closing (shutting the listener down wakes
// it then).
void accept_loop(int listener, Handler handler, ServerLimits limits, PeerLookup lookup = &peer_uid,
                 const base::ShutdownGate& gate = {});

// Listens on 127.0.0.1:port (0: any free port, logged) and serves in the background; the
// receiving end of the control queue, which yields nothing when the port can't be bound.
ui::control::QueueReceiver start(std::uint16_t port, Toolkit toolkit);

// At exit: lets replies already handed to connection threads be written, then takes no more
// connections, shuts those open and waits for their threads, all within `limit`. True when
// every thread of the server ended.
bool stop(std::chrono::milliseconds limit);

}  // namespace zorva::control_server
