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

// The pixels the header in `head` declares, when it is there.
std::optional<std::uint64_t> declared_pixels(std::span<const std::uint8_t> head, Format format) {
    switch (format) {
        case Format::Jpeg: {
            const auto m = jpeg::parse_markers(head);
            if (m && m->components != 0) return std::uint64_t{m->width} * m->height;
            return std::nullopt;
        }
        case Format::Png:
            // IHDR comes first: width and height at 16 and 20.
            if (head.size() >= 24 && std::memcmp(head.data() + 12, "IHDR", 4) == 0) {
                return std::uint64_t{be32(head, 16)} * be32(head, 20);
            }
            return std::nullopt;
        case Format::Gif:
            // The logical screen: 16-bit width and height at 6 and 8.
            if (head.size() >= 10) return (head[6] | std::uint64_t{head[7]} << 8) * (head[8] | std::uint64_t{head[9]} << 8);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::expected<std::uint64_t, Error> largest_file(std::span<const std::uint8_t> head, std::optional<Format> format,
                                                 std::uint64_t max_pixels) {
    if (format == Format::Jpeg && !jpeg::parse_markers(head)) return std::unexpected(Error::malformed(Format::Jpeg, "missing SOI"));
    std::uint64_t pixels = std::min(max_pixels, base::decode_allowance() / DECODED_PIXEL_BYTES);
    if (format) {
        if (const auto declared = declared_pixels(head, *format)) pixels = std::min(pixels, *declared);
    }
    return sat_add(sat_mul(pixels, STORED_PIXEL_BYTES), FILE_EXTRAS_BYTES);
}

}  // namespace zorva::codecs
