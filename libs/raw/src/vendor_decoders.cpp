// The makers' formats that LibRaw reads for us.
#include "zorva/raw/libraw_adapter.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/vendor.h"

namespace zorva::raw::vendor {

namespace arw { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Arw, max); } }
namespace cr2 { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Cr2, max); } }
namespace cr3 { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Cr3, max); } }
namespace raf { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Raf, max); } }
namespace orf { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Orf, max); } }
namespace rw2 { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Rw2, max); } }
namespace pef { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Pef, max); } }
namespace srw { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Srw, max); } }
namespace erf { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Erf, max); } }
namespace mef { Decoded decode(Bytes b, bool m, std::uint64_t max) { return libraw::decode(b, m, RawFormat::Mef, max); } }

namespace nef {
// One reader for both; the image keeps the kind the probe saw.
Decoded decode(Bytes b, bool m, std::uint64_t max) {
    // The parameters carry no format, so the bytes are probed here to tell the two kinds apart.
    // Any answer other than Nrw is passed on as Nef, which means that LibRaw's adapter is never
    // asked for a third kind from this function, whatever the probe makes of the bytes. The
    // one-line decoders above need no probe, since each names a fixed format. A change to how the
    // probe recognises Nrw therefore also changes the format requested here, while the metadata
    // flag and the size limit go through untouched.
    return libraw::decode(b, m, probe(b) == RawFormat::Nrw ? RawFormat::Nrw : RawFormat::Nef, max);
}
}  // namespace nef

}  // namespace zorva::raw::vendor
