#pragma once
// TLS over a socket another protocol connected: the client's own configuration (peer and host
// verification against the built-in anchors, or RequestControl::trust_pem in tests; SNI) and
// handshake, so that every TLS connection of the program is checked the same way.

#include <expected>
#include <memory>
#include <span>
#include <string>

#include "zorva/fetch/http/control.h"
#include "zorva/fetch/http/framing.h"

namespace zorva::fetch::http {

// A connection's byte stream that also sends.
class Stream : public Source {
public:
    virtual std::expected<void, HttpError> send(std::span<const std::uint8_t> bytes, const RequestControl& control) = 0;
};

// Takes over the connected socket `fd` (closed with the stream, or on failure) and runs the
// handshake for `host`, a name or an IP literal (IPv6 without brackets). Reads and writes wait
// at most `control.read_timeout` without progress.
std::expected<std::unique_ptr<Stream>, HttpError> secure_socket(int fd, const std::string& host,
                                                                const RequestControl& control);

}  // namespace zorva::fetch::http
