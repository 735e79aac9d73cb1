// The CMP1 compression descriptor and the IAD1 image-area record of a CR3 raw track.

#include "zorva/meta/cr3.h"

#include "bytes.h"

namespace zorva::meta::cr3 {

using detail::be16;
using detail::be32;

std::optional<Cr3Compression> Cr3Compression::parse(std::span<const std::uint8_t> b) {
    if (b.size() <= 3) return std::nullopt;
    std::uint16_t header = be16(b, 2);
    // The header length leaves out the first 4 bytes, so the minimum of 48 guarantees 52 bytes,
    // enough for the fixed fields below and the flag byte at 32.
    if (header < 48 || std::uint64_t{header} + 4 > b.size()) return std::nullopt;
    Cr3Compression c;
    c.version = be16(b, 4);
    c.width = be32(b, 8);
    c.height = be32(b, 12);
    c.tile_width = be32(b, 16);
    c.tile_height = be32(b, 20);
    c.bits = b[24];
    // Two values share a byte, high nibble first: 0x41 gives 4 planes and layout 1.
    c.planes = b[25] >> 4;
    c.cfa_layout = b[25] & 0x0F;
    c.encoding = b[26] >> 4;
    c.levels = b[26] & 0x0F;
    c.tile_flags = b[27];
    c.mdat_header_size = be32(b, 28);
    if (c.tile_width == 0 || c.tile_height == 0 || c.width == 0 || c.height == 0) return std::nullopt;
    if (c.width < c.tile_width || c.height < c.tile_height) return std::nullopt;
    if (c.bits < 1 || c.bits > 16 || c.planes < 1 || c.planes > 4) return std::nullopt;
    if (c.planes > 1 && c.cfa_layout > 3) return std::nullopt;
    if (c.mdat_header_size == 0) return std::nullopt;
    if (b[32] & 0x80) {
        if (b.size() < 56) return std::nullopt;
        std::uint32_t size = be32(b, 52);
        // A size of at least 32 that fits from offset 52 guarantees 84 bytes, which covers the
        // flag at 56. The median depth at 84 is one byte further, hence the minimum of 33 below.
        // Without either flag, median_bits keeps its initial value.
        if (size < 32 || !detail::fits(52, size, b.size())) return std::nullopt;
        if (b[56] & 0x40) {
            if (size < 33 || b[84] < 1 || b[84] > 16) return std::nullopt;
            c.median_bits = b[84];
        }
    }
    return c;
}

std::optional<Cr3ImageArea> Cr3ImageArea::parse(std::span<const std::uint8_t> b) {
    if (b.size() < 8) return std::nullopt;
    Cr3ImageArea a;
    a.width = be16(b, 4);
    a.height = be16(b, 6);
    // The first two rectangles occupy bytes 16 to 31, so 32 bytes are needed before rect reads
    // them.
    if (a.width == 0 || a.height == 0 || b.size() < 32) return std::nullopt;
    auto rect = [&](std::size_t at) { return Cr3Rect{be16(b, at), be16(b, at + 2), be16(b, at + 4), be16(b, at + 6)}; };
    a.first_rect = rect(16);
    a.second_rect = rect(24);
    // Only a value of 2 here announces two more rectangles, at bytes 32 to 47; otherwise they stay
    // as constructed.
    if (be16(b, 10) == 2) {
        if (b.size() < 48) return std::nullopt;
        a.third_rect = rect(32);
        a.fourth_rect = rect(40);
    }
    return a;
}

}  // namespace zorva::meta::cr3
