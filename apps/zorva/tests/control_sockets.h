/*
 * Lets a test play both the client and the app around the control server, within one process. A
 * listener hands out connected clients that wait in its backlog until something accepts them. The
 * reading helper then collects what a client was sent, while the handler can record which requests
 * reached it.
 */
#pragma once
// Loopback sockets and a handler that echoes, for the control server's tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/app/control_server.h"

namespace zorva::control_server::testing_sockets {

// A listening socket on 127.0.0.1 at a port the system chose.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;
    explicit Listener(int backlog = 8) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd, backlog), 0);
        // bind was given port 0, which lets the system pick a free one. The number has to be read
        // back before a client can connect.
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    Listener(const Listener&) = delete;
    // Returns before anything has called accept, because the system completes the connection for a
    // listening socket, so one thread can play both sides. The caller must close the descriptor.
    int connect() const {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return c;
    }
};

// Blocks until the peer closes or shuts down. An error ends it too, and what arrived before it is
// returned.
inline std::string read_until_closed(int fd) {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// Answers every request with its method and params; "gone" plays an app no longer there.
inline Handler echo_handler(std::vector<std::string>* seen = nullptr) {
    return std::make_shared<const std::function<std::optional<nlohmann::json>(std::string, nlohmann::json)>>(
        [seen](std::string method, nlohmann::json params) -> std::optional<nlohmann::json> {
            // Runs on the thread that serves the connection and takes no lock. `seen` must outlive
            // the handler and be read only when no request can be running.
            if (seen) seen->push_back(method);
            if (method == "gone") return std::nullopt;
            return nlohmann::json{{"ok", true}, {"result", {{"method", method}, {"params", params}}}};
        });
}

}  // namespace zorva::control_server::testing_sockets
