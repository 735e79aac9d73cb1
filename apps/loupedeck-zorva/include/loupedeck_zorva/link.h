#pragma once
// The agent's client of the application's control channel: JSON lines over one TCP
// connection to 127.0.0.1. It connects on the first request and again after every loss, so
// the agent can start before the application and outlive its restarts; a request made while
// the application can't be reached fails at once (after one connection attempt of at most
// 500 ms) and is never retried. Safe to share between threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "loupedeck_zorva/reply_channel.h"

namespace loupedeck_zorva::link {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds CONNECT_LIMIT{500};
inline constexpr std::chrono::seconds NOTICE_PERIOD{10};
inline constexpr std::chrono::seconds EXECUTE_LIMIT{1};
// Timed-out requests whose late replies are still recognised (and dropped without a word).
inline constexpr std::size_t REMEMBERED_TIMEOUTS = 1024;

// Requests waiting for their reply, by id. A request that gives up is taken out and its id
// remembered among the last REMEMBERED_TIMEOUTS, so the table stays small when the
// application never answers.
class Pending {
public:
    enum class Found { Waiting, Late, None };

    // Stores `reply` under `id`, dropping a sender stored there before.
    void expect(std::uint64_t id, ReplySender reply);
    // Takes the entry out, closing its channel.
    void forget(std::uint64_t id);
    // Takes the entry out of a request that stopped waiting.
    void timed_out(std::uint64_t id);
    // Sends `reply` to the request waiting under `id` (Waiting), or tells that one did and
    // gave up (Late) or that none did (None).
    Found deliver(std::uint64_t id, Json reply);
    std::size_t waiting();

private:
    std::mutex mutex_;
    std::map<std::uint64_t, ReplySender> waiting_;
    std::deque<std::uint64_t> late_order_;
    std::unordered_set<std::uint64_t> late_;
};

// The parameters of "engine.execute": {"command": id} with "params" only when `params` is an
// object with at least one member.
Json command_params(std::string_view command, const Json& params);

// "✗ Zorva báo lỗi: {error}", the reply's "error" as compact JSON (null when missing).
std::string error_line(const Json& reply);

// A connection's reader: reads reply lines from `fd` until the stream ends or fails, hands
// each reply to the request waiting for its id, logs an error reply that no request waits
// for, drops everything else, and closes `fd`.
void read_loop(int fd, const std::shared_ptr<Pending>& pending);

class Link {
public:
    // No connection yet. `now` is the clock of the "not connected" notices.
    explicit Link(std::uint16_t port, std::function<Clock::time_point()> now = &Clock::now);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Runs a command without waiting for its reply (an error reply is still logged); true
    // when the request was written.
    bool run(std::string_view command, const Json& params);
    // Runs a command and waits up to a second for its result.
    std::optional<Json> execute(std::string_view command, const Json& params);
    // The reply's "result" (null included); none on a failed write, a time-out, a closed
    // connection, an error reply (logged) or a reply without "result".
    std::optional<Json> request(std::string_view method, const Json& params, std::chrono::milliseconds limit);
    // Writes one request line, connecting first when needed; `reply`, when given, receives
    // the reply. True when the whole line was written.
    bool write(std::string_view method, const Json& params, std::optional<ReplySender> reply = std::nullopt);

    // Whether a connection is open and its reader still running.
    bool connected();

private:
    struct Conn {
        int fd;  // for writing; the reader has its own
        std::shared_ptr<std::atomic<bool>> alive;
    };

    std::optional<std::uint64_t> send(std::string_view method, const Json& params, std::optional<ReplySender> reply);
    bool connect_locked();
    void notice_unreachable();
    void drop_connection_locked();

    std::uint16_t port_;
    std::function<Clock::time_point()> now_;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    std::atomic<std::uint64_t> next_id_{1};
    std::mutex conn_mutex_;
    std::optional<Conn> conn_;
    std::mutex notice_mutex_;
    std::optional<Clock::time_point> last_notice_;
};

}  // namespace loupedeck_zorva::link
