/*
 * Translates the library's error reasons into the shared base kinds and into readable text.
 */
#include "zorva/ljpeg/error.h"

namespace zorva::ljpeg {

base::ErrorKind Error::kind() const noexcept {
    switch (reason_) {
        case Kind::Unsupported: return base::ErrorKind::Unsupported;
        case Kind::Corrupt: return base::ErrorKind::Corrupt;
        case Kind::Limit: return base::ErrorKind::TooLarge;
    }
    // Reached only by a value outside the listed kinds, since each case above returns.
    return base::ErrorKind::Corrupt;
}

std::string Error::message() const {
    switch (reason_) {
        case Kind::Unsupported: return "unsupported raw variant: " + detail_;
        case Kind::Corrupt: return "corrupt raw data: " + detail_;
        case Kind::Limit: return "limit exceeded: " + detail_;
    }
    return detail_;
}

}  // namespace zorva::ljpeg
