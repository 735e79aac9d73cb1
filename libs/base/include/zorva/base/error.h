#pragma once
// The kinds of failure every library's error names, so a caller several libraries up can
// tell a damaged file from a missing one, a refused size or a cancelled job without reading
// texts. Each library keeps its own error type with its own texts; each answers kind() and
// message().

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zorva::base {

enum class ErrorKind : std::uint8_t {
    Unsupported,  // a format, variant or request this program does not handle
    Malformed,    // input that breaks its format's rules
    TooLarge,     // over a size or memory limit, including an allocation that failed
    NotFound,     // a file, record or item that is not there
    Io,           // the system refused a read, a write or a lock
    Invalid,      // a caller's value outside what the operation takes
    Corrupt,      // stored data that does not decode to what it claims
    Cancelled,    // stopped on request
    Internal,     // a fault of this program (an exception met at a library's entry)
};

// "unsupported", "malformed", "too large", "not found", "i/o", "invalid", "corrupt",
// "cancelled", "internal".
std::string_view kind_name(ErrorKind kind) noexcept;

// The kind a system error number (errno) stands for: not found for a missing file or folder,
// too large for memory the system would not give, unsupported for an operation it does not
// have, i/o otherwise.
ErrorKind kind_of_errno(int err) noexcept;

template <class E>
concept LibraryError = requires(const E& e) {
    { e.kind() } -> std::same_as<ErrorKind>;
    { e.message() } -> std::convertible_to<std::string>;
};

// The kind and text of another library's error, as a library keeps it when it reports
// that error in its own words.
struct ErrorCause {
    ErrorKind kind = ErrorKind::Internal;
    std::string message;

    template <LibraryError E>
    static ErrorCause of(const E& e) {
        return ErrorCause{e.kind(), std::string(e.message())};
    }
    // A system error number with the text reporting it.
    static ErrorCause of_errno(int err, std::string message) { return ErrorCause{kind_of_errno(err), std::move(message)}; }
    friend bool operator==(const ErrorCause&, const ErrorCause&) = default;
};

// "{message} ({kind})", as a log line or a failed check shows it.
std::ostream& operator<<(std::ostream& out, const ErrorCause& cause);

}  // namespace zorva::base
