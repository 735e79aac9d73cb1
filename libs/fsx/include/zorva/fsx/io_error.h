#pragma once
// The error of a file-system call: what kind of failure it was (callers branch on a few
// kinds), the system's error number when there is one, and a message for people.

#include <expected>
#include <string>
#include <string_view>

namespace zorva::fsx {

enum class IoKind { NotFound, AlreadyExists, Unsupported, InvalidInput, Interrupted, Other };

struct IoError {
    IoKind kind = IoKind::Other;
    int code = 0;  // errno, 0 when the failure did not come from the system
    std::string message;

    // From an errno value; `context` (a path, say) leads the message when given.
    static IoError from_errno(int err, std::string_view context = {});
    static IoError make(IoKind kind, std::string message) { return IoError{kind, 0, std::move(message)}; }

    friend bool operator==(const IoError&, const IoError&) = default;
};

template <class T>
using IoResult = std::expected<T, IoError>;

// The kind an errno value means.
IoKind kind_of_errno(int err);

}  // namespace zorva::fsx
