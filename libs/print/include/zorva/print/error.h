#pragma once
// The error of printing, page layout, contact sheets, soft-proof profiles and the PDF writers:
// a plain-English message and its kind, so that a caller tells a refused size, a damaged
// printer profile, a disk that refused a write and a stopped print apart without reading texts.

#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/base/error.h"

namespace zorva::print {

class PrintError {
public:
    PrintError(base::ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    // Another library's failure in its own words, keeping its kind.
    explicit PrintError(base::ErrorCause cause) : kind_(cause.kind), message_(std::move(cause.message)) {}

    base::ErrorKind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }

    // The same failure told as "{context}{message}".
    PrintError within(std::string_view context) && {
        message_.insert(0, context);
        return std::move(*this);
    }

    friend bool operator==(const PrintError&, const PrintError&) = default;

private:
    base::ErrorKind kind_;
    std::string message_;
};

// "{message} ({kind})", as a failed check shows it.
std::ostream& operator<<(std::ostream& out, const PrintError& error);

template <class T>
using PrintResult = std::expected<T, PrintError>;

// The refusals most print code gives.
inline std::unexpected<PrintError> failure(base::ErrorKind kind, std::string message) {
    return std::unexpected(PrintError(kind, std::move(message)));
}
inline std::unexpected<PrintError> invalid(std::string message) {
    return failure(base::ErrorKind::Invalid, std::move(message));
}
inline std::unexpected<PrintError> too_large(std::string message) {
    return failure(base::ErrorKind::TooLarge, std::move(message));
}

}  // namespace zorva::print
