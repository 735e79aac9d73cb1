#pragma once
// The client's sockets: connecting within the budget (lookup on a thread of its own, each
// address in turn, non-blocking), and reads and writes under the stall rule: every wait is a
// poll of at most 250 ms, after which the cancel flag and the step's own clock are looked at.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "zorva/fetch/http/control.h"
#include "zorva/fetch/http/framing.h"
#include "zorva/fetch/http/secure.h"
#include "zorva/fetch/http/url.h"

namespace zorva::fetch::http::detail {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    int fd() const noexcept { return fd_; }

private:
    int fd_ = -1;
};

// A connected, non-blocking socket to the address's host and port, with no-delay on.
std::expected<Socket, HttpError> connect(const Url& url, const RequestControl& control);

// One read under the stall rule; 0 at the end of the stream.
std::expected<std::size_t, HttpError> receive(int fd, std::span<std::uint8_t> into, const RequestControl& control);
// All of `bytes` under the stall rule (never raising SIGPIPE); a send that takes nothing is
// Io "connection closed while sending the request".
std::expected<void, HttpError> send_all(int fd, std::span<const std::uint8_t> bytes, const RequestControl& control);

using http::Stream;

std::unique_ptr<Stream> plain_stream(Socket socket);
// Sets up TLS over the socket for the address's host and runs the handshake.
std::expected<std::unique_ptr<Stream>, HttpError> secure_stream(Socket socket, const std::string& host,
                                                                const RequestControl& control);

}  // namespace zorva::fetch::http::detail
