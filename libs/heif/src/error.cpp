/*
 * Maps the library's two error types onto the shared `base::ErrorKind` and onto each other.
 * Container and codec code reports a FacilityError, which carries a reason and up to two details;
 * `err` turns it into the public Error, with `message` supplying most of the text. The small
 * helpers at the end go through `err` as well, so their wording and kind follow the same rules.
 */
#include "zorva/heif/error.h"

namespace zorva::heif {

base::ErrorKind Error::kind() const noexcept {
    switch (reason_) {
        case Kind::Unsupported: return base::ErrorKind::Unsupported;
        case Kind::TooLarge: return base::ErrorKind::TooLarge;
        case Kind::Malformed: return base::ErrorKind::Malformed;
        case Kind::Internal: return base::ErrorKind::Internal;
    }
    // Reached only if `reason_` holds a value outside the enumerators.
    return base::ErrorKind::Malformed;
}

// Only the too-large kind is kept; every other guarded failure counts as internal.
Error Error::guard(base::ErrorKind kind) {
    return {kind == base::ErrorKind::TooLarge ? Kind::TooLarge : Kind::Internal, GUARD_TEXT};
}

base::ErrorKind FacilityError::kind() const noexcept {
    switch (reason_) {
        case Kind::Unsupported: return base::ErrorKind::Unsupported;
        case Kind::PixelLimit:
        case Kind::ImplausibleSize: return base::ErrorKind::TooLarge;
        case Kind::Io: return base::ErrorKind::Io;
        // Missing boxes and items, truncation and derivation loops all count as malformed.
        default: return base::ErrorKind::Malformed;
    }
}

std::string FacilityError::message() const {
    using K = Kind;
    const std::string& detail = detail_;
    const std::string& detail2 = detail2_;
    switch (reason_) {
        case K::Truncated: return "truncated file: ran out of bytes reading " + detail;
        case K::Malformed: return "malformed file: " + detail;
        case K::Unsupported: return "unsupported: " + detail;
        case K::BoxMissing: return "required box `" + detail + "` is missing";
        case K::ItemMissing: return "item " + detail + " is referenced but not present";
        case K::Absent: return "the bitstream names a " + detail + " that the file does not carry";
        case K::DerivationLoop: return "item " + detail + ", derives from itself, directly or indirectly";
        case K::PixelLimit: return "image would be " + detail + " pixels, above the " + detail2 + " pixel limit";
        case K::ImplausibleSize: return "box `" + detail + "` declares an implausible size of " + detail2 + " bytes";
        case K::Io: return "i/o error: " + detail;
    }
    return "malformed file: " + detail;
}

// Unsupported passes on its bare detail, without the prefix that `message` would add.
Error err(const FacilityError& e) {
    using K = FacilityError::Kind;
    if (e.reason() == K::Unsupported) return Error::unsupported(e.detail());
    // Must precede the general cases: a missing `hvcC` means the image isn't HEVC, which is
    // unsupported, not damaged.
    if (e.reason() == K::BoxMissing && e.detail() == "hvcC") return Error::unsupported(NOT_HEVC_REASON);
    if (e.kind() == base::ErrorKind::TooLarge) return Error::too_large(e.message());
    return Error::malformed(e.message());
}

Error zero_dimension() { return err(FacilityError::malformed("image has a zero dimension")); }

Error pixel_limit(std::uint64_t pixels, std::uint64_t limit) { return err(FacilityError::pixel_limit(pixels, limit)); }

}  // namespace zorva::heif
