/*
 * Translates the reason stored in an HttpError into the error kind callers branch on and into a
 * readable message. Connect, stall, TLS and I/O failures share one kind, so only the message tells
 * them apart.
 */
#include "zorva/fetch/http/url.h"

namespace zorva::fetch::http {

base::ErrorKind HttpError::kind() const noexcept {
    switch (reason_) {
        case Reason::Url: return base::ErrorKind::Invalid;
        case Reason::Cancelled: return base::ErrorKind::Cancelled;
        case Reason::Protocol: return base::ErrorKind::Malformed;
        case Reason::Connect:
        case Reason::Stalled:
        case Reason::Tls:
        case Reason::Io: return base::ErrorKind::Io;
    }
    // Reached only when no case matches. Leaving out a default lets the compiler warn when a new
    // reason is not handled here.
    return base::ErrorKind::Internal;
}

std::string HttpError::message() const {
    switch (reason_) {
        case Reason::Url: return "unusable URL: " + detail_;
        case Reason::Connect: return "could not connect: " + detail_;
        case Reason::Stalled: return "the server stopped sending data";
        case Reason::Cancelled: return "cancelled";
        case Reason::Tls: return "secure connection failed: " + detail_;
        case Reason::Protocol: return "unexpected response: " + detail_;
        case Reason::Io: return detail_;
    }
    return detail_;
}

}  // namespace zorva::fetch::http
