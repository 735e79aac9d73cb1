// The RAF header and the raw IFD of its container.
#include <algorithm>
#include <string>

#include "bytes_at.h"
#include "zorva/raw/vendor.h"
#include "zorva/tiff/reader.h"

namespace zorva::raw::vendor::raf {
namespace {

constexpr std::uint16_t RAW_POINTER = 0xF000, STRIP_OFFSET = 0xF007, STRIP_BYTES = 0xF008;

// Reads a fixed-width text field and cuts it at the first NUL. The caller must make sure that pos
// + n lies inside b.
std::string field(Bytes b, std::size_t pos, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + pos), n);
    s.erase(std::find(s.begin(), s.end(), '\0'), s.end());
    return s;
}

// Both tags are required, since an offset without a byte count does not delimit the data.
bool has_strip(const tiff::Ifd& ifd) { return ifd.contains(STRIP_OFFSET) && ifd.contains(STRIP_BYTES); }

}  // namespace

std::expected<Header, RawError> header(Bytes bytes) {
    using namespace bytes_at;
    // The last field read is the four bytes at 104 to 107, so 108 bytes are enough for the
    // unchecked dereferences below.
    if (bytes.size() <= 107) return std::unexpected(RawError::corrupt("RAF header too short"));
    // The two texts overlap at byte 7, whose M belongs to both; together they spell
    // FUJIFILMCCD-RAW.
    if (!text(bytes, 0, "FUJIFILM") || !text(bytes, 7, "MCCD-RAW"))
        return std::unexpected(RawError::corrupt("RAF header without its signature"));
    Header h;
    h.format_version = field(bytes, 16, 4);
    h.camera_id = field(bytes, 20, 8);
    h.model = field(bytes, 28, 32);
    h.jpeg_offset = *be32(bytes, 84);
    h.jpeg_length = *be32(bytes, 88);
    h.meta_offset = *be32(bytes, 92);
    h.meta_length = *be32(bytes, 96);
    h.container_offset = *be32(bytes, 100);
    h.container_length = *be32(bytes, 104);
    // A zero or out-of-file offset leaves the jpeg view unset without failing the header, and a
    // length past the end is cut to what is there.
    if (h.jpeg_offset != 0 && h.jpeg_length != 0 && h.jpeg_offset < bytes.size())
        h.jpeg = bytes.subspan(h.jpeg_offset, std::min(h.jpeg_length, bytes.size() - h.jpeg_offset));
    return h;
}

// Looks first for an IFD that was already parsed and has the strip tags, and only then follows raw
// pointers.
std::expected<tiff::Ifd, RawError> raw_ifd(Bytes container, const tiff::Tiff& t) {
    for (const tiff::Ifd* ifd : t.all_ifds())
        if (has_strip(*ifd)) return *ifd;
    tiff::Limits limits;
    limits.max_ifds = 4;
    limits.max_depth = 1;
    // Separates the two errors: no pointer at all means an unsupported layout, while pointers that
    // lead to no usable IFD mean a corrupt file.
    bool pointed = false;
    for (const tiff::Ifd* ifd : t.all_ifds()) {
        const auto at = ifd->u64(RAW_POINTER);
        if (!at) continue;
        pointed = true;
        auto sub = tiff::reader::parse_ifd_at(container, *at, t.order, 0, t.bigtiff, limits);
        if (sub && has_strip(sub->ifd)) return std::move(sub->ifd);
    }
    // Older cameras store the raw data after a header of their own, without a TIFF pointer.
    if (!pointed) return std::unexpected(RawError::unsupported("RAF without a raw IFD (older FinePix layout)"));
    return std::unexpected(RawError::corrupt("RAF without a raw IFD"));
}

}  // namespace zorva::raw::vendor::raf
