#include "zorva/raw/error.h"

namespace zorva::raw {

std::string RawError::message() const {
    switch (kind) {
        case Kind::NotRaw: return "not a recognised raw file";
        case Kind::Unsupported: return "unsupported raw variant: " + detail;
        case Kind::Corrupt: return "corrupt raw data: " + detail;
        case Kind::Limit: return "limit exceeded: " + detail;
        case Kind::Tiff: return tiff.message();
    }
    return {};
}

}  // namespace zorva::raw
