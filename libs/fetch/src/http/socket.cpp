/*
 * Resolves a host, opens a TCP connection to it and moves bytes over it, with timeouts and
 * cancellation throughout. One deadline, set in connect, covers the name lookup and the address
 * attempts together; receive and send_all instead measure how long the peer stays silent, through
 * wait_for. The descriptor is owned by a Socket from its creation and is handed by move from
 * connect_one to connect and on to the stream built over it.
 */
#include "socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "zorva/base/thread_name.h"

namespace zorva::fetch::http {

// Tries the IPv4 form and then the IPv6 form, without any name lookup. The text is copied because
// inet_pton needs a terminating zero, which a string_view does not promise.
std::optional<Endpoint> Endpoint::numeric(std::string_view ip, std::uint16_t port) {
    const std::string text(ip);
    Endpoint e;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&e.address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&e.address);
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        e.length = sizeof(sockaddr_in);
        return e;
    }
    if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        e.length = sizeof(sockaddr_in6);
        return e;
    }
    return std::nullopt;
}

std::expected<std::vector<Endpoint>, HttpError> system_resolve(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, the lookup could list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int failed = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // EAI_SYSTEM only says that the real reason is in errno, so that text is used instead.
    if (failed != 0)
        return std::unexpected(HttpError::connect(failed == EAI_SYSTEM ? std::system_category().message(errno)
                                                                        : std::string(::gai_strerror(failed))));
    std::vector<Endpoint> out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        // A longer address would overrun the storage in the copy below.
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Endpoint e;
        std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
        e.length = a->ai_addrlen;
        out.push_back(e);
    }
    ::freeaddrinfo(found);
    return out;
}

namespace detail {
namespace {

using Clock = std::chrono::steady_clock;
// The longest single wait, and so about how long a cancel can go unnoticed while waiting.
constexpr std::chrono::milliseconds STEP{250};

std::string error_text(int err) { return std::system_category().message(err); }

// The one answer of a lookup thread; the thread keeps its half alive after the caller left.
struct LookupChannel {
    // Guards answer and closed, which are set together. When closed is true and answer is empty,
    // the resolver threw.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::expected<std::vector<Endpoint>, HttpError>> answer;
    bool closed = false;
};

// getaddrinfo cannot be interrupted, so it runs on a detached thread and the caller may leave at
// the deadline or on a cancel. The thread can outlive this call, so it captures the channel,
// resolver, host and port by value and holds no reference to `url` or `control`.
std::expected<std::vector<Endpoint>, HttpError> lookup(const Url& url, const RequestControl& control,
                                                       Clock::time_point deadline) {
    auto channel = std::make_shared<LookupChannel>();
    try {
        std::thread([channel, resolver = control.resolver, host = url.host, port = url.port] {
            base::set_current_thread_name("bn-fetch-lookup");
            std::optional<std::expected<std::vector<Endpoint>, HttpError>> answer;
            // An exception leaving a thread's function ends the program. Swallowed here, it leaves
            // the answer empty, which the caller reports as a failed lookup.
            try {
                answer = resolver ? resolver(host, port) : system_resolve(host, port);
            } catch (...) {
            }
            const std::lock_guard lock(channel->mutex);
            channel->answer = std::move(answer);
            channel->closed = true;
            channel->changed.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        return std::unexpected(HttpError::connect(fmt::format("{}: {}", url.host, e.code().message())));
    }
    std::unique_lock lock(channel->mutex);
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return std::unexpected(HttpError::connect(fmt::format("{}: the name lookup timed out", url.host)));
        // With 600 ms left, the waits are 250, 250 and 100 ms. The predicate covers an answer that
        // came before the wait began, as well as false wake-ups.
        channel->changed.wait_for(lock, std::min<Clock::duration>(STEP, left), [&] { return channel->closed; });
        if (channel->closed) break;
        if (control.cancelled()) return std::unexpected(HttpError::cancelled());
    }
    if (!channel->answer) return std::unexpected(HttpError::connect(fmt::format("{}: the name lookup failed", url.host)));
    auto& answer = *channel->answer;
    if (!answer) return std::unexpected(HttpError::connect(fmt::format("{}: {}", url.host, answer.error().detail())));
    if (answer->empty()) return std::unexpected(HttpError::connect(fmt::format("{}: no address", url.host)));
    return std::move(*answer);
}

// Waits for the socket to become ready within the time left, in 250 ms steps that look at the
// cancel flag; the error number of the attempt (ETIMEDOUT when the time ran out), or 0.
std::expected<int, HttpError> connect_one(const Endpoint& to, Clock::time_point deadline, const RequestControl& control,
                                          Socket& out) {
    Socket s(::socket(to.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // An error number returned as the value means that this address failed and the next may be
    // tried. Only a cancel comes back as the unexpected error, which ends the whole attempt.
    if (s.fd() < 0) return errno;
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&to.address), to.length) != 0) {
        if (errno != EINPROGRESS) return errno;
        for (;;) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return ETIMEDOUT;
            pollfd p{s.fd(), POLLOUT, 0};
            // Rounded up, since a remainder below one millisecond cut to 0 would make poll return
            // at once and the loop spin until the deadline.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(STEP, left));
            const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) return errno;
            if (control.cancelled()) return std::unexpected(HttpError::cancelled());
        }
        // A socket also turns writable when connecting has failed, so readiness alone proves
        // nothing; SO_ERROR holds the outcome.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
        if (err != 0) return err;
    }
    // Keeps small writes from being held back to be merged. A failure is ignored, as the
    // connection works without it.
    const int on = 1;
    (void)::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    out = std::move(s);
    return 0;
}

bool transient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ETIMEDOUT; }

// One wait of the stall rule for `events`, the step's clock started at `started`.
std::expected<void, HttpError> wait_for(int fd, short events, Clock::time_point started, const RequestControl& control) {
    // Success does not mean that the socket is ready: the step may simply have run out. The caller
    // repeats its own call and comes back with the same `started`, so that the steps add up to
    // read_timeout.
    const auto left = started + control.read_timeout - Clock::now();
    if (left <= Clock::duration::zero()) return std::unexpected(HttpError::stalled());
    if (control.cancelled()) return std::unexpected(HttpError::cancelled());
    pollfd p{fd, events, 0};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(STEP, left));
    if (::poll(&p, 1, static_cast<int>(wait.count())) < 0 && errno != EINTR)
        return std::unexpected(HttpError::io(error_text(errno)));
    return {};
}

class PlainStream final : public Stream {
public:
    explicit PlainStream(Socket socket) : socket_(std::move(socket)) {}
    std::expected<std::size_t, HttpError> read(std::span<std::uint8_t> into, const RequestControl& control) override {
        return receive(socket_.fd(), into, control);
    }
    std::expected<void, HttpError> send(std::span<const std::uint8_t> bytes, const RequestControl& control) override {
        return send_all(socket_.fd(), bytes, control);
    }

private:
    Socket socket_;
};

}  // namespace

// Closes the descriptor held so far before taking over the other. Without the self-check, moving a
// socket onto itself would close the descriptor it keeps.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

// Addresses are tried in the order of the lookup until one connects. The time is not divided among
// them: when the first uses all of it, the second is not tried and the result is a timeout.
std::expected<Socket, HttpError> connect(const Url& url, const RequestControl& control) {
    const auto deadline = Clock::now() + control.connect_timeout;
    if (control.cancelled()) return std::unexpected(HttpError::cancelled());
    auto addresses = lookup(url, control, deadline);
    if (!addresses) return std::unexpected(addresses.error());
    // Overwritten by each failed address, so the final error gives the reason of the last one.
    std::string last;
    for (const Endpoint& address : *addresses) {
        if (control.cancelled()) return std::unexpected(HttpError::cancelled());
        if (deadline <= Clock::now())
            return std::unexpected(HttpError::connect(fmt::format("{}: connecting timed out", url.host)));
        Socket socket;
        const auto err = connect_one(address, deadline, control, socket);
        if (!err) return std::unexpected(err.error());
        if (*err == 0) return socket;
        last = fmt::format("{}: {}", url.host, error_text(*err));
    }
    return std::unexpected(HttpError::connect(last));
}

// The read is tried before any wait, so data that has already arrived costs no poll. The clock
// starts anew with each call, so a slow server that keeps sending does not run into the timeout.
std::expected<std::size_t, HttpError> receive(int fd, std::span<std::uint8_t> into, const RequestControl& control) {
    const auto started = Clock::now();
    for (;;) {
        const ssize_t n = ::recv(fd, into.data(), into.size(), 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (!transient(errno)) return std::unexpected(HttpError::io(error_text(errno)));
        if (auto waited = wait_for(fd, POLLIN, started, control); !waited) return std::unexpected(waited.error());
    }
}

std::expected<void, HttpError> send_all(int fd, std::span<const std::uint8_t> bytes, const RequestControl& control) {
    auto started = Clock::now();
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            // Progress restarts the clock, so the timeout limits a standstill and not the sending
            // as a whole.
            started = Clock::now();
            continue;
        }
        if (n == 0) return std::unexpected(HttpError::io("connection closed while sending the request"));
        if (!transient(errno)) return std::unexpected(HttpError::io(error_text(errno)));
        if (auto waited = wait_for(fd, POLLOUT, started, control); !waited) return std::unexpected(waited.error());
    }
    return {};
}

std::unique_ptr<Stream> plain_stream(Socket socket) { return std::make_unique<PlainStream>(std::move(socket)); }

}  // namespace detail
}  // namespace zorva::fetch::http
