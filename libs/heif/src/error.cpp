#include "zorva/heif/error.h"

namespace zorva::heif {

std::string FacilityError::text() const {
    using K = Kind;
    switch (kind) {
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

Error err(const FacilityError& e) {
    using K = FacilityError::Kind;
    if (e.kind == K::Unsupported) return Error::unsupported(e.detail);
    if (e.kind == K::BoxMissing && e.detail == "hvcC") return Error::unsupported(NOT_HEVC_REASON);
    if (e.kind == K::PixelLimit || e.kind == K::ImplausibleSize) return Error::too_large(e.text());
    return Error::malformed(e.text());
}

Error zero_dimension() { return err(FacilityError::malformed("image has a zero dimension")); }

Error pixel_limit(std::uint64_t pixels, std::uint64_t limit) { return err(FacilityError::pixel_limit(pixels, limit)); }

}  // namespace zorva::heif
