/*
 * Maps an error's reason to the matching base::ErrorKind and prints the error through
 * base::ErrorCause.
 */
#include "zorva/sqlitefile/error.h"

#include <ostream>

namespace zorva::sqlitefile {

base::ErrorKind Error::kind() const noexcept {
    switch (reason_) {
        case Kind::Malformed: return base::ErrorKind::Malformed;
        case Kind::Unsupported: return base::ErrorKind::Unsupported;
        case Kind::Limit: return base::ErrorKind::TooLarge;
        case Kind::Io: return base::ErrorKind::Io;
    }
    // Reached only if reason_ holds none of the listed values.
    return base::ErrorKind::Malformed;
}

std::ostream& operator<<(std::ostream& out, const Error& error) {
    return out << base::ErrorCause::of(error);
}

}  // namespace zorva::sqlitefile
