// Where the headers of a CRX raw sample lie is not worked out here: callers that would read
// only those headers read the whole sample instead.
#include "zorva/raw/vendor.h"

namespace zorva::raw::vendor::crx {

std::expected<std::vector<Range>, RawError> header_ranges(Bytes, const meta::cr3::Cr3Compression&) {
    return std::unexpected(RawError::unsupported("CRX sample header layout"));
}

}  // namespace zorva::raw::vendor::crx
