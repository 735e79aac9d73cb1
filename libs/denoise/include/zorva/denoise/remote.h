#pragma once
// The client of a remote denoise server: tiles sent as deflated half-floats over TCP, one JSON
// header line before each payload, at most four requests at once on connections kept open.
// After its third failure the client declines every tile, so the local runner takes them.
//
// The access token goes only where nobody else can read it: over plain TCP to an address of
// this computer (judged on the resolved address), or over "tls://" to the configured host with
// its certificate checked. It is never logged, and every text the client keeps or returns has
// it replaced by "***".

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/denoise_core/run/error.h"
#include "zorva/fetch/http/control.h"

namespace zorva::denoise::remote {

inline constexpr std::uint16_t DEFAULT_PORT = 7990;
inline constexpr std::uint64_t IN_FLIGHT_LIMIT = 4;
inline constexpr std::uint64_t FAILURES_GIVEN_UP = 3;

struct ModelId {
    std::string id, version, sha256;
    friend bool operator==(const ModelId&, const ModelId&) = default;
};

// What a greeting learns.
struct ServerInfo {
    std::string address;
    std::string device;
    ModelId model;
    std::uint64_t tile = 0;
    friend bool operator==(const ServerInfo&, const ServerInfo&) = default;
};

// Seams only tests fill: the resolver (the system's when empty) and the PEM anchors that
// replace the built-in ones for "tls://" (no command, variable or setting reaches them).
using Resolver = fetch::http::Resolver;
struct Seams {
    Resolver resolver;
    std::string trust_pem;
};

// 127.0.0.0/8, ::1 and IPv4-mapped 127.0.0.0/8.
bool is_loopback(const fetch::http::Endpoint& address);

namespace wire {
class Connection;
}

class Remote {
public:
    // Makes the client without connecting. The address is trimmed, loses its leading "tcp://"
    // (or "tls://", which keeps the client on TLS) and trailing "/", and gets ":7990" unless it
    // names a port.
    Remote(std::string_view address, std::string token, std::string_view sha256, std::uint64_t tile, Seams seams = {});
    ~Remote();
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;

    // "host:port", "tls://" before it for a TLS client.
    const std::string& address() const noexcept { return address_; }

    // Connects, greets and checks the server's model and tile; the connection is kept for
    // later tiles. Neither declines nor counts a failure.
    std::expected<ServerInfo, denoise_core::run::Error> hello();

    // One packed input tile (4·tile² values): none when declined (nothing was tried, the
    // caller runs the tile elsewhere), else the 12·tile² output values or the failure, counted
    // and kept as the last error.
    std::optional<std::expected<std::vector<float>, denoise_core::run::Error>> try_run(std::span<const float> input);

    bool healthy() const noexcept { return failures() < FAILURES_GIVEN_UP; }
    std::uint64_t failures() const noexcept { return failures_.load(); }
    std::optional<std::string> last_error() const;

private:
    std::expected<std::unique_ptr<wire::Connection>, std::string> connect();
    std::expected<std::vector<float>, std::string> exchange(wire::Connection& connection, std::span<const float> input);
    denoise_core::run::Error failure(const std::string& text) const;
    std::string redacted(std::string text) const;
    void give_back(std::unique_ptr<wire::Connection> connection);

    std::string address_;
    std::string host_;
    std::uint16_t port_ = DEFAULT_PORT;
    bool tls_ = false;
    std::string token_;
    std::string sha256_;
    std::uint64_t tile_;
    Seams seams_;
    fetch::http::RequestControl control_;

    std::atomic<std::uint64_t> in_flight_{0};
    std::atomic<std::uint64_t> failures_{0};
    mutable std::mutex last_error_mutex_;
    std::optional<std::string> last_error_;
    std::mutex idle_mutex_;
    std::vector<std::unique_ptr<wire::Connection>> idle_;
};

}  // namespace zorva::denoise::remote
