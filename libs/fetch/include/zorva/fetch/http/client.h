#pragma once
// The program's blocking HTTP/1.1 client, for downloads only: one GET per connection,
// "Connection: close", no compression, cookies, proxy or cache. Redirects are returned like
// any other answer; the downloader follows them. Everything runs on the calling thread but the
// name lookup, which runs on a short-lived "bn-fetch-lookup" thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/fetch/http/control.h"
#include "zorva/fetch/http/framing.h"
#include "zorva/fetch/http/url.h"

struct ssl_ctx_st;

namespace zorva::fetch::http {

class Response {
public:
    Response(std::uint16_t status, Headers headers, std::unique_ptr<Conn> conn, Body body);
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();  // closes the connection

    std::uint16_t status() const noexcept { return status_; }
    const Headers& headers() const noexcept { return headers_; }
    std::optional<std::string_view> header(std::string_view name) const { return find_header(headers_, name); }
    const Body& body() const noexcept { return body_; }

    // The next body bytes into the front of `into`; 0 once the body ended. After a failure
    // the response is unusable.
    std::expected<std::size_t, HttpError> read(std::span<std::uint8_t> into, const RequestControl& control);

private:
    std::uint16_t status_ = 0;
    Headers headers_;
    std::unique_ptr<Conn> conn_;
    Body body_;
};

// Connects (lookup, TCP, TLS for https), sends the request with `extra` headers after the
// fixed ones, and reads the status line and headers. A header name or value holding a line
// break fails before any connection is made.
std::expected<Response, HttpError> get(const Url& url, const Headers& extra, const RequestControl& control);

// The TLS client configuration of one connection: TLS 1.2 and 1.3, peer verification always
// on against the built-in anchors (or `trust_pem` when not empty), never the system's store.
class TlsConfig {
public:
    TlsConfig(TlsConfig&&) noexcept;
    TlsConfig& operator=(TlsConfig&&) noexcept;
    ~TlsConfig();

    std::size_t anchor_count() const noexcept { return anchors_; }
    ssl_ctx_st* context() const noexcept { return context_; }

private:
    friend std::expected<TlsConfig, HttpError> tls_config(std::string_view trust_pem);
    TlsConfig(ssl_ctx_st* context, std::size_t anchors) : context_(context), anchors_(anchors) {}

    ssl_ctx_st* context_ = nullptr;
    std::size_t anchors_ = 0;
};

std::expected<TlsConfig, HttpError> tls_config(std::string_view trust_pem = {});

// The built-in trust anchors as PEM text (a snapshot of the Mozilla set Debian ships).
std::string_view builtin_trust_pem();

}  // namespace zorva::fetch::http
