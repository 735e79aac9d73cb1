/*
 * Turns the case held in an Error into a message and a kind by visiting it with Text and Kind, and
 * builds errors from a lower-level cause. The message comes from the case alone, while a stored
 * cause takes precedence for the kind. Both visitors need an overload for each case, or std::visit
 * does not compile.
 */
#include "zorva/codecs/error.h"

namespace zorva::codecs {

namespace {

struct Text {
    std::string operator()(const Error::Unrecognised&) const { return "unrecognised image format"; }
    std::string operator()(const Error::Unsupported& e) const {
        return std::string(sniff::name(e.format)) + " decoding is not supported: " + e.reason;
    }
    std::string operator()(const Error::Malformed& e) const {
        return "malformed " + std::string(sniff::name(e.format)) + " data: " + e.detail;
    }
    std::string operator()(const Error::TooLarge& e) const {
        return "image too large: " + std::to_string(e.width) + "\u00D7" + std::to_string(e.height);
    }
    std::string operator()(const Error::Encode& e) const { return "encode error: " + e.message; }
    std::string operator()(const Error::Colour& e) const { return e.text; }
    std::string operator()(const Error::Cancelled&) const { return "cancelled"; }
};

struct Kind {
    // Shares its kind with Unsupported, so only the message tells the two apart.
    base::ErrorKind operator()(const Error::Unrecognised&) const { return base::ErrorKind::Unsupported; }
    base::ErrorKind operator()(const Error::Unsupported&) const { return base::ErrorKind::Unsupported; }
    base::ErrorKind operator()(const Error::Malformed&) const { return base::ErrorKind::Malformed; }
    base::ErrorKind operator()(const Error::TooLarge&) const { return base::ErrorKind::TooLarge; }
    base::ErrorKind operator()(const Error::Encode& e) const { return e.kind; }
    base::ErrorKind operator()(const Error::Colour& e) const { return e.kind; }
    base::ErrorKind operator()(const Error::Cancelled&) const { return base::ErrorKind::Cancelled; }
};

}  // namespace

// Kinds other than Unsupported and Cancelled become malformed: a TooLarge cause, for example,
// reads as malformed data in the message. The cause is moved only in the last step, after its kind
// and message have been read.
Error Error::caused(Format f, base::ErrorCause cause) {
    Error e = cause.kind == base::ErrorKind::Unsupported ? unsupported(f, cause.message)
              : cause.kind == base::ErrorKind::Cancelled ? cancelled()
                                                         : malformed(f, cause.message);
    return std::move(e).because(std::move(cause));
}

base::ErrorKind Error::kind() const noexcept { return cause_ ? cause_->kind : std::visit(Kind{}, value_); }

std::string Error::message() const { return std::visit(Text{}, value_); }

}  // namespace zorva::codecs
