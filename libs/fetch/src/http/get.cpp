/*
 * Carries out one GET: builds the request text, connects, wraps the socket in a plain or TLS
 * stream, sends the request and reads the head. The Response it returns owns the connection and
 * delivers the body as the caller reads. A new connection is made for each request, which also
 * asks the server to close it afterwards. Standard exceptions are turned into an HttpError at both
 * entry points, get and Response::read.
 */
#include <exception>

#include "socket.h"
#include "zorva/fetch/http/client.h"

namespace zorva::fetch::http {
namespace {

bool has_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A CR or LF would end the header early and let the rest pass as further request lines, and a
// colon in the name would move the start of the value.
std::expected<std::string, HttpError> request_text(const Url& url, const Headers& extra) {
    for (const auto& [name, value] : extra)
        if (has_break(value) || has_break(name) || name.find(':') != std::string::npos)
            return std::unexpected(HttpError::url("header with a line break"));
    std::string text = "GET " + url.path + " HTTP/1.1\r\nHost: " + url.host_header() +
                       "\r\n"
                       "User-Agent: Kelvara Zorva/0.9.1\r\n"
                       "Accept: */*\r\n"
                       "Accept-Encoding: identity\r\n"
                       "Connection: close\r\n";
    for (const auto& [name, value] : extra) text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

// A fault of this program met at the client's boundary (memory refused, say).
HttpError client_fault(const std::exception& e) { return HttpError::io(std::string("internal error: ") + e.what()); }

}  // namespace

Response::Response(std::uint16_t status, Headers headers, std::unique_ptr<Conn> conn, Body body)
    : status_(status), headers_(std::move(headers)), conn_(std::move(conn)), body_(body) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

// Not to be called on a Response that was moved from, since its conn_ is then null.
std::expected<std::size_t, HttpError> Response::read(std::span<std::uint8_t> into, const RequestControl& control) {
    try {
        return body_.read(*conn_, into, control);
    } catch (const std::exception& e) {
        return std::unexpected(client_fault(e));
    }
}

std::expected<Response, HttpError> get(const Url& url, const Headers& extra, const RequestControl& control) try {
    // Built before connecting, so an unusable header costs no connection.
    const auto request = request_text(url, extra);
    if (!request) return std::unexpected(request.error());
    auto socket = detail::connect(url, control);
    if (!socket) return std::unexpected(socket.error());
    std::unique_ptr<detail::Stream> stream;
    if (url.https) {
        auto secure = detail::secure_stream(std::move(*socket), url.host, control);
        if (!secure) return std::unexpected(secure.error());
        stream = std::move(*secure);
    } else {
        stream = detail::plain_stream(std::move(*socket));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request->data());
    if (auto sent = stream->send({bytes, request->size()}, control); !sent) return std::unexpected(sent.error());
    // Reading the head may already have buffered the first bytes of the body, so this same Conn
    // has to travel on into the Response.
    auto conn = std::make_unique<Conn>(std::move(stream));
    auto head = read_head(*conn, control);
    if (!head) return std::unexpected(head.error());
    const auto body = Body::of(*head);
    if (!body) return std::unexpected(body.error());
    return Response(head->status, std::move(head->headers), std::move(conn), *body);
} catch (const std::exception& e) {
    return std::unexpected(client_fault(e));
}

}  // namespace zorva::fetch::http
