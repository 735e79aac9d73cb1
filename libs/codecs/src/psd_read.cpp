/*
 * Decodes the merged image of a PSD, or just its header, and ignores the individual layers. Both
 * entry points run read_layout, which walks the sections in file order and leaves the cursor at
 * the image data; they then validate depth and colour mode. decode goes on to obtain the planes,
 * raw or unpacked from RLE, interleaves them into pixels and hands them to convert::finish with
 * the embedded metadata. Sizes are checked against the input and the memory limits before the
 * large buffers are allocated, so that order has to be kept.
 */
#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>

#include "zorva/codecs/convert.h"
#include "zorva/codecs/exif.h"
#include "zorva/codecs/psd.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs::psd {

namespace {

using convert::SampleLayout;

// Caps the planes decode reads at 4 GiB, tested before they are taken or unpacked.
constexpr std::uint64_t MAX_DECODED_BYTES = std::uint64_t{1} << 32;
// header has no options to take a pixel limit from, so it uses this one; its overflow reasoning
// rests on this value and on MAX_CHANNELS.
constexpr std::uint64_t HEADER_MAX_PIXELS = std::uint64_t{1} << 30;
constexpr std::uint16_t MAX_CHANNELS = 56;
constexpr std::size_t PALETTE_BYTES = 768;

// Rewraps an error so it can leave a function with a different value type. Call it only on a
// result that holds an error.
template <class T>
std::unexpected<Error> fail(const std::expected<T, Error>& e) {
    return std::unexpected(e.error());
}

struct Head {
    std::uint16_t version = 1;
    std::uint16_t channels = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint16_t depth = 0;
    std::uint16_t mode = 0;
};

// Reads the 26 header bytes in file order: signature 4, version 2, reserved 6, channels 2, height
// 4, width 4, depth 2, mode 2. Height precedes width. Size, channel count, depth and mode are
// judged later by the callers.
std::expected<Head, Error> read_head(Rd& rd) {
    const auto sig = rd.take(4);
    if (!sig) return fail(sig);
    if (!std::equal(sig->begin(), sig->end(), "8BPS")) return std::unexpected(err("bad signature"));
    Head h;
    const auto version = rd.u16();
    if (!version) return fail(version);
    if (*version != 1 && *version != 2) return std::unexpected(err("bad version"));
    h.version = *version;
    // The reserved bytes are skipped without requiring them to be zero.
    if (auto r = rd.take(6); !r) return fail(r);
    const auto channels = rd.u16();
    if (!channels) return fail(channels);
    const auto height = rd.u32();
    if (!height) return fail(height);
    const auto width = rd.u32();
    if (!width) return fail(width);
    const auto depth = rd.u16();
    if (!depth) return fail(depth);
    const auto mode = rd.u16();
    if (!mode) return fail(mode);
    h.channels = *channels;
    h.height = *height;
    h.width = *width;
    h.depth = *depth;
    h.mode = *mode;
    return h;
}

// Bytes per sample of a depth.
std::expected<std::size_t, Error> sample_bytes(std::uint16_t depth) {
    // A depth of 1 is valid PSD that this decoder does not handle, hence unsupported rather than
    // malformed. Both callers run this before mode_of, so a 1-bit file gets this message and not
    // the one about an unknown colour mode.
    if (depth == 1) return std::unexpected(Error::unsupported(Format::Psd, "1-bit bitmap PSD"));
    if (depth != 8 && depth != 16 && depth != 32) return std::unexpected(err("bad depth"));
    return depth / 8;
}

struct Mode {
    SampleLayout layout = SampleLayout::Grey;
    // Number of colour planes stored in the file, not per output pixel: an indexed image has 1
    // here though its layout is Rgb.
    std::uint16_t colours = 1;
    bool indexed = false;
};

std::expected<Mode, Error> mode_of(const Head& h) {
    Mode m;
    switch (h.mode) {
        case 1:
        case 7:
        case 8:
            // These modes keep the defaults, so they are read as a single grey plane even if the
            // file has more channels.
            break;
        case 2:
            m = Mode{SampleLayout::Rgb, 1, true};
            break;
        case 3:
            m = Mode{SampleLayout::Rgb, 3, false};
            break;
        case 4:
            m = Mode{SampleLayout::Cmyk, 4, false};
            break;
        case 9:
            return std::unexpected(Error::unsupported(Format::Psd, "Lab PSD"));
        default:
            return std::unexpected(err("unknown colour mode"));
    }
    // The planes are addressed by this count later, so a file with fewer channels must stop here;
    // an RGB image with 2 channels fails.
    if (m.colours > h.channels) return std::unexpected(err("too few channels"));
    return m;
}

// expand_palette looks up offsets as high as 512 + 255 = 767 with one-byte indices, which is why
// 8-bit depth and 768 bytes are both required. Images that are not indexed pass whatever their
// colour data.
std::expected<void, Error> check_palette(const Head& h, const Mode& m, std::size_t colour_data) {
    if (m.indexed && (h.depth != 8 || colour_data < PALETTE_BYTES)) return std::unexpected(err("bad indexed palette"));
    return {};
}

constexpr const char* ZIP = "ZIP-compressed merged image data";

// Everything before the image data.
struct Layout {
    Head head;
    // Views the caller's input bytes without owning them, so a Layout must not outlive that input.
    std::span<const std::uint8_t> colour_data;
    Resources res;
    bool merged_alpha = false;
    std::uint16_t compression = 0;
};

// Each section's length field is read and then the section is taken whole, so a length running
// past the end fails as truncated. On success the cursor stands just after the compression field,
// where the RLE table or the raw samples begin.
std::expected<Layout, Error> read_layout(Rd& rd, std::uint64_t max_pixels) {
    Layout l;
    auto head = read_head(rd);
    if (!head) return fail(head);
    l.head = *head;
    if (auto s = convert::check_size(Format::Psd, head->width, head->height, max_pixels); !s) {
        return std::unexpected(s.error());
    }
    // Bounding the channels keeps the later products of channels, height and entry size small
    // enough for 64 bits.
    if (head->channels < 1 || head->channels > MAX_CHANNELS) return std::unexpected(err("bad channel count"));
    const auto cm_len = rd.u32();
    if (!cm_len) return fail(cm_len);
    const auto cm = rd.take(*cm_len);
    if (!cm) return fail(cm);
    l.colour_data = *cm;
    const auto res_len = rd.u32();
    if (!res_len) return fail(res_len);
    const auto res = rd.take(*res_len);
    if (!res) return fail(res);
    l.res = resources(*res);
    const bool v2 = head->version == 2;
    // The layer section's length is 8 bytes in version 2 and 4 in version 1. The conditional
    // evaluates u64 for version 2 alone, so exactly one of the two fields is consumed.
    std::expected<std::uint64_t, Error> lm_len = v2 ? rd.u64() : std::expected<std::uint64_t, Error>(0);
    if (!v2) {
        const auto short_len = rd.u32();
        if (!short_len) return fail(short_len);
        lm_len = *short_len;
    }
    if (!lm_len) return fail(lm_len);
    const auto lm = rd.take(*lm_len);
    if (!lm) return fail(lm);
    // The layer count is negative when the first alpha channel holds the merged transparency.
    const std::size_t count_at = v2 ? 8 : 4;
    // The count is a big-endian signed 16-bit number after the layer info's own length field, so
    // its first byte carries the sign: -1 is stored as FF FF, and FF read as int8 is negative. An
    // empty or very short section means no merged alpha.
    l.merged_alpha = lm->size() >= count_at + 2 && static_cast<std::int8_t>((*lm)[count_at]) < 0;
    const auto compression = rd.u16();
    if (!compression) return fail(compression);
    l.compression = *compression;
    return l;
}

// Row r's byte count in an RLE table of 2-byte (version 1) or 4-byte (version 2) entries.
std::uint64_t row_count(std::span<const std::uint8_t> table, std::size_t r, std::size_t entry) {
    // Does no bounds check; callers pass a table of rows x entry bytes and an r below rows.
    const auto* e = table.data() + r * entry;
    return entry == 2 ? std::uint64_t(e[0] << 8 | e[1])
                      : std::uint64_t{e[0]} << 24 | std::uint64_t{e[1]} << 16 | std::uint64_t{e[2]} << 8 | e[3];
}

// The packed rows of the planes to read and where each starts, checked against the RLE
// table before anything is allocated for them.
struct PackedRows {
    // Holds one more entry than there are rows: row r occupies starts[r] up to starts[r + 1], and
    // the last entry is the end of the data.
    std::vector<std::uint64_t> starts;
    std::span<const std::uint8_t> packed;
    std::uint64_t row_bytes = 0;
};

// Reads the rows of the first `planes` channels; rows of further channels are neither measured nor
// taken.
std::expected<PackedRows, Error> packed_rows(Rd& rd, const Head& h, std::size_t bytes, std::size_t planes) {
    const std::size_t entry = h.version == 2 ? 4 : 2;
    const std::uint64_t rows = std::uint64_t{h.channels} * h.height;
    // The table lists the rows of all channels, so the whole of it must be consumed to reach the
    // packed data, even when fewer planes are wanted.
    const auto table = rd.take(rows * entry);
    if (!table) return fail(table);
    const std::uint64_t row_bytes = std::uint64_t{h.width} * bytes;
    // A PackBits packet is at least 2 bytes and yields at most 128, so a 300-byte row needs 3
    // packets, or 6 bytes. Requiring this ties the size of the output to the size of the input: a
    // tiny file cannot claim a huge image.
    const std::uint64_t min_count = 2 * ((row_bytes + 127) / 128);
    const std::size_t wanted = planes * h.height;
    // Each row's start in the packed data, checked before anything is allocated.
    std::vector<std::uint64_t> starts;
    starts.reserve(wanted + 1);
    std::uint64_t sum = 0;
    for (std::size_t r = 0; r < wanted; ++r) {
        const std::uint64_t count = row_count(*table, r, entry);
        if (count < min_count) return std::unexpected(err("RLE row too short for its width"));
        starts.push_back(sum);
        // The sum saturates at half the 64-bit range, and one count adds less than 2^32, so the
        // addition cannot wrap and slip under the comparison with rd.left().
        sum = std::min(sum + count, std::numeric_limits<std::uint64_t>::max() / 2);
    }
    starts.push_back(sum);
    if (sum > rd.left()) return std::unexpected(err("truncated"));
    const auto packed = rd.take(sum);
    if (!packed) return fail(packed);
    return PackedRows{std::move(starts), *packed, row_bytes};
}

// The planes to read, one after another, each width x height x bytes samples.
std::expected<std::vector<std::uint8_t>, Error> unpack_planes(const PackedRows& rows, const Head& h) {
    const std::size_t wanted = rows.starts.size() - 1;
    auto out = zeroed<std::uint8_t>(static_cast<std::size_t>(rows.row_bytes * wanted), h.width, h.height);
    if (!out) return out;
    // The row callback has no way to return an error, so workers raise this flag. Relaxed order is
    // enough because it goes only from false to true and is read after par_rows returns.
    std::atomic<bool> overrun{false};
    raster::par_rows(*out, static_cast<std::size_t>(rows.row_bytes), [&](std::size_t r, std::span<std::uint8_t> row) {
        const auto src = rows.packed.subspan(rows.starts[r], rows.starts[r + 1] - rows.starts[r]);
        if (!unpackbits(src, row)) overrun.store(true, std::memory_order_relaxed);
    });
    if (overrun.load()) return std::unexpected(err("RLE row overruns its width"));
    return out;
}

// Assembles a big-endian sample byte by byte, so p needs no alignment and the host's byte order
// does not matter.
template <class T>
T sample_at(const std::uint8_t* p) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        return *p;
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    } else {
        return std::bit_cast<float>(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]);
    }
}

// Integers are mirrored in their full range, so an 8-bit 10 becomes 245; floats are mirrored
// around the range 0 to 1 and are not clamped.
template <class T>
T inverted(T v) {
    if constexpr (std::is_same_v<T, float>) {
        return 1.0f - v;
    } else {
        return static_cast<T>(std::numeric_limits<T>::max() - v);
    }
}

// Plane p becomes sample p of every pixel; the first `invert` planes are inverted.
template <class T>
std::expected<convert::Buf, Error> interleave(std::span<const std::uint8_t> planes, const Head& h, std::size_t count,
                                              std::size_t invert) {
    const std::size_t pixels = std::size_t{h.width} * h.height;
    auto out = zeroed<T>(pixels * count, h.width, h.height);
    if (!out) return fail(out);
    const std::size_t plane_bytes = pixels * sizeof(T);
    raster::par_rows(*out, std::size_t{h.width} * count, [&](std::size_t y, std::span<T> row) {
        for (std::size_t p = 0; p < count; ++p) {
            // Plane offset plus row offset. For 16-bit samples, width 10 and height 4, a plane is
            // 80 bytes, so plane 2, row 1 starts at 160 + 20 = 180. The caller provides count
            // whole planes.
            const std::uint8_t* src = planes.data() + p * plane_bytes + y * h.width * sizeof(T);
            for (std::size_t x = 0; x < h.width; ++x) {
                const T v = sample_at<T>(src + x * sizeof(T));
                // With 3 samples a pixel, plane 2 lands at indices 2, 5, 8 and so on. Testing p
                // against invert leaves an alpha plane behind the colours as it is.
                row[x * count + p] = p < invert ? inverted(v) : v;
            }
        }
    });
    return convert::Buf(std::move(*out));
}

std::expected<convert::Buf, Error> expand_palette(std::span<const std::uint8_t> plane, const Head& h,
                                                  std::span<const std::uint8_t> palette) {
    auto out = zeroed<std::uint8_t>(std::size_t{h.width} * h.height * 3, h.width, h.height);
    if (!out) return fail(out);
    raster::par_rows(*out, std::size_t{h.width} * 3, [&](std::size_t y, std::span<std::uint8_t> row) {
        const std::uint8_t* src = plane.data() + y * h.width;
        for (std::size_t x = 0; x < h.width; ++x) {
            const std::uint8_t i = src[x];
            // The palette is planar: 256 reds, then 256 greens, then 256 blues. Index 5 takes
            // bytes 5, 261 and 517.
            row[3 * x] = palette[i];
            row[3 * x + 1] = palette[256 + i];
            row[3 * x + 2] = palette[512 + i];
        }
    });
    return convert::Buf(std::move(*out));
}

}  // namespace

// Header, depth and mode are settled first, since they decide how many planes to read. The size
// checks follow, then the unpacking and interleaving.
std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    Rd rd(bytes);
    auto layout = read_layout(rd, options.max_pixels);
    if (!layout) return fail(layout);
    const Head& h = layout->head;
    const auto bytes_per = sample_bytes(h.depth);
    if (!bytes_per) return fail(bytes_per);
    const auto mode = mode_of(h);
    if (!mode) return fail(mode);
    // Alpha needs both the negative layer count and a channel beyond the colours; it is the plane
    // directly after them. An RGB file with 5 channels and merged alpha thus reads 4 planes and
    // leaves the fifth.
    const bool alpha = layout->merged_alpha && h.channels > mode->colours && !mode->indexed;
    const std::size_t planes = mode->colours + (alpha ? 1 : 0);

    std::uint64_t total = 0;
    // The product is tested for overflow before the cap, since a wrapped total could pass the
    // comparison.
    if (__builtin_mul_overflow(std::uint64_t{h.width} * h.height, std::uint64_t{*bytes_per} * planes, &total) ||
        total > MAX_DECODED_BYTES) {
        return std::unexpected(Error::too_large(h.width, h.height));
    }
    std::vector<std::uint8_t> unpacked;
    std::span<const std::uint8_t> data;
    std::optional<PackedRows> rows;
    if (layout->compression == 0) {
        // Raw planes are used in place as a view of the input, so this path needs no second
        // buffer.
        const auto raw = rd.take(total);
        if (!raw) return fail(raw);
        data = *raw;
    } else if (layout->compression == 1) {
        auto r = packed_rows(rd, h, *bytes_per, planes);
        if (!r) return fail(r);
        rows = std::move(*r);
    } else {
        return std::unexpected(Error::unsupported(Format::Psd, ZIP));
    }
    // The unpacked planes, then the interleaved samples (an indexed image's as RGB).
    const std::uint64_t samples = mode->indexed ? std::uint64_t{h.width} * h.height * 3 : total;
    // RLE holds two buffers at once, raw data one. A 1000 x 500 RGB image at 8 bits has 1,500,000
    // bytes of samples and so is checked for 3,000,000 when packed. Doing this ahead of
    // unpack_planes keeps an oversized request from being started.
    if (auto m = convert::check_memory(h.width, h.height, (rows ? total : 0) + samples, alpha); !m) {
        return std::unexpected(m.error());
    }
    if (rows) {
        auto u = unpack_planes(*rows, h);
        if (!u) return fail(u);
        unpacked = std::move(*u);
        // data now views unpacked, which must stay untouched until the samples have been
        // interleaved or expanded.
        data = unpacked;
    }

    convert::Raw raw;
    raw.width = h.width;
    raw.height = h.height;
    raw.bit_depth = static_cast<std::uint8_t>(h.depth);
    raw.layout = mode->layout;
    raw.alpha = alpha;
    if (mode->indexed) {
        // Has to precede expand_palette, which indexes the palette without checking.
        if (auto p = check_palette(h, *mode, layout->colour_data.size()); !p) return std::unexpected(p.error());
        if (data.size() < std::size_t{h.width} * h.height) return std::unexpected(err("missing plane"));
        auto buf = expand_palette(data, h, layout->colour_data);
        if (!buf) return fail(buf);
        raw.buf = std::move(*buf);
    } else {
        // PSD stores CMYK with 0 as full ink, so the four colour planes are flipped; a fifth
        // plane, alpha, is not.
        const std::size_t invert = mode->layout == SampleLayout::Cmyk ? 4 : 0;
        auto buf = h.depth == 8    ? interleave<std::uint8_t>(data, h, planes, invert)
                   : h.depth == 16 ? interleave<std::uint16_t>(data, h, planes, invert)
                                   : interleave<float>(data, h, planes, invert);
        if (!buf) return fail(buf);
        raw.buf = std::move(*buf);
    }
    unpacked = {};

    convert::SourceInfo info;
    info.icc = std::move(layout->res.icc);
    info.exif = std::move(layout->res.exif);
    info.xmp = std::move(layout->res.xmp);
    return convert::finish(Format::Psd, std::move(raw), std::move(info), h.width, h.height, options);
}

// Unpacks nothing: it checks that the sections and the image data are present in full, while an
// RLE row that overruns its width is found by decode alone. The data of all channels must be
// there, whereas decode asks just for the planes it reads.
std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes) {
    Rd rd(bytes);
    auto layout = read_layout(rd, HEADER_MAX_PIXELS);
    if (!layout) return fail(layout);
    const Head& h = layout->head;
    const auto bytes_per = sample_bytes(h.depth);
    if (!bytes_per) return fail(bytes_per);
    const auto mode = mode_of(h);
    if (!mode) return fail(mode);
    if (auto p = check_palette(h, *mode, layout->colour_data.size()); !p) return std::unexpected(p.error());

    const std::uint64_t rows = std::uint64_t{h.channels} * h.height;
    if (layout->compression == 0) {
        // At most 2^30 pixels x 4 bytes x 56 channels: no overflow.
        if (std::uint64_t{h.width} * h.height * *bytes_per * h.channels > rd.left()) {
            return std::unexpected(err("truncated"));
        }
    } else if (layout->compression == 1) {
        const std::size_t entry = h.version == 2 ? 4 : 2;
        const auto table = rd.take(rows * entry);
        if (!table) return fail(table);
        std::uint64_t sum = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            // Clamping to 2^62 before adding keeps the sum from wrapping, however many rows there
            // are.
            sum = std::min<std::uint64_t>(sum, std::uint64_t{1} << 62) + row_count(*table, r, entry);
        }
        if (sum > rd.left()) return std::unexpected(err("truncated"));
    } else {
        return std::unexpected(Error::unsupported(Format::Psd, ZIP));
    }
    // Without Exif, or without an orientation in it, the result is Normal. Width and height are
    // reported as stored, not turned to match.
    const auto o = layout->res.exif ? exif::summarize(*layout->res.exif).orientation : std::nullopt;
    return ImageHeader{h.width, h.height, o.value_or(base::Orientation::Normal), Format::Psd};
}

}  // namespace zorva::codecs::psd
