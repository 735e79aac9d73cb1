/*
 * Turns the library's raw errors into the general error kinds and into readable text. Errors of
 * the lossless JPEG decoder are first converted to raw errors with their detail kept, while TIFF
 * errors stay wrapped and answer for themselves.
 */
#include "zorva/raw/error.h"

namespace zorva::raw {

RawError RawError::from(const ljpeg::Error& e) {
    switch (e.reason()) {
        case ljpeg::Error::Kind::Unsupported: return unsupported(e.detail());
        case ljpeg::Error::Kind::Corrupt: return corrupt(e.detail());
        case ljpeg::Error::Kind::Limit: return limit(e.detail());
    }
    // Reached only by a reason outside the enumerators above, which is then treated as corrupt
    // data.
    return corrupt(e.detail());
}

base::ErrorKind RawError::kind() const noexcept {
    switch (reason_) {
        // The two share a kind, but message() still tells them apart.
        case Kind::NotRaw:
        case Kind::Unsupported: return base::ErrorKind::Unsupported;
        case Kind::Corrupt: return base::ErrorKind::Corrupt;
        case Kind::Limit: return base::ErrorKind::TooLarge;
        case Kind::Tiff: return tiff_.kind();
        case Kind::Cancelled: return base::ErrorKind::Cancelled;
        case Kind::Internal: return base::ErrorKind::Internal;
    }
    // Gives a value outside the enumeration a defined result.
    return base::ErrorKind::Internal;
}

std::string RawError::message() const {
    switch (reason_) {
        case Kind::NotRaw: return "not a recognised raw file";
        case Kind::Unsupported: return "unsupported raw variant: " + detail_;
        case Kind::Corrupt: return "corrupt raw data: " + detail_;
        case Kind::Limit: return "limit exceeded: " + detail_;
        case Kind::Tiff: return tiff_.message();
        case Kind::Cancelled: return "cancelled";
        case Kind::Internal: return "internal error: " + detail_;
    }
    return {};
}

}  // namespace zorva::raw
