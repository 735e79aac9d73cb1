/*
 * Reads WebP through libwebp in two ways: header() gives size and orientation without decoding
 * pixels, and decode() produces pixels plus metadata. Both take the canvas size from
 * WebPGetFeatures and the ICC, EXIF and XMP chunks from metadata(). In decode() the size and
 * memory checks come before the allocation; then either the still decoder or first_frame() fills
 * the same buffer, which convert::finish turns into the result. Library failures pass through
 * err(), other failures found here mostly through malformed().
 */
#include "zorva/codecs/webp.h"

#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "utf8_lossy.h"
#include "zorva/codecs/convert.h"
#include "zorva/codecs/exif.h"

namespace zorva::codecs::webp {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Largest decoded buffer, 4 GiB. RGBA at 32768 by 32768 is exactly this many bytes and still
// passes, as the test is for greater than.
constexpr std::uint64_t BYTE_LIMIT = std::uint64_t{1} << 32;

std::unexpected<Error> malformed(std::string detail) { return std::unexpected(Error::malformed(Format::WebP, std::move(detail))); }

// Reads a little-endian chunk size byte by byte, independent of alignment and host byte order. The
// caller must ensure that four bytes exist from at.
std::uint32_t le32(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

struct DemuxFree {
    void operator()(WebPDemuxer* d) const noexcept { WebPDemuxDelete(d); }
};
struct AnimFree {
    void operator()(WebPAnimDecoder* d) const noexcept { WebPAnimDecoderDelete(d); }
};

struct Chunks {
    std::optional<std::vector<std::uint8_t>> icc;
    std::optional<std::vector<std::uint8_t>> exif;
    std::optional<std::vector<std::uint8_t>> xmp;
};

// The metadata chunks by kind; a chunk that cannot be read is absent.
Chunks metadata(Bytes bytes) {
    // A failed demux gives empty metadata rather than an error, so an image with damaged extras
    // can still be decoded.
    Chunks c;
    const WebPData data{bytes.data(), bytes.size()};
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&data));
    if (!demux) return c;
    // Takes the first chunk of a kind (the 1 is a one-based index). The result is a view, not a
    // copy, so the code below copies what it keeps while the demuxer is still alive.
    const auto get = [&](const char* fourcc) -> std::optional<Bytes> {
        WebPChunkIterator it;
        if (!WebPDemuxGetChunk(demux.get(), fourcc, 1, &it)) return std::nullopt;
        const Bytes b(it.chunk.bytes, it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
        return b;
    };
    if (const auto b = get("ICCP")) c.icc = std::vector<std::uint8_t>(b->begin(), b->end());
    if (auto b = get("EXIF")) {
        // Some writers put the JPEG-style "Exif" marker and two zero bytes before the TIFF data.
        // Dropping it makes the payload start at the TIFF header: 100 bytes with the marker become
        // 94.
        if (b->size() >= 6 && std::memcmp(b->data(), "Exif\0\0", 6) == 0) b = b->subspan(6);
        c.exif = std::vector<std::uint8_t>(b->begin(), b->end());
    }
    // Chunk names have four characters, so the trailing space belongs to the name.
    if (const auto b = get("XMP ")) {
        const std::string text = detail::packet_text(*b);
        c.xmp = std::vector<std::uint8_t>(text.begin(), text.end());
    }
    return c;
}

// The first frame of an animation, composed on its canvas (RGBA).
std::expected<void, Error> first_frame(Bytes bytes, std::uint8_t* out, std::size_t pixels, bool alpha) {
    WebPAnimDecoderOptions opts;
    if (!WebPAnimDecoderOptionsInit(&opts)) return malformed("animation decoder version mismatch");
    // The animation decoder composes in four channels, so RGBA is requested even when the caller
    // wants RGB. The out buffer must hold pixels * 4 bytes with alpha and pixels * 3 without.
    opts.color_mode = MODE_RGBA;
    opts.use_threads = 0;
    const WebPData data{bytes.data(), bytes.size()};
    std::unique_ptr<WebPAnimDecoder, AnimFree> dec(WebPAnimDecoderNew(&data, &opts));
    if (!dec) return malformed("cannot open the animation");
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame) return malformed("cannot decode the first frame");
    if (alpha) {
        // The frame belongs to the decoder and goes away with it, hence the copy before returning.
        std::memcpy(out, frame, pixels * 4);
    } else {
        // Drops the fourth byte of each pixel: pixel 2 is read from offset 8 and written to offset
        // 6.
        for (std::size_t k = 0; k < pixels; ++k) std::memcpy(out + 3 * k, frame + 4 * k, 3);
    }
    return {};
}

}  // namespace

// Turns a libwebp status into an error text; a status without its own case is reported by number.
// Callers pass it failures, not VP8_STATUS_OK.
Error err(int status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return Error::malformed(Format::WebP, "out of memory");
        case VP8_STATUS_INVALID_PARAM: return Error::malformed(Format::WebP, "invalid parameter");
        case VP8_STATUS_BITSTREAM_ERROR: return Error::malformed(Format::WebP, "bitstream error");
        case VP8_STATUS_UNSUPPORTED_FEATURE: return Error::malformed(Format::WebP, "unsupported feature");
        case VP8_STATUS_SUSPENDED: return Error::malformed(Format::WebP, "suspended");
        case VP8_STATUS_USER_ABORT: return Error::malformed(Format::WebP, "user abort");
        case VP8_STATUS_NOT_ENOUGH_DATA: return Error::malformed(Format::WebP, "not enough data");
        default: return Error::malformed(Format::WebP, "decoder status " + std::to_string(status));
    }
}

std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes) {
    // Chunks start after the 12-byte RIFF header. The walk looks for the first image or frame
    // chunk and checks that its payload is complete, because WebPGetFeatures needs just the
    // leading bytes and would not notice a truncated file.
    std::size_t at = 12;
    while (true) {
        // The first test keeps the subtraction from wrapping when a chunk's claimed size has moved
        // at beyond the end.
        if (at > bytes.size() || bytes.size() - at < 8) return malformed("no image data");
        const std::uint32_t size = le32(bytes, at + 4);
        const bool image = std::memcmp(bytes.data() + at, "VP8 ", 4) == 0 || std::memcmp(bytes.data() + at, "VP8L", 4) == 0 ||
                           std::memcmp(bytes.data() + at, "ANMF", 4) == 0;
        if (image) {
            if (size > bytes.size() - at - 8) return malformed("truncated image data");
            break;
        }
        // Payloads are padded to an even length that the size field does not count: size 10
        // advances by 18 bytes, size 5 by 14.
        at += 8 + std::size_t{size} + (size & 1);
    }
    WebPBitstreamFeatures f;
    if (const auto st = WebPGetFeatures(bytes.data(), bytes.size(), &f); st != VP8_STATUS_OK) return std::unexpected(err(st));
    if (f.width <= 0 || f.height <= 0) return malformed("zero dimension");
    const auto w = static_cast<std::uint32_t>(f.width), h = static_cast<std::uint32_t>(f.height);
    // The product is taken in 64 bits so that it cannot wrap. 32768 by 32768 is exactly the limit
    // and passes.
    if (std::uint64_t{w} * h > (std::uint64_t{1} << 30)) return std::unexpected(Error::too_large(w, h));
    const Chunks c = metadata(bytes);
    // Missing EXIF data or a missing orientation counts as Normal. The width and height returned
    // are those stored, not swapped for a rotated image.
    const base::Orientation orientation =
        c.exif ? exif::summarize(*c.exif).orientation.value_or(base::Orientation::Normal) : base::Orientation::Normal;
    return ImageHeader{w, h, orientation, Format::WebP};
}

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    WebPBitstreamFeatures f;
    if (const auto st = WebPGetFeatures(bytes.data(), bytes.size(), &f); st != VP8_STATUS_OK) return std::unexpected(err(st));
    if (f.width <= 0 || f.height <= 0) return malformed("zero dimension");
    const auto w = static_cast<std::uint32_t>(f.width), h = static_cast<std::uint32_t>(f.height);
    if (auto ok = convert::check_size(Format::WebP, w, h, options); !ok) return std::unexpected(ok.error());
    const bool alpha = f.has_alpha != 0;
    const std::size_t channels = alpha ? 4 : 3;
    std::size_t total = 0;
    if (__builtin_mul_overflow(std::size_t{w} * h, channels, &total)) return malformed("buffer size overflow");
    if (total > BYTE_LIMIT) return std::unexpected(Error::too_large(w, h));
    if (auto m = convert::check_memory(w, h, total, alpha); !m) return std::unexpected(m.error());
    auto buf = convert::zeroed_bytes(Format::WebP, total);
    if (!buf) return std::unexpected(buf.error());

    if (f.has_animation) {
        if (auto ok = first_frame(bytes, buf->data(), std::size_t{w} * h, alpha); !ok) return std::unexpected(ok.error());
    } else {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) return malformed("decoder version mismatch");
        config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
        // The decoder writes straight into buf, so no second copy of the pixels is needed. Stride
        // and size must match w, h and channels, or the decode is refused.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = buf->data();
        config.output.u.RGBA.stride = static_cast<int>(std::size_t{w} * channels);
        config.output.u.RGBA.size = buf->size();
        const VP8StatusCode st = WebPDecode(bytes.data(), bytes.size(), &config);
        // Called before the status is examined so that the failure path releases the decoder's
        // resources too. External memory is left alone, so buf stays valid.
        WebPFreeDecBuffer(&config.output);
        if (st != VP8_STATUS_OK) return std::unexpected(err(st));
    }

    convert::Raw raw;
    raw.buf = std::move(*buf);
    raw.width = w;
    raw.height = h;
    raw.alpha = alpha;
    raw.layout = convert::SampleLayout::Rgb;
    raw.bit_depth = 8;
    Chunks c = metadata(bytes);
    convert::Extras extras;
    extras.icc = std::move(c.icc);
    extras.exif = std::move(c.exif);
    extras.xmp = std::move(c.xmp);
    return convert::finish(Format::WebP, std::move(raw), std::move(extras), w, h, options);
}

}  // namespace zorva::codecs::webp
