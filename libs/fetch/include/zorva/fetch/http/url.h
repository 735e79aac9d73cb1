#pragma once
// Download addresses: a scheme flag, a host, a port and the raw path with its query. No
// percent-decoding, no "." or ".." clean-up, no user information, no fragment. And the one
// error of the HTTP client, whose text form is fixed per kind.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "zorva/base/error.h"

namespace zorva::fetch::http {

class HttpError {
public:
    enum class Reason : std::uint8_t { Url, Connect, Stalled, Cancelled, Tls, Protocol, Io };

    static HttpError url(std::string detail) { return {Reason::Url, std::move(detail)}; }
    static HttpError connect(std::string detail) { return {Reason::Connect, std::move(detail)}; }
    static HttpError stalled() { return {Reason::Stalled, {}}; }
    static HttpError cancelled() { return {Reason::Cancelled, {}}; }
    static HttpError tls(std::string detail) { return {Reason::Tls, std::move(detail)}; }
    static HttpError protocol(std::string detail) { return {Reason::Protocol, std::move(detail)}; }
    static HttpError io(std::string detail) { return {Reason::Io, std::move(detail)}; }

    Reason reason() const noexcept { return reason_; }
    // The message the kind carries; empty for Stalled and Cancelled.
    const std::string& detail() const noexcept { return detail_; }

    base::ErrorKind kind() const noexcept;
    // "unusable URL: {}", "could not connect: {}", "the server stopped sending data",
    // "cancelled", "secure connection failed: {}", "unexpected response: {}", or the detail
    // alone for Io.
    std::string message() const;

    friend bool operator==(const HttpError&, const HttpError&) = default;

private:
    HttpError(Reason reason, std::string detail) : reason_(reason), detail_(std::move(detail)) {}

    Reason reason_ = Reason::Io;
    std::string detail_;
};

static_assert(base::LibraryError<HttpError>);

struct Url {
    std::string host;          // ASCII lower case or an IP literal (IPv6 without brackets); never empty
    std::string path;          // path and query as written, fragment dropped; begins with "/"
    std::uint16_t port = 443;  // 443 or 80 when the address names none
    bool https = true;

    // An absolute http:// or https:// address; every failure is Reason::Url.
    static std::expected<Url, HttpError> parse(std::string_view text);
    // The target of a redirect from `base` whose Location header reads `location`.
    static std::expected<Url, HttpError> join(const Url& base, std::string_view location);

    std::uint16_t default_port() const noexcept { return https ? 443 : 80; }
    // Scheme, Host header value and the path up to its first "?": a query (which may carry a
    // token) never reaches progress reports or logs.
    std::string display() const;
    // The host (bracketed when it holds ":"), with ":port" only when the port is not the default.
    std::string host_header() const;

    friend bool operator==(const Url&, const Url&) = default;
};

}  // namespace zorva::fetch::http
