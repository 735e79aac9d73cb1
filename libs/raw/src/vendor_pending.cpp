// Maker decoders whose formats are recognised but not decoded yet.
#include <string>

#include "zorva/raw/vendor.h"

namespace zorva::raw::vendor {
namespace {

// Builds the error that each decoder below returns. They ignore both the bytes and the metadata
// flag, so empty, damaged and well-formed input get the same answer, and asking for metadata alone
// does not help. The format passed in affects nothing but the name in the message.
Decoded pending(RawFormat f) {
    // Making a std::string first lets + append the literal to the name.
    return std::unexpected(RawError::unsupported(std::string(format_name(f)) + " files are not decoded yet"));
}

}  // namespace

namespace arw { Decoded decode(Bytes, bool) { return pending(RawFormat::Arw); } }
namespace cr2 { Decoded decode(Bytes, bool) { return pending(RawFormat::Cr2); } }
namespace cr3 { Decoded decode(Bytes, bool) { return pending(RawFormat::Cr3); } }
namespace nef { Decoded decode(Bytes, bool) { return pending(RawFormat::Nef); } }
namespace raf { Decoded decode(Bytes, bool) { return pending(RawFormat::Raf); } }
namespace orf { Decoded decode(Bytes, bool) { return pending(RawFormat::Orf); } }
namespace rw2 { Decoded decode(Bytes, bool) { return pending(RawFormat::Rw2); } }
namespace pef { Decoded decode(Bytes, bool) { return pending(RawFormat::Pef); } }
namespace srw { Decoded decode(Bytes, bool) { return pending(RawFormat::Srw); } }
namespace erf { Decoded decode(Bytes, bool) { return pending(RawFormat::Erf); } }
namespace mef { Decoded decode(Bytes, bool) { return pending(RawFormat::Mef); } }

}  // namespace zorva::raw::vendor
