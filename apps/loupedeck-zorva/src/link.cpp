/*
 * Talks to the application over a loopback TCP connection, one JSON object per line. Every call
 * goes through send, which numbers the line, connects if there is no live connection and registers
 * the expected reply before writing. A detached reader thread takes in the answers and shares only
 * pending_ and the alive flag with the Link. request waits for its answer, while run and write
 * return as soon as the line is written. conn_mutex_ guards the connection and the order of lines.
 */
#include "loupedeck_zorva/link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "loupedeck_zorva/log.h"

namespace loupedeck_zorva::link {

namespace {

// A connected socket to 127.0.0.1:port within CONNECT_LIMIT, or -1.
int connect_loopback(std::uint16_t port) {
    // Non-blocking at first, so that connecting can be cut off at CONNECT_LIMIT by poll.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS) {
        const auto end = Clock::now() + CONNECT_LIMIT;
        for (;;) {
            // Rounded up, so 0.4 ms left still waits 1 ms. It is worked out again after an
            // interrupted poll, which keeps the overall limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd wait{fd, POLLOUT, 0};
            const int ready = ::poll(&wait, 1, left > 0 ? static_cast<int>(left) : 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 1) {
                // A failed connection attempt also makes the socket ready, so only SO_ERROR tells
                // whether it succeeded.
                int error = 0;
                socklen_t size = sizeof error;
                connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
            break;
        }
    }
    if (!connected) {
        ::close(fd);
        return -1;
    }
    // Writes block from here on (no time-out, as the channel's lines are small).
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // a failure only delays lines
    return fd;
}

bool send_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would by
        // default end the process. The call may take only part of the bytes, and the loop sends
        // the rest.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Json command_params(std::string_view command, const Json& params) {
    Json out = Json::object();
    out["command"] = std::string(command);
    if (params.is_object() && !params.empty()) out["params"] = params;
    return out;
}

Link::Link(std::uint16_t port, std::function<Clock::time_point()> now) : port_(port), now_(std::move(now)) {}

Link::~Link() {
    std::lock_guard lock(conn_mutex_);
    if (conn_) {
        // Ends the reader too, which holds its own handle of the same socket.
        ::shutdown(conn_->fd, SHUT_RDWR);
        ::close(conn_->fd);
    }
}

// True means only that the line was written, not that the command succeeded.
bool Link::run(std::string_view command, const Json& params) {
    return write("engine.execute", command_params(command, params));
}

std::optional<Json> Link::execute(std::string_view command, const Json& params) {
    return request("engine.execute", command_params(command, params), EXECUTE_LIMIT);
}

// Blocks the caller for up to `limit` while waiting, on top of any time spent connecting. Not
// sent, timed out, refused and answered without a result all come back as nullopt.
std::optional<Json> Link::request(std::string_view method, const Json& params, std::chrono::milliseconds limit) {
    auto [sender, receiver] = reply_channel();
    const auto id = send(method, params, std::move(sender));
    if (!id) return std::nullopt;
    auto reply = receiver.wait(limit);
    if (!reply) {
        if (reply.error() == WaitEnd::TimedOut) pending_->timed_out(*id);
        return std::nullopt;
    }
    if (!reply->is_object()) return std::nullopt;
    // Only an explicit false is a refusal; an answer without "ok" is still searched for its
    // result.
    if (const auto ok = reply->find("ok"); ok != reply->end() && ok->is_boolean() && !ok->get<bool>()) {
        log::line(error_line(*reply));
        return std::nullopt;
    }
    if (const auto result = reply->find("result"); result != reply->end()) return *result;
    return std::nullopt;
}

bool Link::write(std::string_view method, const Json& params, std::optional<ReplySender> reply) {
    return send(method, params, std::move(reply)).has_value();
}

bool Link::connected() {
    std::lock_guard lock(conn_mutex_);
    return conn_ && conn_->alive->load();
}

std::optional<std::uint64_t> Link::send(std::string_view method, const Json& params, std::optional<ReplySender> reply) {
    // One writer at a time: lines never interleave, and a dead connection is replaced once.
    std::lock_guard lock(conn_mutex_);
    // Taken under the lock, so ids also go out in increasing order.
    const std::uint64_t id = ++next_id_;
    // The reader clears `alive` when it stops, so a lost connection is replaced at the next send.
    // Connecting happens under the lock, and other writers wait meanwhile.
    if (!conn_ || !conn_->alive->load()) {
        if (!connect_locked()) return std::nullopt;  // the dropped sender closes the channel
    }
    // Before the line goes out, so the reply always finds its entry.
    if (reply) pending_->expect(id, std::move(*reply));
    Json line = Json::object();
    line["id"] = id;
    line["method"] = std::string(method);
    line["params"] = params;
    // Invalid UTF-8 is replaced instead of throwing. Line breaks inside strings are escaped, so
    // the one added below is the only one in the message.
    std::string bytes = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    bytes += '\n';
    if (!send_whole(conn_->fd, bytes)) {
        // No answer can come for this line, so its entry is removed. The line is not sent again;
        // the next call connects anew.
        pending_->forget(id);
        drop_connection_locked();
        return std::nullopt;
    }
    return id;
}

// The caller must hold conn_mutex_. On failure conn_ is left empty, so the next send tries again.
bool Link::connect_locked() {
    const int fd = connect_loopback(port_);
    if (fd < 0) {
        notice_unreachable();
        drop_connection_locked();
        return false;
    }
    // The reader gets a descriptor of its own, so closing the writer's never takes away the number
    // it is reading from.
    const int reader = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (reader < 0) {
        ::close(fd);
        drop_connection_locked();
        return false;
    }
    auto alive = std::make_shared<std::atomic<bool>>(true);
    try {
        // Captures no `this`, because the detached thread may outlive the Link.
        std::thread([reader, pending = pending_, alive] {
            read_loop(reader, pending);
            alive->store(false);
        }).detach();
    } catch (const std::system_error&) {
        ::close(reader);
        ::close(fd);
        drop_connection_locked();
        return false;
    }
    log::line(fmt::format("→ đã nối Kelvara Zorva ở 127.0.0.1:{}", port_));
    // Closes the dead connection's descriptor, which overwriting conn_ would leave open.
    drop_connection_locked();
    conn_ = Conn{fd, std::move(alive)};
    return true;
}

void Link::notice_unreachable() {
    std::lock_guard lock(notice_mutex_);
    const auto now = now_();
    // The first failure is logged at once; further ones stay silent until more than NOTICE_PERIOD
    // has passed since the last notice.
    if (last_notice_ && now - *last_notice_ <= NOTICE_PERIOD) return;
    last_notice_ = now;
    log::line(fmt::format("… chưa nối được Kelvara Zorva ở cổng {} (app phải đang mở)", port_));
}

void Link::drop_connection_locked() {
    if (!conn_) return;
    ::close(conn_->fd);
    conn_.reset();
}

}  // namespace loupedeck_zorva::link
