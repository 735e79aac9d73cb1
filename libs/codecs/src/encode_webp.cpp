// Lossless WebP through libwebp, the metadata chunks through libwebpmux.
#include "zorva/codecs/encode_webp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <string>

#include "encode_detail.h"
#include "zorva/base/guard.h"
#include "zorva/codecs/psd.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs::encode {

namespace {

using Bytes = std::vector<std::uint8_t>;

using detail::failure;

// libwebp gives codes only; these are its own descriptions of them.
std::string encoding_error(WebPEncodingError e) {
    // The two out-of-memory codes do not reach this switch, as code_pixels sends them to
    // out_of_memory first. Any other code without a case gets the general text.
    switch (e) {
        case VP8_ENC_ERROR_NULL_PARAMETER: return "WebP: a pointer parameter is null";
        case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "WebP: invalid configuration";
        case VP8_ENC_ERROR_BAD_DIMENSION: return "WebP: picture has invalid width or height";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "WebP: partition is bigger than 512k";
        case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "WebP: partition is bigger than 16M";
        case VP8_ENC_ERROR_BAD_WRITE: return "WebP: error while flushing bytes";
        case VP8_ENC_ERROR_FILE_TOO_BIG: return "WebP: file is bigger than 4G";
        case VP8_ENC_ERROR_USER_ABORT: return "WebP: aborted";
        default: return "WebP: encoding failed";
    }
}

// The caller tests for WEBP_MUX_MEMORY_ERROR before coming here, so the default covers only the
// remaining codes.
std::string mux_error(WebPMuxError e) {
    switch (e) {
        case WEBP_MUX_BAD_DATA: return "WebP mux: bad data";
        case WEBP_MUX_INVALID_ARGUMENT: return "WebP mux: invalid argument";
        case WEBP_MUX_NOT_ENOUGH_DATA: return "WebP mux: not enough data";
        default: return "WebP mux: failed";
    }
}

// Failed allocations in the encoder and in the muxer both end here, reported as TooLarge with the
// picture's sides and an empty text.
std::unexpected<Error> out_of_memory(const EncodeImage& image) {
    return std::unexpected(detail::encode_failure("WebP", image.width, image.height, base::ErrorKind::TooLarge, {}));
}

// Releases the buffers the picture points to, not the WebPPicture itself, which is what lets a
// unique_ptr hold the address of a local.
struct PictureFree {
    void operator()(WebPPicture* p) const noexcept { WebPPictureFree(p); }
};
struct MuxFree {
    void operator()(WebPMux* m) const noexcept { WebPMuxDelete(m); }
};

// The lossless bitstream in a plain RIFF container; grey is spread over R, G and B, opaque
// when there is no alpha.
std::expected<Bytes, Error> code_pixels(const EncodeImage& image, const std::uint8_t* px) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return failure("WebP: library version mismatch", base::ErrorKind::Internal);
    config.lossless = 1;
    // Without this, libwebp may change the colour under fully transparent pixels, and those
    // samples would not come back as they went in.
    config.exact = 1;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return failure("WebP: library version mismatch", base::ErrorKind::Internal);
    // Must be set before WebPPictureAlloc, which allocates the ARGB plane or the YUV ones by this
    // flag; the loop below writes to picture.argb.
    picture.use_argb = 1;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    if (!WebPPictureAlloc(&picture)) return out_of_memory(image);
    const std::unique_ptr<WebPPicture, PictureFree> owned(&picture);
    const std::size_t w = image.width, ch = image.channels;
    // The span has no gaps between rows, which holds since WebPPictureAlloc makes the ARGB stride
    // equal to the width. Each row computes its own source offset, so rows can be filled in any
    // order.
    raster::par_rows(std::span<std::uint32_t>(picture.argb, w * image.height), w, [&](std::size_t y, std::span<std::uint32_t> row) {
        const std::uint8_t* s = px + y * w * ch;
        for (std::size_t x = 0; x < w; ++x, s += ch) {
            const std::uint32_t r = s[0], g = ch >= 3 ? s[1] : r, b = ch >= 3 ? s[2] : r;
            // With two channels the second is alpha: samples 100 and 50 give r = g = b = 100 and a
            // = 50, packed as 0x32646464. One or three channels give alpha 255.
            const std::uint32_t a = ch == 2 ? s[1] : ch == 4 ? s[3] : 255u;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    });
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // Frees the written bytes on the failing and the successful return alike, so the result has to
    // be a copy.
    const std::unique_ptr<WebPMemoryWriter, decltype(&WebPMemoryWriterClear)> written(&writer, WebPMemoryWriterClear);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture)) {
        if (picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY || picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) {
            return out_of_memory(image);
        }
        return failure(encoding_error(picture.error_code));
    }
    return Bytes(writer.mem, writer.mem + writer.size);
}

std::expected<Bytes, Error> webp_unguarded(const EncodeImage& image, const EncodeMetadata& metadata) {
    // Comes first because code_pixels indexes the samples by width, height and channels without
    // checks of its own.
    if (auto ok = image.validate(); !ok) return std::unexpected(ok.error());
    const auto* u8 = std::get_if<U8>(&image.samples);
    if (!u8) return failure("WebP needs 8-bit samples", base::ErrorKind::Unsupported);
    auto coded = code_pixels(image, u8->data());
    // Returns an error as well as a finished file without metadata. A block that is present but
    // empty still counts and goes on to the muxer.
    if (!coded || (!metadata.icc && !metadata.exif && !metadata.xmp)) return coded;

    const WebPData bitstream{coded->data(), coded->size()};
    // The 0 means the mux does not copy the bitstream, so coded must outlive it; being declared
    // earlier, it is destroyed later.
    const std::unique_ptr<WebPMux, MuxFree> mux(WebPMuxCreate(&bitstream, 0));
    if (!mux) return failure("WebP mux: cannot read the coded image", base::ErrorKind::Internal);
    const std::pair<const char*, const std::optional<std::span<const std::uint8_t>>*> chunks[] = {
        {"ICCP", &metadata.icc}, {"EXIF", &metadata.exif}, {"XMP ", &metadata.xmp}};
    for (const auto& [fourcc, block] : chunks) {
        if (!*block) continue;
        const WebPData data{(*block)->data(), (*block)->size()};
        if (const WebPMuxError e = WebPMuxSetChunk(mux.get(), fourcc, &data, 1); e != WEBP_MUX_OK) {
            return e == WEBP_MUX_MEMORY_ERROR ? out_of_memory(image) : failure(mux_error(e));
        }
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    if (const WebPMuxError e = WebPMuxAssemble(mux.get(), &assembled); e != WEBP_MUX_OK) {
        return e == WEBP_MUX_MEMORY_ERROR ? out_of_memory(image) : failure(mux_error(e));
    }
    // WebPMuxAssemble allocates the output and leaves it to the caller, so it is released here
    // once the vector has its copy.
    const std::unique_ptr<WebPData, decltype(&WebPDataClear)> owned(&assembled, WebPDataClear);
    return Bytes(assembled.bytes, assembled.bytes + assembled.size);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> encode_webp_lossless(const EncodeImage& image,
                                                                     const EncodeMetadata& metadata) {
    return base::guarded([&] { return webp_unguarded(image, metadata); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return detail::encode_failure("WebP", image.width, image.height, kind, what);
                         });
}

std::expected<std::vector<std::uint8_t>, Error> encode_psd(const EncodeImage& image, const EncodeMetadata& metadata) {
    return psd::encode(image, metadata);
}

}  // namespace zorva::codecs::encode
