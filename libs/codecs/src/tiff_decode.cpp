/*
 * Decodes the first image of a TIFF, or reads just its header. Both paths take the tags from Ifd0
 * through open() and settle the colour type in colour_of(), so they refuse the same colour types;
 * only decode() opens libtiff. It checks sizes and memory before reading pixels, then turns the
 * bytes into samples, interleaves planes, and either expands the palette or drops spare channels
 * and inverts white-is-zero grey. convert::finish() receives the result with the ICC, XMP and
 * orientation data. Failures come back as Error values.
 */
#include <algorithm>
#include <limits>
#include <optional>

#include <tiffio.h>

#include "tiff_ifd.h"
#include "tiff_reader.h"
#include "tiff_samples.h"
#include "utf8_lossy.h"
#include "zorva/codecs/convert.h"
#include "zorva/codecs/tiff_codec.h"
#include "zorva/base/parallel.h"

namespace zorva::codecs::tiff_codec {

namespace {

using convert::SampleLayout;

// The range test comes before the narrowing cast: 4,294,967,297 would otherwise wrap to 1 and pass
// as a real orientation.
std::optional<base::Orientation> exif_orientation(std::uint64_t tag) {
    return tag <= 8 ? base::from_exif_value(static_cast<unsigned>(tag)) : std::nullopt;
}

constexpr std::uint64_t GIB4 = std::uint64_t{1} << 32;
constexpr std::uint64_t MIB128 = std::uint64_t{128} << 20;
constexpr std::uint64_t HEADER_MAX_PIXELS = std::uint64_t{1} << 30;
constexpr std::uint16_t JPEG_COMPRESSION = 7;

struct Limits {
    std::uint64_t result = GIB4;
    std::uint64_t intermediate = GIB4;
};

// Allows 32 bytes a pixel, at most 4 GiB, for the result, and at least 128 MiB for intermediate
// data however small the image. A limit of 1,000,000 pixels gives 32,000,000 bytes and 134,217,728
// bytes.
Limits decode_limits(std::uint64_t max_pixels) {
    std::uint64_t result = 0;
    // On overflow the builtin leaves a wrapped product, so it is replaced by the maximum, which
    // the next line cuts to 4 GiB.
    if (__builtin_mul_overflow(max_pixels, std::uint64_t{32}, &result)) result = std::numeric_limits<std::uint64_t>::max();
    result = std::min(result, GIB4);
    return Limits{result, std::max(result, MIB128)};
}

// The first IFD as read by our own code, and libtiff opened on the same bytes for the pixels.
struct Opened {
    Ifd0 ifd;
    // Empty when open() was called without pixels, as header() does; only decode() may use it.
    std::optional<Reader> reader;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::expected<Opened, Error> open(std::span<const std::uint8_t> bytes, const Limits& limits, bool pixels) {
    auto ifd = Ifd0::read(bytes, MAX_TAG_BYTES);
    if (!ifd) return std::unexpected(err(ifd.error()));
    Opened o{std::move(*ifd), std::nullopt};
    // Clamped, not cut to 32 bits, so a huge side stays huge for the size check instead of
    // wrapping to a small one. A missing tag becomes 0 and is refused below.
    o.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(o.ifd.uint(TIFFTAG_IMAGEWIDTH).value_or(0), UINT32_MAX));
    o.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(o.ifd.uint(TIFFTAG_IMAGELENGTH).value_or(0), UINT32_MAX));
    // A zero side is refused before libtiff, which has its own words for it.
    if (o.width == 0 || o.height == 0) return std::unexpected(err("zero dimension"));
    if (pixels) {
        auto reader = Reader::open(bytes, limits.intermediate);
        if (!reader) return std::unexpected(err(reader.error()));
        o.reader.emplace(std::move(*reader));
    }
    return o;
}

// The colour type as the file declares it, and how it is decoded.
struct Colour {
    SampleLayout layout = SampleLayout::Grey;
    // Samples that carry colour. Those beyond this count are extra, and decode() takes the first
    // of them as alpha. A palette image keeps 1 here, for its index, although its layout is Rgb.
    std::uint32_t colours = 1;
    std::uint32_t samples = 1;  // per pixel
    std::uint32_t bits = 8;
    SampleFormat format = SampleFormat::Unsigned;
    bool palette = false;
    bool white_is_zero = false;
    bool ycbcr = false;
};

std::expected<Colour, Error> colour_of(const Ifd0& ifd) {
    const auto spp = static_cast<std::uint16_t>(ifd.uint(TIFFTAG_SAMPLESPERPIXEL).value_or(1));
    const auto bps = static_cast<std::uint16_t>(ifd.uint(TIFFTAG_BITSPERSAMPLE).value_or(1));
    const auto fmt = ifd.uint(TIFFTAG_SAMPLEFORMAT).value_or(SAMPLEFORMAT_UINT);
    // A missing tag becomes 0xFFFF, which matches no case and so ends in multiband().
    const auto photometric = static_cast<std::uint16_t>(ifd.uint(TIFFTAG_PHOTOMETRIC).value_or(0xFFFF));

    Colour c;
    c.samples = spp;
    c.bits = bps;
    c.format = fmt == SAMPLEFORMAT_INT ? SampleFormat::Signed
               : fmt == SAMPLEFORMAT_IEEEFP ? SampleFormat::Float
                                            : SampleFormat::Unsigned;
    // The fallback when the sample count does not suit the declared photometric: three or more
    // samples are read as RGB, fewer as grey. Five samples marked as RGB keep samples at 5 and
    // colours at 3, so decode() uses the fourth as alpha and drops the fifth.
    const auto multiband = [&]() -> std::expected<Colour, Error> {
        if (spp == 0) return std::unexpected(Error::unsupported(Format::Tiff, "colour type"));
        c.layout = spp >= 3 ? SampleLayout::Rgb : SampleLayout::Grey;
        c.colours = spp >= 3 ? 3 : 1;
        return c;
    };
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            if (spp > 2) return multiband();
            c.white_is_zero = photometric == PHOTOMETRIC_MINISWHITE;
            return c;
        case PHOTOMETRIC_RGB:
            if (spp != 3 && spp != 4) return multiband();
            c.layout = SampleLayout::Rgb;
            c.colours = 3;
            return c;
        case PHOTOMETRIC_PALETTE:
            if (spp != 1) return multiband();
            c.layout = SampleLayout::Rgb;
            c.palette = true;
            return c;
        case PHOTOMETRIC_SEPARATED:
            if (spp != 4 && spp != 5) return multiband();
            c.layout = SampleLayout::Cmyk;
            c.colours = 4;
            return c;
        case PHOTOMETRIC_YCBCR:
            if (spp != 3) return multiband();
            // A missing compression tag compares unequal as well, so it is refused too. With JPEG,
            // the codec can hand over RGB, which is why the layout below is Rgb.
            if (ifd.uint(TIFFTAG_COMPRESSION) != JPEG_COMPRESSION) {
                return std::unexpected(Error::unsupported(Format::Tiff, "uncompressed YCbCr TIFF"));
            }
            c.layout = SampleLayout::Rgb;
            c.colours = 3;
            c.ycbcr = true;
            return c;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            return std::unexpected(Error::unsupported(Format::Tiff, "CIE L*a*b* TIFF"));
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV:
            return std::unexpected(err("unsupported photometric interpretation " + std::to_string(photometric)));
        default:
            return multiband();
    }
}

// A missing tag compares unequal, which means contiguous samples.
bool planar_of(const Ifd0& ifd) { return ifd.uint(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE; }

// Shared by decode() and header() so that both give the same answer. One sample per pixel passes,
// since a single plane needs no interleaving.
std::expected<void, Error> refuse_narrow_planar(const Colour& c, bool planar) {
    if (planar && c.samples > 1 && c.bits < 8) {
        return std::unexpected(Error::unsupported(Format::Tiff, "planar TIFF with samples narrower than a byte"));
    }
    return {};
}

// Colour map entries looked up by index; 16-bit RGB out.
std::expected<convert::Buf, Error> expand_palette(const convert::Buf& indices, const Ifd0& ifd, std::uint32_t bits,
                                                  std::size_t pixels) {
    const auto map = ifd.uints(TIFFTAG_COLORMAP);
    if (!map) return std::unexpected(err("palette image without ColorMap"));
    // The map has one entry for each possible index, and the index width is capped at 16 bits: 8
    // bits give n = 256, and the map must hold at least 768 values.
    const std::size_t k = bits >= 16 ? 16 : bits;
    const std::size_t n = std::size_t{1} << k;
    if (map->size() < 3 * n) return std::unexpected(err("short ColorMap"));
    if (std::holds_alternative<std::vector<float>>(indices)) return std::unexpected(err("float palette"));
    std::vector<std::uint16_t> out(pixels * 3);
    std::visit(
        [&](const auto& idx) {
            using T = typename std::decay_t<decltype(idx)>::value_type;
            // Float was refused above, but the visitor is still compiled for that type, so the
            // lookup is left out of it here.
            if constexpr (!std::is_same_v<T, float>) {
                // Each chunk covers pixels first to end and writes only its own three values per
                // pixel, so chunks can run in parallel without locks.
                base::par_chunks(out.size() / 3, 4096, [&](std::size_t first, std::size_t end) {
                    std::uint16_t* part = out.data() + 3 * first;
                    for (std::size_t j = 0; j < end - first; ++j) {
                        // An index past the map takes the last entry. The map holds all reds, then
                        // all greens, then all blues: with n = 256, index 5 reads entries 5, 261
                        // and 517.
                        const std::size_t i = std::min<std::size_t>(idx[first + j], n - 1);
                        part[3 * j] = static_cast<std::uint16_t>((*map)[i]);
                        part[3 * j + 1] = static_cast<std::uint16_t>((*map)[i + n]);
                        part[3 * j + 2] = static_cast<std::uint16_t>((*map)[i + 2 * n]);
                    }
                });
            }
        },
        indices);
    return convert::Buf(std::move(out));
}

// White-is-zero grey: the first sample of every pixel turned over.
void invert_grey(convert::Buf& buf, std::size_t stride) {
    std::visit(
        [&](auto& v) {
            using T = typename std::decay_t<decltype(v)>::value_type;
            // The stride is the number of channels per pixel in the buffer, so alpha in a grey and
            // alpha image is stepped over and stays as it was.
            for (std::size_t i = 0; i < v.size(); i += stride) {
                if constexpr (std::is_same_v<T, float>) {
                    v[i] = 1.0f - v[i];
                } else {
                    // Turned over against the type's maximum, not the file's bit depth: an 8-bit
                    // 30 becomes 225. The cast undoes the promotion to int.
                    v[i] = static_cast<T>(std::numeric_limits<T>::max() - v[i]);
                }
            }
        },
        buf);
}

}  // namespace

// For files that break the format or lack needed data. Features that are merely not handled mostly
// use Error::unsupported instead.
Error err(std::string text) { return Error::malformed(Format::Tiff, std::move(text)); }

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    auto opened = open(bytes, decode_limits(options.max_pixels), true);
    if (!opened) return std::unexpected(opened.error());
    Opened& o = *opened;
    // The pixel limit is applied before the size arithmetic and the reading of pixels below.
    if (auto s = convert::check_size(Format::Tiff, o.width, o.height, options); !s) return std::unexpected(s.error());

    const auto colour = colour_of(o.ifd);
    if (!colour) return std::unexpected(colour.error());
    const Colour& c = *colour;
    convert::SourceInfo info;
    info.icc = o.ifd.bytes_of(TIFFTAG_ICCPROFILE);
    if (const auto x = o.ifd.bytes_of(TIFFTAG_XMLPACKET)) {
        const std::string text = detail::packet_text(*x);
        info.xmp.emplace(text.begin(), text.end());
    }
    // A tag outside the eight counts as Normal; only a missing one leaves it to the EXIF block.
    if (const auto orientation = o.ifd.uint(TIFFTAG_ORIENTATION))
        info.orientation = exif_orientation(*orientation).value_or(base::Orientation::Normal);
    const bool planar = planar_of(o.ifd);
    const auto extra = o.ifd.uints(TIFFTAG_EXTRASAMPLES);

    if (auto r = refuse_narrow_planar(c, planar); !r) return std::unexpected(r.error());
    // The width of the whole type that holds one sample: 12 bits take 2 bytes, 1 bit takes a full
    // byte.
    const std::uint64_t sample_bytes = c.bits <= 8 ? 1 : c.bits <= 16 ? 2 : c.bits <= 32 ? 4 : 8;
    const std::uint64_t pixels = std::uint64_t{o.width} * o.height;
    std::uint64_t total = 0;
    // The product of two 32-bit sides fits in 64 bits; the further factor is checked. A 4000 by
    // 3000 image with three 16-bit samples needs 72,000,000 bytes. The 4 GiB cap also keeps the
    // doubling in the memory check below from overflowing.
    if (__builtin_mul_overflow(pixels, std::uint64_t{c.samples} * sample_bytes, &total) || total > GIB4) {
        return std::unexpected(Error::too_large(o.width, o.height));
    }
    const bool alpha = !c.palette && c.samples > c.colours;
    // The file's bytes, then the samples made from them (a palette's as 16-bit RGB).
    if (auto m = convert::check_memory(o.width, o.height, 2 * total + (c.palette ? pixels * 6 : 0), alpha); !m) {
        return std::unexpected(m.error());
    }
    // Only the first extra sample matters, as it is the one kept for alpha. Without the tag, alpha
    // counts as not premultiplied.
    const bool premultiplied = alpha && extra && !extra->empty() && extra->front() == EXTRASAMPLE_ASSOCALPHA;

    // Makes libtiff's JPEG codec convert YCbCr to RGB while decoding. It must be set before
    // read_image(), or the samples would not match the Rgb layout chosen in colour_of().
    if (c.ycbcr) TIFFSetField(o.reader->handle(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const RowLayout layout{o.width, o.height, c.samples, c.bits, planar};
    const Limits limits = decode_limits(options.max_pixels);
    auto raw_bytes = o.reader->read_image(layout, limits.result, limits.intermediate);
    if (!raw_bytes) return std::unexpected(raw_bytes.error());
    auto samples = to_samples(std::move(*raw_bytes), layout, c.format, c.palette);
    if (!samples) return std::unexpected(samples.error());
    // The later steps expect the samples of a pixel side by side, so separate planes are merged
    // first: RR GG BB becomes RGB RGB.
    if (planar && c.samples > 1) {
        std::visit([&](auto& v) { v = interleave(std::move(v), pixels, c.samples); }, *samples);
    }

    convert::Raw raw;
    raw.width = o.width;
    raw.height = o.height;
    raw.layout = c.layout;
    // The depth the file declares, capped to fit the field. For a palette it is the width of the
    // index, though the buffer holds 16-bit colours.
    raw.bit_depth = static_cast<std::uint8_t>(std::min<std::uint32_t>(c.bits, 255));
    if (c.palette) {
        auto rgb = expand_palette(*samples, o.ifd, c.bits, pixels);
        if (!rgb) return std::unexpected(rgb.error());
        raw.buf = std::move(*rgb);
    } else {
        // The colour samples and at most one alpha: RGB with five samples keeps 4.
        const std::size_t keep = c.colours + (alpha ? 1 : 0);
        if (keep != c.samples) {
            std::visit([&](auto& v) { v = select_channels(std::move(v), pixels, c.samples, keep); }, *samples);
        }
        // Runs after the channels are cut down, because the stride is the kept count, not the
        // file's.
        if (c.white_is_zero) invert_grey(*samples, keep);
        raw.buf = std::move(*samples);
        raw.alpha = alpha;
        raw.premultiplied = premultiplied;
    }
    return convert::finish(Format::Tiff, std::move(raw), std::move(info), o.width, o.height, options);
}

std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes) {
    // The default limits go unused here, since no reader is opened.
    auto opened = open(bytes, Limits{}, false);
    if (!opened) return std::unexpected(opened.error());
    const Opened& o = *opened;
    if (auto s = convert::check_size(Format::Tiff, o.width, o.height, HEADER_MAX_PIXELS); !s) {
        return std::unexpected(s.error());
    }
    const auto colour = colour_of(o.ifd);
    if (!colour) return std::unexpected(colour.error());
    if (auto r = refuse_narrow_planar(*colour, planar_of(o.ifd)); !r) return std::unexpected(r.error());
    // A missing compression tag passes; only a value outside the list is refused.
    if (const auto compression = o.ifd.uint(TIFFTAG_COMPRESSION)) {
        static constexpr std::uint64_t KNOWN[] = {1, 4, 5, 7, 8, 32773, 32946};
        if (std::find(std::begin(KNOWN), std::end(KNOWN), *compression) == std::end(KNOWN)) {
            return std::unexpected(Error::unsupported(Format::Tiff, "compression method"));
        }
    }
    auto offsets = o.ifd.uints(TIFFTAG_STRIPOFFSETS);
    auto counts = o.ifd.uints(TIFFTAG_STRIPBYTECOUNTS);
    // Strips and tiles are replaced as a pair, so the offsets of one are never matched with the
    // byte counts of the other.
    if (!offsets || !counts) {
        offsets = o.ifd.uints(TIFFTAG_TILEOFFSETS);
        counts = o.ifd.uints(TIFFTAG_TILEBYTECOUNTS);
    }
    if (!offsets || !counts) return std::unexpected(err("no image data"));
    const auto truncated = [] { return std::unexpected(err("truncated: image data past the end of the file")); };
    if (offsets->empty()) return truncated();
    for (std::size_t i = 0; i < std::min(offsets->size(), counts->size()); ++i) {
        // An entry with a zero count holds no data, so its offset is ignored. Only the start is
        // tested: in a 1,000-byte file offset 1,000 is refused, while 990 passes whatever its
        // count.
        if ((*counts)[i] != 0 && (*offsets)[i] >= bytes.size()) return truncated();
    }
    const auto orientation = o.ifd.uint(TIFFTAG_ORIENTATION);
    const auto upright = orientation ? exif_orientation(*orientation) : std::nullopt;
    // The sides are those stored in the file, not swapped for the orientation. A missing or
    // unusable tag gives Normal; unlike decode(), nothing is left open for an EXIF block.
    return ImageHeader{o.width, o.height, upright.value_or(base::Orientation::Normal), Format::Tiff};
}

}  // namespace zorva::codecs::tiff_codec
