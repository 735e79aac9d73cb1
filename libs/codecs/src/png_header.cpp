/*
 * Checks that a byte buffer starts like a decodable PNG and extracts size and orientation without
 * decompressing pixels. header() validates the signature and IHDR, then walks the chunk list once,
 * noting the palette, the first eXIf and whether the first run of IDAT chunks has closed. The eXIf
 * bytes go through exif_payload() to the Exif summary after the walk. Chunk CRCs are skipped, not
 * verified.
 */
#include <cstring>

#include "png_chunks.h"
#include "zorva/codecs/exif.h"
#include "zorva/codecs/png_codec.h"

namespace zorva::codecs::png_codec {

namespace {

// Reads four bytes with the most significant first, so 00 00 01 02 gives 258. The span is not
// bounds-checked here: callers must ensure at + 4 <= b.size().
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Bit depths allowed for each colour type: type 3 stops at 8 because its samples are palette
// indices, and type 2 with depth 4 is refused. Types such as 1 or 5 fall to the default.
bool legal_depth(std::uint8_t colour_type, std::uint8_t depth) {
    switch (colour_type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

bool is(std::span<const std::uint8_t> b, std::size_t at, const char* type) { return std::memcmp(b.data() + at, type, 4) == 0; }

}  // namespace

Error err(std::string text) { return Error::malformed(Format::Png, std::move(text)); }

std::span<const std::uint8_t> exif_payload(std::span<const std::uint8_t> data) {
    // Drops the six-byte prefix that Exif carries in JPEG, so both forms reach the parser starting
    // at the same place.
    if (data.size() >= 6 && std::memcmp(data.data(), "Exif\0\0", 6) == 0) return data.subspan(6);
    return data;
}

std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 8 || std::memcmp(b.data(), SIGNATURE, 8) != 0) return std::unexpected(err("bad signature"));
    if (b.size() < 16 || be32(b, 8) != 13 || !is(b, 12, "IHDR")) return std::unexpected(err("missing IHDR"));
    // 29 is the 8-byte signature, 8 bytes of length and type, and 13 of IHDR data.
    if (b.size() < 29) return std::unexpected(err("truncated IHDR"));
    const std::uint32_t width = be32(b, 16), height = be32(b, 20);
    if ((width | height) & 0x80000000u) return std::unexpected(err("dimensions out of range"));
    if (width == 0 || height == 0) return std::unexpected(err("zero dimension"));
    // The product is taken in 64 bits so it can't wrap. 32768 x 32768 is exactly 2^30 and passes;
    // one more column fails.
    if (std::uint64_t{width} * height > (std::uint64_t{1} << 30)) return std::unexpected(Error::too_large(width, height));
    const std::uint8_t depth = b[24], colour_type = b[25];
    if (!legal_depth(colour_type, depth) || b[26] != 0 || b[27] != 0 || b[28] > 1) {
        return std::unexpected(err("invalid IHDR"));
    }

    bool palette = false, in_idat = false, idat_ended = false, seen_idat = false;
    std::optional<std::span<const std::uint8_t>> exif;
    std::size_t at = 8;
    while (at + 8 <= b.size()) {
        const std::uint32_t len = be32(b, at);
        const std::size_t data = at + 8;
        // The type is readable even when the chunk is broken: another type ends the run.
        const bool idat = is(b, at + 4, "IDAT");
        if (idat) {
            if (colour_type == 3 && !palette) return std::unexpected(err("indexed image without a palette"));
            // A later IDAT run does not set in_idat again, so the first run alone decides whether
            // the image data is complete.
            if (!seen_idat) in_idat = seen_idat = true;
        } else if (in_idat) {
            in_idat = false;
            idat_ended = true;
        }
        // The loop condition guarantees data <= b.size(), so the subtraction can't wrap, whereas
        // data + len could on a 32-bit size_t.
        if ((len & 0x80000000u) || len > b.size() - data) {
            if (idat_ended) break;  // a damaged chunk after the image data does not matter
            return std::unexpected(err("truncated"));
        }
        if (is(b, at + 4, "IEND")) break;
        if (is(b, at + 4, "PLTE")) palette = true;
        if (is(b, at + 4, "eXIf") && !exif) exif = exif_payload(b.subspan(data, len));
        // The CRC may be missing at the very end; the next header check catches that.
        at = data + len + 4;
    }
    if (!seen_idat) return std::unexpected(err("no image data"));
    // The run closes when another chunk's header is read, so a file that stops right after its
    // last IDAT is rejected.
    if (!idat_ended) return std::unexpected(err("truncated image data"));
    base::Orientation orientation = base::Orientation::Normal;
    if (exif) orientation = exif::summarize(*exif).orientation.value_or(base::Orientation::Normal);
    return ImageHeader{width, height, orientation, Format::Png};
}

}  // namespace zorva::codecs::png_codec
