/*
 * Turns encoded image bytes into pixels or a header by recognising the format from the bytes and
 * handing them to that format's codec. decode and read_header sniff first, then run their
 * unguarded twin inside guarded, so an exception from a codec comes back as an Error value. The
 * unguarded functions do the format switch and let exceptions through, so a caller of them needs a
 * guard of its own. read_header_unguarded falls back on decode_unguarded for formats without a
 * header case.
 */
#include "zorva/codecs/decode.h"


#include "zorva/base/guard.h"
#include "zorva/codecs/heif.h"
#include "zorva/codecs/jpeg.h"
#include "zorva/codecs/jxl.h"
#include "zorva/codecs/other.h"
#include "zorva/codecs/png_codec.h"
#include "zorva/codecs/psd.h"
#include "zorva/codecs/tiff_codec.h"
#include "zorva/codecs/webp.h"

namespace zorva::codecs {

namespace {

constexpr std::uint32_t HEADER_FIT = 64;

// Runs `body`; anything that escapes it becomes Malformed with `detail`, of the kind the
// exception stands for.
template <class Body>
auto guarded(Format format, const char* detail, Body&& body) -> decltype(body()) {
    // The exception's kind and text are attached as the cause. `what` is only a view, so it is
    // copied into a string that the error can keep.
    return base::guarded(body, [&](base::ErrorKind kind, std::string_view what) {
        return Error::malformed(format, detail).because(base::ErrorCause{kind, std::string(what)});
    });
}

}  // namespace

std::expected<Decoded, Error> decode_unguarded(std::span<const std::uint8_t> bytes, Format format,
                                               const DecodeOptions& options) {
    switch (format) {
        case Format::Jpeg:
            // No default colour space is given here; decode_jpeg_with_fallback is the entry that
            // takes one.
            return jpeg::decode_with_fallback(bytes, options, std::nullopt);
        case Format::Png:
            return png_codec::decode(bytes, options);
        case Format::WebP:
            return webp::decode(bytes, options);
        case Format::Heif:
            return heif::decode(bytes, options);
        case Format::Psd:
            return psd::decode(bytes, options);
        case Format::Tiff:
            return tiff_codec::decode(bytes, options);
        case Format::Jxl:
            return jxl::decode(bytes, options);
        case Format::Gif:
        case Format::Bmp:
            return other::decode(bytes, format, options);
        case Format::Avif:
            return std::unexpected(Error::unsupported(format, AVIF_REASON));
        case Format::RawTiffLike:
        case Format::RawOther:
            return std::unexpected(Error::unsupported(format, RAW_REASON));
    }
    // An enum can hold a value that matches no case, so a result is still needed after the switch.
    return std::unexpected(Error::unsupported(format, NOT_YET_REASON));
}

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options,
                                     sniff::RawProbe is_raw) {
    // Checked once, before any work on the bytes. After this, a cancel request can only be noticed
    // through the options handed to the decoder.
    if (base::is_cancelled(options.cancel)) return std::unexpected(Error::cancelled());
    const auto format = sniff::sniff(bytes, is_raw);
    if (!format) return std::unexpected(Error::unrecognised());
    return guarded(*format, "decoder panicked", [&] { return decode_unguarded(bytes, *format, options); });
}

std::expected<ImageHeader, Error> read_header_unguarded(std::span<const std::uint8_t> bytes, Format format) {
    switch (format) {
        case Format::Jpeg:
            return jpeg::header(bytes);
        case Format::Png:
            return png_codec::header(bytes);
        case Format::WebP:
            return webp::header(bytes);
        case Format::Heif:
            return heif::header(bytes);
        case Format::Psd:
            return psd::header(bytes);
        case Format::Tiff:
            return tiff_codec::header(bytes);
        // Avif and the raw formats land here too and end with the unsupported error of
        // decode_unguarded.
        default:
            break;
    }
    // Formats without a header reader of their own (all of them until their decoders
    // arrive) take the header of a decode into a small box.
    const DecodeOptions small{std::uint64_t{1} << 30, std::pair{HEADER_FIT, HEADER_FIT}};
    auto d = decode_unguarded(bytes, format, small);
    if (!d) return std::unexpected(std::move(d.error()));
    // The source size is reported, not the size of the decoded pixels, which were fitted into a 64
    // x 64 box.
    return ImageHeader{d->source_width, d->source_height, d->orientation, format};
}

// Takes no options, so unlike decode it has no cancellation check.
std::expected<ImageHeader, Error> read_header(std::span<const std::uint8_t> bytes, sniff::RawProbe is_raw) {
    const auto format = sniff::sniff(bytes, is_raw);
    if (!format) return std::unexpected(Error::unrecognised());
    return guarded(*format, "header reader panicked", [&] { return read_header_unguarded(bytes, *format); });
}

// Neither sniffs nor checks for cancellation: the format is taken to be Jpeg whatever the bytes
// hold.
std::expected<Decoded, Error> decode_jpeg_with_fallback(std::span<const std::uint8_t> bytes,
                                                        const DecodeOptions& options,
                                                        std::optional<space::NamedSpace> default_space) {
    return guarded(Format::Jpeg, "decoder panicked",
                   [&] { return jpeg::decode_with_fallback(bytes, options, default_space); });
}

}  // namespace zorva::codecs
