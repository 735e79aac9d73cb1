// The JPEG output entry: checks, pixel preparation, the metadata segments, and the choice of
// back end by chroma resolution.
#include "zorva/codecs/encode_jpeg.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "encode_detail.h"
#include "jpeg_encode_shim.h"
#include "jpeg_par_detail.h"
#include "zorva/base/guard.h"

namespace zorva::codecs::encode {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The JPEG frame header stores each side in 16 bits.
constexpr std::uint32_t MAX_SIDE = 65535;
// A segment's 16-bit length counts its own two bytes, and EXIF_HEADER takes six more: 65535 - 2 -
// 6 = 65527.
constexpr std::size_t MAX_EXIF = 65527;
// 65535 less the two length bytes. The signature and its NUL count against this too, so the XMP
// itself gets less.
constexpr std::size_t MAX_XMP_PAYLOAD = 65533;
// Profile bytes per APP2 segment: 65535 less 2 for the length, 12 for ICC_SIGNATURE and 2 for the
// chunk number and count.
constexpr std::size_t ICC_CHUNK = 65519;
// Chunk number and count take one byte each and numbering starts at 1, which caps a profile at 255
// x 65519 = 16,707,345 bytes.
constexpr std::size_t MAX_ICC_CHUNKS = 255;
constexpr std::string_view XMP_SIGNATURE = "http://ns.adobe.com/xap/1.0/";
// The explicit length keeps the trailing NUL, which is part of the signature; built from the
// literal alone, the view would stop at 11 characters.
constexpr std::string_view ICC_SIGNATURE{"ICC_PROFILE\0", 12};
constexpr std::uint8_t EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};

using detail::failure;

// Measures the EXIF without its six-byte header, which MAX_EXIF already allows for. Both back
// ends' paths run this check, so they refuse the same input.
std::expected<void, Error> check_exif(const EncodeMetadata& m) {
    if (m.exif && m.exif->size() > MAX_EXIF) return failure("EXIF larger than one APP1 segment (64 KiB)", base::ErrorKind::TooLarge);
    return {};
}

std::expected<void, Error> check_icc(const EncodeMetadata& m) {
    if (m.icc && m.icc->size() > ICC_CHUNK * MAX_ICC_CHUNKS) {
        return failure("ICC profile too large for JPEG", base::ErrorKind::TooLarge);
    }
    return {};
}

// Zero means no density, so an absent value and an explicit 0 are treated alike.
std::uint16_t dpi_of(const EncodeMetadata& m) { return m.dpi.value_or(0); }

struct BufferFree {
    void operator()(unsigned char* p) const noexcept { zj_encode_free(p); }
};

// libjpeg, 4:2:2.
std::expected<Bytes, Error> general(std::span<const std::uint8_t> pixels, const EncodeImage& image,
                                    std::uint8_t channels, std::uint8_t quality, const EncodeMetadata& metadata) {
    if (auto ok = check_exif(metadata); !ok) return std::unexpected(ok.error());
    // Declared out here because p.xmp points into it until zj_compress returns.
    std::optional<Bytes> xmp;
    if (metadata.xmp) {
        auto payload = xmp_segment(*metadata.xmp);
        if (!payload) return std::unexpected(payload.error());
        xmp = std::move(*payload);
    }
    // libjpeg numbers its ICC chunks in one byte without checking: more than 255 would wrap.
    if (auto ok = check_icc(metadata); !ok) return std::unexpected(ok.error());
    zj_params p{};
    p.pixels = pixels.data();
    p.width = image.width;
    p.height = image.height;
    p.channels = channels;
    p.stride = std::size_t{image.width} * channels;
    // Brought into 1 to 100: 0 becomes 1 and 250 becomes 100.
    p.quality = quality == 0 ? 1 : std::min<int>(quality, 100);
    p.h_samp = 2;
    p.v_samp = 1;
    p.dpi = dpi_of(metadata);
    if (metadata.exif) {
        p.exif = metadata.exif->data();
        p.exif_size = metadata.exif->size();
    }
    if (xmp) {
        p.xmp = xmp->data();
        p.xmp_size = xmp->size();
    }
    // An empty profile is no profile (libjpeg refuses an empty one).
    if (metadata.icc && !metadata.icc->empty()) {
        p.icc = metadata.icc->data();
        p.icc_size = metadata.icc->size();
    }
    unsigned char* out = nullptr;
    std::size_t size = 0;
    char message[256] = {};
    if (zj_compress(&p, &out, &size, message, sizeof message) != 0) return failure(message);
    // Takes ownership before the copy, so the shim's buffer is released even if allocating the
    // vector throws.
    const std::unique_ptr<unsigned char, BufferFree> owned(out);
    return Bytes(out, out + size);
}

std::expected<Bytes, Error> encode_jpeg_unguarded(const EncodeImage& image, std::uint8_t quality, std::uint8_t chroma,
                                                  const EncodeMetadata& metadata) {
    // Has to come first: the first() call below requires a buffer at least as long as the picture
    // needs.
    if (auto ok = image.validate(); !ok) return std::unexpected(ok.error());
    const auto* samples = std::get_if<U8>(&image.samples);
    if (samples == nullptr) return failure("JPEG needs 8-bit samples", base::ErrorKind::Unsupported);
    if (image.width > MAX_SIDE || image.height > MAX_SIDE) {
        return failure("JPEG dimensions are limited to 65535", base::ErrorKind::TooLarge);
    }
    const std::size_t pixels = std::size_t{image.width} * image.height;
    // Drops any surplus samples, so the back ends get exactly the picture.
    std::span<const std::uint8_t> px = samples->first(pixels * image.channels);
    std::uint8_t channels = image.channels;
    // Lives outside the branch because px may view it until the back end returns.
    Bytes grey;
    // Grey with alpha keeps only the grey: samples 10, 255, 20, 128 become 10, 20. Four-channel
    // pixels are passed on as they are.
    if (channels == 2) {
        grey.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) grey[i] = px[2 * i];
        px = grey;
        channels = 1;
    }
    // Only chroma 1 takes the libjpeg path, which gets the metadata itself; for other values the
    // segments are built here and handed to jpeg_par.
    if (chroma == 1) return general(px, image, channels, quality, metadata);
    auto segments = jpeg_app_segments(metadata);
    if (!segments) return std::unexpected(segments.error());
    return jpeg_par::encode(px, image.width, image.height, channels, quality, chroma, *segments);
}

}  // namespace

// Builds the payloads without marker or length bytes, in file order: JFIF first, as that format
// requires, then EXIF, XMP and the ICC chunks. The first oversized item ends it with an error and
// no segments.
std::expected<std::vector<jpeg_par::AppSegment>, Error> jpeg_app_segments(const EncodeMetadata& metadata) {
    std::vector<jpeg_par::AppSegment> out;
    const std::uint16_t dpi = dpi_of(metadata);
    // JFIF does not allow a zero density, so no dpi is written as 1 x 1 with unit 0, a bare aspect
    // ratio. With 300 dpi the unit is 1 and each axis gets the bytes 1, 44.
    const std::uint16_t density = dpi != 0 ? dpi : 1;
    out.push_back({0xE0,
                   {'J', 'F', 'I', 'F', 0, 1, 2, static_cast<std::uint8_t>(dpi != 0 ? 1 : 0),
                    static_cast<std::uint8_t>(density >> 8), static_cast<std::uint8_t>(density),
                    static_cast<std::uint8_t>(density >> 8), static_cast<std::uint8_t>(density), 0, 0}});
    if (auto ok = check_exif(metadata); !ok) return std::unexpected(ok.error());
    if (metadata.exif) {
        Bytes payload(std::begin(EXIF_HEADER), std::end(EXIF_HEADER));
        payload.insert(payload.end(), metadata.exif->begin(), metadata.exif->end());
        // EXIF and XMP share marker 0xE1; readers tell them apart by the signature that opens the
        // payload.
        out.push_back({0xE1, std::move(payload)});
    }
    if (metadata.xmp) {
        auto payload = xmp_segment(*metadata.xmp);
        if (!payload) return std::unexpected(payload.error());
        out.push_back({0xE1, std::move(*payload)});
    }
    if (auto ok = check_icc(metadata); !ok) return std::unexpected(ok.error());
    if (metadata.icc) {
        const auto icc = *metadata.icc;
        // Rounds up: 65519 bytes make one chunk, 65520 make two with a single byte in the second.
        // An empty profile makes none, so no segment is written.
        const std::size_t chunks = (icc.size() + ICC_CHUNK - 1) / ICC_CHUNK;
        for (std::size_t i = 0; i < chunks; ++i) {
            const auto part = icc.subspan(i * ICC_CHUNK, std::min(ICC_CHUNK, icc.size() - i * ICC_CHUNK));
            Bytes payload(ICC_SIGNATURE.begin(), ICC_SIGNATURE.end());
            // Chunks count from 1. Neither cast can lose bits, since check_icc has limited the
            // count to 255.
            payload.push_back(static_cast<std::uint8_t>(i + 1));
            payload.push_back(static_cast<std::uint8_t>(chunks));
            payload.insert(payload.end(), part.begin(), part.end());
            out.push_back({0xE2, std::move(payload)});
        }
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, Error> xmp_segment(std::span<const std::uint8_t> xmp) {
    // The signature is 28 characters and its NUL one more, leaving 65533 - 29 = 65504 bytes for
    // the XMP.
    if (XMP_SIGNATURE.size() + 1 + xmp.size() > MAX_XMP_PAYLOAD) {
        return failure("XMP larger than one APP1 segment (extended XMP not supported)", base::ErrorKind::TooLarge);
    }
    Bytes payload(XMP_SIGNATURE.begin(), XMP_SIGNATURE.end());
    payload.push_back(0);
    payload.insert(payload.end(), xmp.begin(), xmp.end());
    return payload;
}

// Refusals come back from the inner function as values; an exception, such as a failed allocation,
// becomes an error naming the format and size.
std::expected<std::vector<std::uint8_t>, Error> encode_jpeg(const EncodeImage& image, std::uint8_t quality,
                                                            std::uint8_t chroma, const EncodeMetadata& metadata) {
    return base::guarded([&] { return encode_jpeg_unguarded(image, quality, chroma, metadata); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return detail::encode_failure("JPEG", image.width, image.height, kind, what);
                         });
}

}  // namespace zorva::codecs::encode
