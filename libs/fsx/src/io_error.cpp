/*
 * Sorts system error numbers into the library's own reasons and those into the base library's
 * kinds, keeping the number and a readable message beside them.
 */
#include "zorva/fsx/io_error.h"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace zorva::fsx {

IoKind kind_of_errno(int err) {
    switch (err) {
        case ENOENT: return IoKind::NotFound;
        case EEXIST: return IoKind::AlreadyExists;
        case EXDEV: return IoKind::CrossesDevices;
        case ENOSYS:
        case EOPNOTSUPP:
#if EOPNOTSUPP != ENOTSUP
        // Where the two names share one value, as on Linux, a second case label would not compile.
        case ENOTSUP:
#endif
            return IoKind::Unsupported;
        case EINVAL: return IoKind::InvalidInput;
        case EINTR: return IoKind::Interrupted;
        default: return IoKind::Other;
    }
}

base::ErrorKind IoError::kind() const noexcept {
    switch (reason_) {
        case IoKind::NotFound: return base::ErrorKind::NotFound;
        case IoKind::Unsupported: return base::ErrorKind::Unsupported;
        case IoKind::InvalidInput: return base::ErrorKind::Invalid;
        // These stay apart in reason(), which place_no_replace relies on, and merge into Io only
        // here.
        case IoKind::AlreadyExists:
        case IoKind::CrossesDevices:
        case IoKind::Interrupted: return base::ErrorKind::Io;
        // The system's other refusals as every library tells them (a path through a file:
        // not found; memory it would not give: too large).
        case IoKind::Other: return code_ != 0 ? base::kind_of_errno(code_) : base::ErrorKind::Io;
    }
    return base::ErrorKind::Io;
}

// from_errno(ENOENT, "open a") reads "open a: No such file or directory (os error 2)"; without a
// context the text starts at the system's message.
IoError IoError::from_errno(int err, std::string_view context) {
    std::string text = std::generic_category().message(err);
    std::string message = context.empty() ? fmt::format("{} (os error {})", text, err)
                                          : fmt::format("{}: {} (os error {})", context, text, err);
    return IoError{kind_of_errno(err), err, std::move(message)};
}

}  // namespace zorva::fsx
