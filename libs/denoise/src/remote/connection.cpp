/*
 * Opens a plain or TLS connection to a target and reads framed messages from it: header lines that
 * end in a newline, and byte runs of known length. open resolves the name, checks whether a token
 * may be sent, connects, and wraps the socket in a Link. Connection reads through that Link into
 * one buffer, which read_line and read_exact share, so bytes that arrive along with a header are
 * still there for the body. Failures travel as text in std::expected.
 */
#include "connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "zorva/base/unicode.h"
#include "zorva/json/value_dump.h"
#include "zorva/fetch/http/secure.h"

namespace zorva::denoise::remote {
namespace {

using wire::Connection;
using wire::Link;
using wire::MAX_LINE;

constexpr std::chrono::milliseconds CONNECT_TIMEOUT{5'000};

std::string system_text(int err) { return std::system_category().message(err); }

// Sole owner of a descriptor. Moving or releasing leaves -1 behind, so close runs once for each
// descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A reader and a writer on two handles of one socket.
class PlainLink final : public Link {
public:
    PlainLink(Fd reader, Fd writer) : reader_(std::move(reader)), writer_(std::move(writer)) {}

    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) override {
        for (;;) {
            // A result of 0 means that the peer closed its side, and callers treat it as the end
            // of the data. The socket's receive time-out appears as an error.
            const ssize_t n = ::recv(reader_.get(), into.data(), into.size(), 0);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return std::unexpected(system_text(errno));
        }
    }

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            // send may take only part of the bytes, so the loop goes on with the rest.
            // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end
            // the process.
            const ssize_t n = ::send(writer_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) bytes = bytes.subspan(static_cast<std::size_t>(n));
            else if (n < 0 && errno != EINTR) return std::unexpected(system_text(errno));
        }
        return {};
    }

private:
    Fd reader_, writer_;
};

class SecureLink final : public Link {
public:
    SecureLink(std::unique_ptr<fetch::http::Stream> stream, const fetch::http::RequestControl& control)
        : stream_(std::move(stream)), control_(control) {}

    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) override {
        auto n = stream_->read(into, control_);
        if (!n) return std::unexpected(n.error().message());
        return *n;
    }

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        auto sent = stream_->send(bytes, control_);
        if (!sent) return std::unexpected(sent.error().message());
        return {};
    }

private:
    std::unique_ptr<fetch::http::Stream> stream_;
    // Held by reference, so the control passed to open must live as long as the connection made
    // from it.
    const fetch::http::RequestControl& control_;
};

// A connected socket to `to`, blocking from then on, with its time-outs and no-delay.
std::expected<Fd, std::string> connect_to(const fetch::http::Endpoint& to) {
    // Starts non-blocking so that the wait for the connection can be limited by poll and not by
    // the system's own, much longer time-out.
    Fd s(::socket(to.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.get() < 0) return std::unexpected(system_text(errno));
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&to.address), to.length) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(system_text(errno));
        // A fixed deadline keeps the total at CONNECT_TIMEOUT even when signals interrupt poll and
        // the loop starts again.
        const auto deadline = std::chrono::steady_clock::now() + CONNECT_TIMEOUT;
        for (;;) {
            // Rounded up, so that 0.3 ms left becomes a wait of 1 ms; rounding down would give 0
            // and report a time-out too early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::unexpected(system_text(ETIMEDOUT));
            pollfd p{s.get(), POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) return std::unexpected(system_text(errno));
        }
        // Writable only means that the attempt has finished. Whether it succeeded is in SO_ERROR,
        // and without this check a refused connection would look open.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return std::unexpected(system_text(errno));
        if (err != 0) return std::unexpected(system_text(err));
    }
    // Back to blocking mode: the links' read and write loops don't poll, and the socket time-outs
    // set next apply to blocking calls.
    const int flags = ::fcntl(s.get(), F_GETFL);
    if (flags < 0 || ::fcntl(s.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(system_text(errno));
    const timeval timeout{static_cast<time_t>(IO_TIMEOUT.count()), 0};
    const int on = 1;
    if (::setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
        ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        return std::unexpected(system_text(errno));
    return s;
}

}  // namespace

namespace wire {

// Gives the line with its newline, or nullopt when the peer closed before a new line began. A
// close in the middle of a line is an error, so a cut header is not taken for a whole one.
std::expected<std::optional<std::string>, std::string> Connection::read_line() {
    std::string line;
    for (;;) {
        // The bytes from begin_ to end_ are received but not yet used; the link is read only when
        // there are none.
        if (begin_ == end_) {
            auto got = link_->read(buffer_);
            if (!got) return std::unexpected(got.error());
            if (*got == 0) {
                if (line.empty()) return std::nullopt;
                return std::unexpected("message header too long or truncated");
            }
            begin_ = 0;
            end_ = *got;
        }
        // Never 0 here, because a line that reaches MAX_LINE without a newline has already
        // returned below. A line whose newline is exactly its last permitted byte is still
        // accepted.
        const std::size_t room = MAX_LINE - line.size();
        const std::size_t take = std::min(end_ - begin_, room);
        const auto* from = buffer_.data() + begin_;
        const auto* feed = std::find(from, from + take, std::uint8_t{'\n'});
        const bool ended = feed != from + take;
        const std::size_t used = static_cast<std::size_t>(feed - from) + (ended ? 1 : 0);
        line.append(reinterpret_cast<const char*>(from), used);
        // Moves just past the newline, so what follows it stays in the buffer for the next call.
        begin_ += used;
        if (ended) break;
        if (line.size() == MAX_LINE) return std::unexpected("message header too long or truncated");
    }
    // Checked on the complete line, since a character of several bytes may be split between two
    // reads.
    if (!base::is_valid_utf8(line)) return std::unexpected("header is not UTF-8");
    return line;
}

// Fills the whole span or fails; a close before that is an error here, unlike in read_line.
// Buffered bytes are used up first, which keeps the stream in order.
std::expected<void, std::string> Connection::read_exact(std::span<std::uint8_t> into) {
    while (!into.empty()) {
        if (begin_ == end_) {
            // Large reads go past the buffer.
            if (into.size() >= buffer_.size()) {
                // Only reached with an empty buffer, so reading straight into the target skips no
                // earlier bytes and saves a copy.
                auto got = link_->read(into);
                if (!got) return std::unexpected(got.error());
                if (*got == 0) return std::unexpected("the connection closed");
                into = into.subspan(*got);
                continue;
            }
            auto got = link_->read(buffer_);
            if (!got) return std::unexpected(got.error());
            if (*got == 0) return std::unexpected("the connection closed");
            begin_ = 0;
            end_ = *got;
        }
        const std::size_t n = std::min(end_ - begin_, into.size());
        std::copy_n(buffer_.data() + begin_, n, into.data());
        begin_ += n;
        into = into.subspan(n);
    }
    return {};
}

// Reads one header line and returns it only if its "ok" is the boolean true. Otherwise the peer's
// "error" text becomes the error, or a general message if there is none.
std::expected<nlohmann::json, std::string> reply(Connection& connection) {
    auto line = connection.read_line();
    if (!line) return std::unexpected(line.error());
    if (!*line) return std::unexpected("the connection closed");
    nlohmann::json header = zorva::json::parse_text_or_discarded(**line);
    if (header.is_discarded()) return std::unexpected("malformed reply");
    if (header.is_object()) {
        const auto ok = header.find("ok");
        if (ok != header.end() && ok->is_boolean() && ok->get<bool>()) return header;
        const auto error = header.find("error");
        if (error != header.end() && error->is_string()) return std::unexpected(error->get<std::string>());
    }
    return std::unexpected("request failed");
}

}  // namespace wire

namespace detail {

std::expected<std::unique_ptr<Connection>, std::string> open(const Target& target, bool has_token, const Seams& seams,
                                                             const fetch::http::RequestControl& control) {
    auto resolved = seams.resolver ? seams.resolver(target.host, target.port) : fetch::http::system_resolve(target.host, target.port);
    if (!resolved) return std::unexpected(resolved.error().detail());
    if (resolved->empty()) return std::unexpected("the address doesn't resolve");
    // Only the first resolved endpoint is used, so the token check below and the connection
    // concern the same address.
    const fetch::http::Endpoint& first = resolved->front();
    // Comes before connecting, so that a refusal opens no socket. It tests the resolved address: a
    // name counts as local only if it leads to loopback.
    if (has_token && !target.tls && !is_loopback(first))
        return std::unexpected("the access token is sent only to this computer or over tls://");
    auto socket = connect_to(first);
    if (!socket) return std::unexpected(socket.error());
    if (target.tls) {
        // release gives up the descriptor, so the local Fd will not close it beneath the TLS
        // stream. The host name is passed without its brackets.
        auto stream = fetch::http::secure_socket(socket->release(), target.host, control);
        if (!stream) return std::unexpected(stream.error().message());
        return std::make_unique<Connection>(std::make_unique<SecureLink>(std::move(*stream), control));
    }
    // A second descriptor for the same socket, so that reader and writer each own and close one.
    // Both share the socket's options, including the time-outs already set.
    Fd writer(::fcntl(socket->get(), F_DUPFD_CLOEXEC, 0));
    if (writer.get() < 0) return std::unexpected(system_text(errno));
    return std::make_unique<Connection>(std::make_unique<PlainLink>(std::move(*socket), std::move(writer)));
}

}  // namespace detail
}  // namespace zorva::denoise::remote
