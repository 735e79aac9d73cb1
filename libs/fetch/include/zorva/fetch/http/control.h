#pragma once
// What every blocking step of the client is bounded by: the shared cancel flag, the connect
// budget and the read time-out; and the two seams only tests fill: the trust anchors that
// replace the built-in set, and the name resolver.

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/fetch/http/url.h"

namespace zorva::fetch::http {

// One socket address the resolver gave.
struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;

    // An IPv4 or IPv6 literal with a port; none when `ip` is neither.
    static std::optional<Endpoint> numeric(std::string_view ip, std::uint16_t port);
};

// Resolves a host and port into addresses in the order to try them, or fails with Connect and
// the resolver's text. Runs on a thread of its own, which the caller never waits for beyond
// its connect budget.
using Resolver = std::function<std::expected<std::vector<Endpoint>, HttpError>(const std::string& host, std::uint16_t port)>;

// The system's resolver (getaddrinfo) on the calling thread: the addresses in its order, or
// Connect with its text.
std::expected<std::vector<Endpoint>, HttpError> system_resolve(const std::string& host, std::uint16_t port);

struct RequestControl {
    // Set by another thread to end the call at its next check point; never null.
    const std::atomic<bool>* cancel = nullptr;
    // Name lookup and TCP connect of one request together.
    std::chrono::milliseconds connect_timeout{15'000};
    // The longest one read, write or handshake step may go without progress.
    std::chrono::milliseconds read_timeout{30'000};
    // PEM certificates that replace the built-in trust anchors when not empty. Only tests set
    // it: no command, variable or setting reaches it.
    std::string trust_pem;
    // The system resolver when empty.
    Resolver resolver;

    bool cancelled() const noexcept { return cancel && cancel->load(std::memory_order_relaxed); }
};

}  // namespace zorva::fetch::http
