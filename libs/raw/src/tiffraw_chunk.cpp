// One strip or tile decoded by its compression: none, deflate, lossless JPEG, lossy JPEG or
// JPEG XL.
#include <algorithm>
#include <fmt/format.h>
#include <zlib.h>

#include "tiffraw_support.h"
#include "zorva/raw/jxl.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/tiffraw.h"

namespace zorva::raw::tiffraw {
namespace {

// Inflates a zlib stream into at most `cap` bytes. A stream that ends early keeps what it gave.
std::expected<std::vector<std::uint8_t>, RawError> inflate_capped(std::span<const std::uint8_t> in, std::uint64_t cap) {
    // The buffer has its full, zeroed size from the start and is returned at that size, so a short
    // stream leaves zeros at the end, not a shorter vector.
    std::vector<std::uint8_t> out(cap);
    // zlib reads the allocator fields and the input fields during inflateInit, so they must be
    // zeroed first.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::unexpected(RawError::corrupt("deflate: cannot start the decompressor"));
    z.next_in = const_cast<Bytef*>(in.data());
    std::size_t in_left = in.size(), produced = 0;
    std::optional<std::string> failure;
    for (;;) {
        // zlib counts in 32-bit uInt, so input and output are offered in steps of at most 1 GiB.
        // inflate moves next_in itself; in_left tracks what it has not yet consumed.
        const uInt in_step = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
        z.avail_in = in_step;
        std::uint8_t spill = 0;
        // A stream that exactly fills the output may still have its end marker and checksum to
        // read, and inflate needs somewhere to write meanwhile. With a cap of 100, a 100-byte
        // stream ends without touching the spill byte, while a 101-byte one writes it and fails.
        const bool full = produced == out.size();
        z.next_out = full ? &spill : out.data() + produced;
        const uInt out_step = full ? 1u : static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        z.avail_out = out_step;
        const int r = inflate(&z, Z_NO_FLUSH);
        in_left -= in_step - z.avail_in;
        // Tested ahead of the return code, because a stream one byte too long can report
        // Z_STREAM_END in the same call that fills the spill byte.
        if (full && z.avail_out == 0) {
            failure = "more output than the chunk holds";
            break;
        }
        if (!full) produced += out_step - z.avail_out;
        if (r == Z_STREAM_END) break;
        if (r == Z_BUF_ERROR && in_left == 0) break;  // the stream stops early: the rest stays zero
        if (r != Z_OK && r != Z_BUF_ERROR) {
            failure = z.msg ? z.msg : fmt::format("zlib error {}", r);
            break;
        }
        // All input is used and inflate left output space free, so nothing more is pending. Had it
        // filled the space, another round would be needed to collect held-back output.
        if (in_left == 0 && z.avail_in == 0 && r == Z_OK && z.avail_out != 0) break;
    }
    inflateEnd(&z);
    if (failure) return std::unexpected(RawError::corrupt("deflate: " + *failure));
    return out;
}

RawError kind_mismatch(std::uint16_t compression) {
    return RawError::corrupt(fmt::format("TIFF compression {} gives integer samples in a floating-point image", compression));
}

// The chunk's bytes and its sample count, checked before any decoding.
struct Held {
    // A view that owns nothing, valid only as long as the source bytes.
    std::span<const std::uint8_t> bytes;
    // Counts the whole chunk, including padding outside the image.
    std::uint64_t samples = 0;
};

// Both decoders below begin here, so neither allocates for a chunk that runs past the end of the
// file or exceeds MAX_SAMPLES.
std::expected<Held, RawError> held(const Source& src, const tiff::Chunk& chunk) {
    const auto bytes = tiff::chunk_bytes(src.bytes, chunk);
    if (!bytes) return std::unexpected(RawError::corrupt("chunk offset past end of file"));
    if (auto whole = ensure_chunk_in_file(src.bytes.size(), chunk); !whole) return std::unexpected(whole.error());
    std::uint64_t c = 0;
    if (__builtin_mul_overflow(std::uint64_t{chunk.width} * chunk.height, detail::chunk_samples(src.info), &c) ||
        c > MAX_SAMPLES)
        return std::unexpected(RawError::limit("chunk too large"));
    return Held{*bytes, c};
}

}  // namespace

// Unpacks a band of rows, with first counted from the top of the chunk. Ranges past the end are
// clipped: first 90 and count 20 in a 100-row chunk give 10 rows.
std::expected<ChunkPx, RawError> decode_uncompressed_rows(const Source& src, const tiff::Chunk& chunk,
                                                          std::uint32_t first, std::uint32_t count) {
    const auto h = held(src, chunk);
    if (!h) return std::unexpected(h.error());
    const unsigned bits = src.info.bits.empty() ? 1 : src.info.bits[0];
    // Checks the whole chunk even when only a band is wanted. One million 16-bit samples need
    // 2,000,000 bytes, and at least 31,250 must be present; the unpacker fills what is missing
    // with zeros.
    const std::uint64_t need = h->samples * bits / 8;
    if (h->bytes.size() < (std::uint64_t{1} << 58) && h->bytes.size() * 64 < need)
        return std::unexpected(RawError::corrupt(
            fmt::format("an uncompressed chunk of {} samples has only {} bytes", h->samples, h->bytes.size())));
    first = std::min(first, chunk.height);
    count = std::min(count, chunk.height - first);
    // The last value is the predictor: 1 means none. The full chunk's bytes are passed on, and
    // first tells the unpacker how many rows to skip.
    const ChunkShape rows{chunk.width, count, first, detail::chunk_samples(src.info), bits, detail::is_float(src.info), 1};
    return unpack_chunk(h->bytes, src.order, src.packing, rows);
}

std::expected<ChunkPx, RawError> decode_chunk(const Source& src, const tiff::Chunk& chunk) {
    const tiff::ImageInfo& info = src.info;
    const auto h = held(src, chunk);
    if (!h) return std::unexpected(h.error());
    const std::uint64_t spp = detail::chunk_samples(info), c = h->samples;
    // Edge tiles reach past the image. A 256-row tile at y 768 of a 1000-row image has 232 visible
    // rows, and a chunk starting outside has none.
    const std::size_t vis_rows = chunk.y < info.height ? std::min<std::size_t>(info.height - chunk.y, chunk.height) : 0;
    const std::size_t vis_cols = chunk.x < info.width ? std::min<std::size_t>(info.width - chunk.x, chunk.width) : 0;
    const unsigned bits = info.bits.empty() ? 1 : info.bits[0];
    const bool flt = detail::is_float(info);
    const ChunkShape shape{chunk.width, chunk.height, 0, spp, bits, flt, info.predictor};

    switch (info.compression) {
        case 1: return decode_uncompressed_rows(src, chunk, 0, chunk.height);
        case 7: {
            if (flt) return std::unexpected(kind_mismatch(7));
            auto img = ljpeg::decode(h->bytes, std::max<std::uint64_t>(2 * c, 65536));
            if (!img) return std::unexpected(RawError::from(img.error()));
            const std::uint64_t g = img->samples.size();
            const std::uint64_t row = std::uint64_t{chunk.width} * spp;
            // A short result is accepted if it consists of whole rows and covers the visible ones.
            // For a 256 by 256 tile with one sample and 232 visible rows, 59,392 samples are
            // enough.
            const bool whole_rows = g > 0 && row > 0 && g % row == 0 && g / row >= vis_rows;
            if (!(g >= c || whole_rows))
                return std::unexpected(
                    RawError::corrupt(fmt::format("lossless JPEG tile has {} samples, expected {}", g, c)));
            // Trims or zero-pads to the full chunk, so placement can use the chunk's own width and
            // height.
            img->samples.resize(c, 0);
            return ChunkPx{std::move(img->samples)};
        }
        case 8:
        case 32946: {
            // Every row starts on a byte boundary. Integer rows round up once at the end, so 101
            // samples of 10 bits take 127 bytes; float samples each take whole bytes.
            const std::uint64_t row_bytes = flt ? std::uint64_t{chunk.width} * spp * ((bits + 7) / 8)
                                                : (std::uint64_t{chunk.width} * spp * bits + 7) / 8;
            auto inflated = inflate_capped(h->bytes, chunk.height * row_bytes);
            if (!inflated) return std::unexpected(inflated.error());
            return unpack_chunk(*inflated, src.order, src.packing, shape);
        }
        case 34892: {
            if (flt) return std::unexpected(kind_mismatch(34892));
            auto jpeg = lossy_jpeg(h->bytes, spp, std::max<std::uint64_t>(std::uint64_t{chunk.width} * chunk.height * 4, 1 << 20));
            if (!jpeg) return std::unexpected(jpeg.error());
            // Pixels the JPEG does not reach stay zero, and any beyond the chunk are dropped.
            std::vector<std::uint16_t> out(c, 0);
            const std::size_t rows = std::min<std::size_t>(jpeg->height, chunk.height);
            const std::size_t cols = std::min<std::size_t>(jpeg->width, chunk.width);
            const std::size_t comps = jpeg->components;
            // Source rows step by the JPEG's own width, which may differ from the chunk's. When
            // the JPEG has fewer components than the image has samples, its last one is repeated,
            // so a grey JPEG fills all three samples of a colour pixel.
            for (std::size_t i = 0; i < rows; ++i)
                for (std::size_t j = 0; j < cols; ++j)
                    for (std::size_t k = 0; k < spp; ++k)
                        out[(i * chunk.width + j) * spp + k] =
                            jpeg->samples[(i * jpeg->width + j) * comps + std::min(comps - 1, k)];
            return ChunkPx{std::move(out)};
        }
        case 52546:
            return jxl::decode(h->bytes, {chunk.width, chunk.height, vis_cols, vis_rows, spp, bits, flt});
        default:
            return std::unexpected(RawError::unsupported(fmt::format("TIFF compression {}", info.compression)));
    }
}

}  // namespace zorva::raw::tiffraw
