#pragma once
// The error of a file-system call: what kind of failure it was (callers branch on a few
// kinds), the system's error number when there is one, and a message for people.

#include <expected>
#include <string>
#include <string_view>

#include "zorva/base/error.h"

namespace zorva::fsx {

enum class IoKind { NotFound, AlreadyExists, CrossesDevices, Unsupported, InvalidInput, Interrupted, Other };

class IoError {
public:
    // `code` is errno, 0 when the failure did not come from the system.
    IoError(IoKind reason, int code, std::string message)
        : reason_(reason), code_(code), message_(std::move(message)) {}

    // From an errno value; `context` (a path, say) leads the message when given.
    static IoError from_errno(int err, std::string_view context = {});
    static IoError make(IoKind kind, std::string message) { return IoError{kind, 0, std::move(message)}; }

    IoKind reason() const noexcept { return reason_; }
    int code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    base::ErrorKind kind() const noexcept;

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    IoKind reason_ = IoKind::Other;
    int code_ = 0;
    std::string message_;
};

static_assert(base::LibraryError<IoError>);

template <class T>
using IoResult = std::expected<T, IoError>;

// The kind an errno value means.
IoKind kind_of_errno(int err);

}  // namespace zorva::fsx
