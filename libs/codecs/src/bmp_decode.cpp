/*
 * Decodes BMP files into 8-bit grey, RGB or RGBA samples and passes them to convert::finish for
 * colour conversion. The header is parsed and checked first, then size, depth, compression and
 * memory, and only then are buffers allocated. Run-length data is first unpacked into one palette
 * index per pixel; other data is read straight from the file. A parallel pass then writes the rows
 * top first, through the palette, the fixed 24-bit order or the channel masks. The later steps
 * index the file without further checks, so they rely on the earlier ones.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <string>

#include "zorva/codecs/convert.h"
#include "zorva/codecs/other.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs::other {

namespace {

using Bytes = std::vector<std::uint8_t>;

// A ceiling that holds whatever limit the caller's options set.
constexpr std::uint64_t MAX_PIXELS_ANY = std::uint64_t{1} << 30;
constexpr std::uint64_t MAX_BYTES = std::uint64_t{1} << 32;
constexpr std::size_t FILE_HEADER = 14;

enum Compression : std::uint32_t { RGB = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3, ALPHABITFIELDS = 6 };

Error bad(std::string text) { return Error::malformed(Format::Bmp, std::move(text)); }

// Reads `n` bytes, least significant first. There is no bounds check here, so callers must have
// made sure that at + n lies within the span.
std::uint32_t le(std::span<const std::uint8_t> b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// A channel of a bit mask, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(std::uint32_t m = 0) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
    std::uint8_t operator()(std::uint32_t px) const noexcept {
        // An absent mask reads as 0; returning here also avoids dividing by a zero maximum below.
        if (bits == 0) return 0;
        const std::uint32_t v = (px & mask) >> shift;
        // Wide channels keep their top 8 bits, so a 10-bit value is shifted right by 2.
        if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
        const std::uint32_t max = (1u << bits) - 1;
        // Rounds to nearest over the full range: for 5 bits, 31 becomes 255 and 16 becomes (4080 +
        // 15) / 31 = 132. The min matters for a mask with gaps, where the shifted value can exceed
        // what its bit count suggests.
        return static_cast<std::uint8_t>((std::min(v, max) * 255 + max / 2) / max);
    }
};

// Offsets count from the start of the file. `height` is a magnitude, with the sign kept in
// `top_down`, and `colours_used` of 0 means the full 2^bpp palette.
struct Header {
    std::uint32_t header_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint16_t bpp = 0;
    std::uint32_t compression = RGB;
    std::uint32_t colours_used = 0;
    std::uint32_t data_at = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    std::size_t palette_at = 0;
};

std::expected<Header, Error> read_header(std::span<const std::uint8_t> b) {
    // 18 bytes cover the file header and the size field of the next one, which is all that is read
    // before the second length check.
    if (b.size() < FILE_HEADER + 4 || b[0] != 'B' || b[1] != 'M') return std::unexpected(bad("not a BMP file"));
    Header h;
    h.data_at = le(b, 10, 4);
    h.header_size = le(b, 14, 4);
    static constexpr std::uint32_t SIZES[] = {12, 16, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(SIZES), std::end(SIZES), h.header_size) == std::end(SIZES)) {
        return std::unexpected(bad("unsupported BMP header size " + std::to_string(h.header_size)));
    }
    // From here on, every field inside the declared header can be read without another length
    // check.
    if (b.size() < FILE_HEADER + h.header_size) return std::unexpected(bad("truncated header"));
    const std::size_t at = FILE_HEADER;
    // The 12-byte header has 16-bit unsigned dimensions, so its rows are always bottom-up, and it
    // has no compression field.
    if (h.header_size == 12) {
        h.width = le(b, at + 4, 2);
        h.height = le(b, at + 6, 2);
        h.bpp = static_cast<std::uint16_t>(le(b, at + 10, 2));
    } else {
        const auto w = static_cast<std::int32_t>(le(b, at + 4, 4));
        const auto hh = static_cast<std::int32_t>(le(b, at + 8, 4));
        if (w < 0) return std::unexpected(bad("negative width"));
        // The smallest 32-bit integer has no positive counterpart, so negating it below would
        // overflow.
        if (hh == std::numeric_limits<std::int32_t>::min()) return std::unexpected(bad("bad height"));
        h.width = static_cast<std::uint32_t>(w);
        h.top_down = hh < 0;
        h.height = static_cast<std::uint32_t>(hh < 0 ? -hh : hh);
        h.bpp = static_cast<std::uint16_t>(le(b, at + 14, 2));
        // Shorter headers end before these fields; the defaults then mean uncompressed data and a
        // full palette.
        if (h.header_size >= 20) h.compression = le(b, at + 16, 4);
        if (h.header_size >= 36) h.colours_used = le(b, at + 32, 4);
        // OS/2 2.x uses 3 and 4 for Huffman and 24-bit RLE.
        if (h.header_size == 64 && (h.compression == 3 || h.compression == 4)) {
            return std::unexpected(bad("OS/2 compression " + std::to_string(h.compression)));
        }
    }
    h.palette_at = FILE_HEADER + h.header_size;
    if (h.compression == BITFIELDS || h.compression == ALPHABITFIELDS) {
        const std::size_t n = h.compression == ALPHABITFIELDS ? 4 : 3;
        // Byte 54 of the file in both cases: directly after a 40-byte header, or inside a longer
        // one.
        std::size_t masks_at = at + 40;
        if (h.header_size == 40) {
            // The masks follow the header.
            if (b.size() < h.palette_at + 4 * n) return std::unexpected(bad("truncated header"));
            // The palette starts after the masks, so it moves by 12 or 16 bytes.
            h.palette_at += 4 * n;
        } else if (h.header_size < 52) {
            return std::unexpected(bad("bit fields without masks"));
        }
        // A 52-byte header has room for just three masks, so alpha stays 0 there even when the
        // compression value promises a fourth.
        const std::size_t have = h.header_size >= 56 || h.header_size == 40 ? n : 3;
        for (std::size_t i = 0; i < have; ++i) h.masks[i] = le(b, masks_at + 4 * i, 4);
        if (h.header_size >= 56 && h.compression == BITFIELDS) h.masks[3] = le(b, masks_at + 12, 4);
    } else if (h.bpp == 16) {
        // 16-bit pixels without masks hold five bits per channel, with the top bit ignored.
        h.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else {
        h.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    }
    return h;
}

// RLE8 or RLE4 runs into one palette index per pixel, bottom row first as stored.
Bytes unpack_rle(std::span<const std::uint8_t> d, const Header& h, Bytes indices) {
    // `indices` must arrive zero-filled with width * height entries. Pixels that the runs skip or
    // never reach keep index 0, and data that ends early is not an error.
    const bool four = h.compression == RLE4;
    std::size_t x = 0, y = 0, i = 0;
    const auto put = [&](std::uint8_t v) {
        // Pixels beyond the right edge are dropped but still advance x; a long run does not wrap
        // into the next row.
        if (x < h.width && y < h.height) indices[y * h.width + x] = v;
        ++x;
    };
    while (i + 1 < d.size() && y < h.height) {
        const std::uint8_t n = d[i], v = d[i + 1];
        i += 2;
        if (n > 0) {
            // In RLE4 the two nibbles alternate, high first: the bytes 05 12 give 1, 2, 1, 2, 1.
            for (std::size_t k = 0; k < n; ++k) put(four ? (k % 2 ? v & 0x0F : v >> 4) : v);
            continue;
        }
        if (v == 0) {
            x = 0, ++y;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (i + 1 >= d.size()) break;
            // A jump moves right and up by the next two bytes. It may leave the picture; put and
            // the loop condition then stop any write.
            x += d[i], y += d[i + 1];
            i += 2;
        } else {
            // A literal run of v pixels, padded to an even byte count: five RLE4 pixels take 3
            // bytes, and 4 are skipped.
            const std::size_t bytes = four ? (v + 1) / 2 : v;
            for (std::size_t k = 0; k < v && i + (four ? k / 2 : k) < d.size(); ++k) {
                const std::uint8_t b = d[i + (four ? k / 2 : k)];
                put(four ? (k % 2 ? b & 0x0F : b >> 4) : b);
            }
            i += bytes + (bytes & 1);
        }
    }
    return indices;
}

}  // namespace

std::expected<Decoded, Error> decode_bmp(std::span<const std::uint8_t> b, const DecodeOptions& options) {
    const auto header = read_header(b);
    if (!header) return std::unexpected(header.error());
    const Header& h = *header;
    // Also rejects a zero width or height, so h.height - 1 further down cannot wrap.
    if (auto s = convert::check_size(Format::Bmp, h.width, h.height, options); !s) return std::unexpected(s.error());
    if (auto s = convert::check_size(Format::Bmp, h.width, h.height, MAX_PIXELS_ANY); !s) return std::unexpected(s.error());
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    if (pixels * 4 > MAX_BYTES) return std::unexpected(Error::too_large(h.width, h.height));

    const bool indexed = h.bpp == 1 || h.bpp == 2 || h.bpp == 4 || h.bpp == 8;
    const bool rle = h.compression == RLE8 || h.compression == RLE4;
    if (!indexed && h.bpp != 16 && h.bpp != 24 && h.bpp != 32) {
        return std::unexpected(bad("unsupported bits per pixel " + std::to_string(h.bpp)));
    }
    if ((h.compression == RLE8 && h.bpp != 8) || (h.compression == RLE4 && h.bpp != 4) ||
        ((h.compression == BITFIELDS || h.compression == ALPHABITFIELDS) && h.bpp != 16 && h.bpp != 32) ||
        h.compression > ALPHABITFIELDS || h.compression == 4 || h.compression == 5) {
        return std::unexpected(bad("unsupported compression " + std::to_string(h.compression) + " for " +
                                   std::to_string(h.bpp) + " bits per pixel"));
    }
    if (h.data_at > b.size()) return std::unexpected(bad("pixel data past the end of the file"));
    const auto data = b.subspan(h.data_at);

    // The palette: as many entries as declared (or 2^bits), as far as they lie before the pixels.
    std::vector<std::array<std::uint8_t, 3>> palette;
    if (indexed) {
        const std::size_t entry = h.header_size == 12 ? 3 : 4;
        std::size_t count = h.colours_used ? h.colours_used : std::size_t{1} << h.bpp;
        // The declared count is an arbitrary 32-bit number, while an index has at most 8 bits.
        count = std::min<std::size_t>(count, 256);
        const std::size_t end = std::min<std::size_t>(h.data_at, b.size());
        for (std::size_t k = 0; k < count && h.palette_at + (k + 1) * entry <= end; ++k) {
            const std::size_t at = h.palette_at + k * entry;
            // Entries are stored blue, green, red.
            palette.push_back({b[at + 2], b[at + 1], b[at]});
        }
        if (palette.empty()) return std::unexpected(bad("missing palette"));
    }
    // One channel is enough when every entry is neutral. Indices past the palette decode to black,
    // which is neutral as well.
    const bool grey = indexed && std::all_of(palette.begin(), palette.end(), [](const auto& c) {
        return c[0] == c[1] && c[1] == c[2];
    });
    const bool alpha = !indexed && h.masks[3] != 0 && (h.compression == BITFIELDS || h.compression == ALPHABITFIELDS);
    const std::size_t channels = grey ? 1 : alpha ? 4 : 3;

    // Rows are padded to four bytes: 5 pixels at 24 bits need 15 bytes and take 16.
    const std::uint64_t stride = (std::uint64_t{h.width} * h.bpp + 31) / 32 * 4;
    // A few kilobytes of RLE runs can declare a picture of half a gigapixel.
    if (auto m = convert::check_memory(h.width, h.height, pixels * channels + (rle ? pixels : 0), alpha); !m) {
        return std::unexpected(m.error());
    }
    Bytes indices;
    if (rle) {
        auto z = convert::zeroed_bytes(Format::Bmp, pixels);
        if (!z) return std::unexpected(z.error());
        indices = unpack_rle(data, h, std::move(*z));
    } else if (stride * (h.height - 1) + (std::uint64_t{h.width} * h.bpp + 7) / 8 > data.size()) {
        return std::unexpected(bad("truncated pixel data"));
    }

    auto out = convert::zeroed_bytes(Format::Bmp, pixels * channels);
    if (!out) return std::unexpected(out.error());
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), opacity(h.masks[3]);
    raster::par_rows(*out, h.width * channels, [&](std::size_t y, std::span<std::uint8_t> row) {
        const std::size_t stored = h.top_down ? y : h.height - 1 - y;  // RLE rows count from the bottom too
        const std::uint8_t* src = rle ? indices.data() + stored * h.width : data.data() + stored * stride;
        for (std::size_t x = 0; x < h.width; ++x) {
            std::uint8_t* px = row.data() + x * channels;
            if (indexed) {
                std::size_t idx = 0;
                if (rle || h.bpp == 8) {
                    idx = src[x];
                } else {
                    const std::size_t bit = x * h.bpp;
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4
                    // and x = 1 by 0.
                    idx = (src[bit / 8] >> (8 - h.bpp - bit % 8)) & ((1u << h.bpp) - 1);
                }
                const auto c = idx < palette.size() ? palette[idx] : std::array<std::uint8_t, 3>{0, 0, 0};
                if (grey) {
                    px[0] = c[0];
                } else {
                    std::copy(c.begin(), c.end(), px);
                }
                continue;
            }
            if (h.bpp == 24) {
                px[0] = src[3 * x + 2], px[1] = src[3 * x + 1], px[2] = src[3 * x];
                continue;
            }
            const std::uint32_t v = h.bpp == 16 ? le({src, 2 * h.width}, 2 * x, 2) : le({src, 4 * h.width}, 4 * x, 4);
            px[0] = red(v), px[1] = green(v), px[2] = blue(v);
            if (alpha) px[3] = opacity(v);
        }
    });

    // Frees the index buffer before finish allocates its float images.
    indices = Bytes();

    convert::Raw raw;
    raw.buf = std::move(*out);
    raw.width = h.width;
    raw.height = h.height;
    raw.alpha = alpha;
    raw.layout = grey ? convert::SampleLayout::Grey : convert::SampleLayout::Rgb;
    return convert::finish(Format::Bmp, std::move(raw), {}, h.width, h.height, options);
}

}  // namespace zorva::codecs::other
