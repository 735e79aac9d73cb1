/*
 * Writes a flat version 1 PSD: header, empty colour-mode data, image resources, empty layer
 * section, then the merged image one plane after another. encode rejects what the format or this
 * writer cannot hold before it builds any output. 8-bit images go through packbits and are
 * preceded by a table of row lengths, while 16-bit images are stored uncompressed. Multi-byte
 * numbers go out big-endian through put16 and put32, matching the reader's cursor.
 */
#include <string>

#include "zorva/codecs/psd.h"

namespace zorva::codecs::psd {

namespace {

constexpr std::size_t MAX_RUN = 128;
// Row lengths are stored in 2 bytes, so 65535 is the longest a packed row may be.
constexpr std::size_t MAX_PACKED_ROW = 65536;

// Keeps the low 16 bits of v and drops the rest without notice; range checks are up to the caller.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put16(out, static_cast<std::uint32_t>(v >> 16) & 0xFFFF);
    put16(out, static_cast<std::uint32_t>(v) & 0xFFFF);
}

// PackBits: runs of two or more equal bytes, literals up to the next such pair.
void packbits(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
    // The bytes A A A B C become FE A, a run of 3 since 1 - 3 = -2, then 01 B C, a literal of 2.
    std::size_t i = 0;
    const std::size_t n = row.size();
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < MAX_RUN && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            // Runs of 2 to 128 map to -1 to -127, so -128, which unpackbits treats as a no-op, is
            // not produced.
            out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(run)));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        std::size_t len = 0;
        while (i + len < n && len < MAX_RUN && !(i + len + 1 < n && row[i + len] == row[i + len + 1])) ++len;
        // len is at least 1: a run of 1 means the next byte differs or the row ends, so the
        // literal loop accepts its first byte. Output can exceed input, as in A B B, which turns
        // into the 4 bytes 00 A FF B.
        out.push_back(static_cast<std::uint8_t>(len - 1));
        out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i), row.begin() + static_cast<std::ptrdiff_t>(i + len));
        i += len;
    }
}

// Builds 16 bytes, the same 8 for each of the two axes. At 300 dpi the fixed-point value is 300 x
// 65536, written 01 2C 00 00.
std::vector<std::uint8_t> resolution(std::uint16_t dpi) {
    std::vector<std::uint8_t> r;
    for (int k = 0; k < 2; ++k) {
        put32(r, std::uint64_t{dpi} << 16);  // 16.16 fixed point
        put16(r, 1);                         // pixels per inch
        put16(r, 1);                         // shown in inches
    }
    return r;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> encode(const encode::EncodeImage& image,
                                                      const encode::EncodeMetadata& metadata) {
    if (auto v = image.validate(); !v) return std::unexpected(v.error());
    if (image.width > MAX_SIDE || image.height > MAX_SIDE) {
        return std::unexpected(Error::encode(std::to_string(image.width) + " \u00D7 " + std::to_string(image.height) +
                                             " is larger than a PSD can hold (" + std::to_string(MAX_SIDE) +
                                             " px a side): use TIFF",
                                             base::ErrorKind::TooLarge));
    }
    if (std::holds_alternative<encode::F32>(image.samples)) {
        return std::unexpected(Error::encode("32-bit float PSD is not supported: use TIFF", base::ErrorKind::Unsupported));
    }
    const bool eight = std::holds_alternative<encode::U8>(image.samples);
    // One or two channels are written as grey, more as RGB, so an alpha channel is left out of the
    // file.
    const std::size_t written = image.channels <= 2 ? 1 : 3;
    const std::size_t w = image.width, h = image.height, stride = image.channels;

    std::vector<std::uint8_t> res;
    // A missing dpi and a dpi of 0 both mean that no resolution block is written.
    if (const std::uint16_t dpi = metadata.dpi.value_or(0); dpi != 0) resource_section(res, 1005, resolution(dpi));
    if (metadata.icc) resource_section(res, 1039, *metadata.icc);
    if (metadata.exif) resource_section(res, 1058, *metadata.exif);
    if (metadata.xmp) resource_section(res, 1060, *metadata.xmp);
    // Checked once for the whole section, whose length field has 32 bits; any single block too
    // long for its own size field also trips this.
    if (res.size() >= (std::uint64_t{1} << 32)) return std::unexpected(Error::encode("metadata too large for PSD", base::ErrorKind::TooLarge));

    std::vector<std::uint8_t> out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    put16(out, static_cast<std::uint32_t>(written));
    put32(out, h);
    put32(out, w);
    put16(out, eight ? 8 : 16);
    put16(out, written == 1 ? 1 : 3);
    put32(out, 0);  // colour-mode data
    put32(out, res.size());
    out.insert(out.end(), res.begin(), res.end());
    put32(out, 0);  // layer and mask section

    if (eight) {
        const auto s = std::get<encode::U8>(image.samples);
        // The file wants all row lengths ahead of the first packed row, so lengths and rows are
        // gathered apart and joined at the end.
        std::vector<std::uint8_t> counts, rows, row(w);
        for (std::size_t c = 0; c < written; ++c) {
            for (std::size_t y = 0; y < h; ++y) {
                // Picks channel c out of the interleaved pixels: at width 4 and stride 4, row 1, x
                // 2, channel 1 is sample (4 + 2) x 4 + 1 = 25.
                for (std::size_t x = 0; x < w; ++x) row[x] = s[(y * w + x) * stride + c];
                const std::size_t before = rows.size();
                packbits(row, rows);
                const std::size_t len = rows.size() - before;
                if (len >= MAX_PACKED_ROW) return std::unexpected(Error::encode("PSD row too long", base::ErrorKind::TooLarge));
                put16(counts, static_cast<std::uint32_t>(len));
            }
        }
        put16(out, 1);
        out.insert(out.end(), counts.begin(), counts.end());
        out.insert(out.end(), rows.begin(), rows.end());
    } else {
        const auto s = std::get<encode::U16>(image.samples);
        put16(out, 0);
        // Each sample takes exactly 2 bytes, so this one reservation covers everything the loop
        // appends.
        out.reserve(out.size() + written * w * h * 2);
        for (std::size_t c = 0; c < written; ++c) {
            for (std::size_t i = 0; i < w * h; ++i) put16(out, s[i * stride + c]);
        }
    }
    return out;
}

}  // namespace zorva::codecs::psd
