/*
 * Gives error kinds their printed names, sorts errno values into kinds and prints a cause as its
 * message followed by the kind in brackets.
 */
#include "zorva/base/error.h"

#include <cerrno>
#include <ostream>

namespace zorva::base {

std::string_view kind_name(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::Unsupported: return "unsupported";
        case ErrorKind::Malformed: return "malformed";
        case ErrorKind::TooLarge: return "too large";
        case ErrorKind::NotFound: return "not found";
        case ErrorKind::Io: return "i/o";
        case ErrorKind::Invalid: return "invalid";
        case ErrorKind::Corrupt: return "corrupt";
        case ErrorKind::Cancelled: return "cancelled";
        case ErrorKind::Internal: return "internal";
    }
    // Reached when the value matches none of the cases, as a cast integer might.
    return "internal";
}

ErrorKind kind_of_errno(int err) noexcept {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return ErrorKind::NotFound;
        case ENOMEM: return ErrorKind::TooLarge;
        case ENOSYS:
        case EOPNOTSUPP:
#if EOPNOTSUPP != ENOTSUP
        // Compiled only where the two constants differ, since a switch with two equal case labels
        // does not compile.
        case ENOTSUP:
#endif
            return ErrorKind::Unsupported;
        default: return ErrorKind::Io;
    }
}

std::ostream& operator<<(std::ostream& out, const ErrorCause& cause) {
    return out << cause.message << " (" << kind_name(cause.kind) << ")";
}

}  // namespace zorva::base
