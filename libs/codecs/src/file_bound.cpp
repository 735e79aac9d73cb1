#include "zorva/codecs/file_bound.h"

#include <algorithm>
#include <cstring>

#include "zorva/base/memory_allowance.h"
#include "zorva/codecs/jpeg.h"

namespace zorva::codecs {

namespace {

// What building a decoded image takes a pixel at the least (its float RGB and the colour
// engine's samples, one byte of the decoder's own): the allowance holds no more pixels.
constexpr std::uint64_t DECODED_PIXEL_BYTES = 29;

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t le24(std::span<const std::uint8_t> b, std::size_t at) { return le16(b, at) | std::uint32_t{b[at + 2]} << 16; }
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) { return le24(b, at) | std::uint32_t{b[at + 3]} << 24; }

// An animation may hold any number of frames: only a still picture's header bounds its file.

// IHDR comes first (width and height at 16 and 20); an acTL chunk before the image data
// makes the file an animation.
std::optional<std::uint64_t> png_pixels(std::span<const std::uint8_t> head) {
    if (head.size() < 24 || std::memcmp(head.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    for (std::size_t at = 8; at + 8 <= head.size();) {
        const std::uint64_t length = be32(head, at);
        if (std::memcmp(head.data() + at + 4, "acTL", 4) == 0) return std::nullopt;
        if (std::memcmp(head.data() + at + 4, "IDAT", 4) == 0) break;
        at += static_cast<std::size_t>(std::min<std::uint64_t>(length + 12, head.size()));
    }
    return std::uint64_t{be32(head, 16)} * be32(head, 20);
}

// The logical screen (16-bit width and height at 6 and 8), unless a looping extension comes
// before the first image.
std::optional<std::uint64_t> gif_pixels(std::span<const std::uint8_t> head) {
    if (head.size() < 13) return std::nullopt;
    std::size_t at = 13;
    if (head[10] & 0x80) at += std::size_t{3} << ((head[10] & 7) + 1);
    while (at + 2 <= head.size() && head[at] == 0x21) {
        const std::uint8_t label = head[at + 1];
        at += 2;
        if (label == 0xFF && at + 12 <= head.size() && head[at] == 11 &&
            (std::memcmp(head.data() + at + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(head.data() + at + 1, "ANIMEXTS1.0", 11) == 0))
            return std::nullopt;
        while (at < head.size() && head[at] != 0) at += std::size_t{head[at]} + 1;
        ++at;
    }
    return std::uint64_t{le16(head, 6)} * le16(head, 8);
}

// The info header after the 14-byte file header: 16-bit sides in the old 12-byte one, else
// 32-bit ones (a negative height: rows stored top down).
std::optional<std::uint64_t> bmp_pixels(std::span<const std::uint8_t> head) {
    if (head.size() < 26) return std::nullopt;
    if (le32(head, 14) == 12) return std::uint64_t{le16(head, 18)} * le16(head, 20);
    const std::int64_t height = static_cast<std::int32_t>(le32(head, 22));
    return std::uint64_t{le32(head, 18)} * static_cast<std::uint64_t>(height < 0 ? -height : height);
}

// The first chunk after "RIFF" size "WEBP": a lossy frame (14-bit sides at 26 and 28), a
// lossless one (14-bit sides less one after its signature byte) or the extended header (24-bit
// canvas sides less one at 24 and 27, none for an animation).
std::optional<std::uint64_t> webp_pixels(std::span<const std::uint8_t> head) {
    if (head.size() < 30) return std::nullopt;
    const auto chunk = [&](const char* fourcc) { return std::memcmp(head.data() + 12, fourcc, 4) == 0; };
    if (chunk("VP8 ")) return std::uint64_t{le16(head, 26) & 0x3FFF} * (le16(head, 28) & 0x3FFF);
    if (chunk("VP8L") && head[20] == 0x2F) {
        const std::uint32_t bits = le32(head, 21);
        return std::uint64_t{(bits & 0x3FFF) + 1} * (((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk("VP8X") && !(head[20] & 0x02)) return (std::uint64_t{le24(head, 24)} + 1) * (std::uint64_t{le24(head, 27)} + 1);
    return std::nullopt;
}

// The pixels the header in `head` declares, when it is there. TIFF and PSD files may hold
// pages and layers besides the picture decoded: their headers bound nothing.
std::optional<std::uint64_t> declared_pixels(std::span<const std::uint8_t> head, Format format) {
    switch (format) {
        case Format::Jpeg: {
            const auto m = jpeg::frame_of(head);
            if (m && m->components != 0) return std::uint64_t{m->width} * m->height;
            return std::nullopt;
        }
        case Format::Png: return png_pixels(head);
        case Format::Gif: return gif_pixels(head);
        case Format::Bmp: return bmp_pixels(head);
        case Format::WebP: return webp_pixels(head);
        default: return std::nullopt;
    }
}

}  // namespace

std::uint64_t largest_file(std::span<const std::uint8_t> head, std::optional<Format> format, std::uint64_t max_pixels) {
    std::uint64_t pixels = std::min(max_pixels, base::decode_allowance() / DECODED_PIXEL_BYTES);
    if (format) {
        if (const auto declared = declared_pixels(head, *format)) pixels = std::min(pixels, *declared);
    }
    return sat_add(sat_mul(pixels, STORED_PIXEL_BYTES), FILE_EXTRAS_BYTES);
}

std::optional<Error> head_fault(std::span<const std::uint8_t> head, std::optional<Format> format) {
    if (format == Format::Jpeg && !jpeg::frame_of(head)) return Error::malformed(Format::Jpeg, jpeg::markers_fault(head));
    return std::nullopt;
}

}  // namespace zorva::codecs
