// The full read: layout check, the decoded size against the caller's allowance, then every
// chunk (a large uncompressed one in bands of rows) decoded on the worker pool and placed by its own worker as soon as it is done. Chunk
// rectangles never overlap, so workers write disjoint parts of the output and no chunk
// outlives its placement.
#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <optional>

#include "tiffraw_support.h"
#include "zorva/base/guard.h"
#include "zorva/base/parallel.h"
#include "zorva/base/zeroed_vector.h"
#include "zorva/raw/jxl.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/tiffraw.h"

namespace zorva::raw::tiffraw {
namespace {

// Copies a decoded chunk into the interleaved image, cropping what lies outside. Indexes are
// tested against both buffers, so a short px leaves the remaining output untouched instead of
// being read past its end.
template <class T>
void place(std::span<T> out, const std::vector<T>& px, const tiff::ImageInfo& info, const tiff::Chunk& c) {
    const std::size_t width = info.width, height = info.height, samples = info.samples;
    if (c.x >= width || c.y >= height) return;
    const std::size_t rows = std::min<std::size_t>(height - c.y, c.height);
    const std::size_t cols = std::min<std::size_t>(width - c.x, c.width);
    const std::size_t total = out.size();
    // Each chunk holds a single plane, written to every samples-th position. With width 100 and
    // three samples, plane 1 of the pixel at x 2, y 1 lands at 3 * (100 + 2) + 1 = 307.
    if (info.planar == 2 && samples > 1) {
        if (c.plane >= samples) return;
        for (std::size_t i = 0; i < rows; ++i)
            for (std::size_t j = 0; j < cols; ++j) {
                const std::size_t o = samples * (width * (c.y + i) + c.x + j) + c.plane;
                const std::size_t s = i * c.width + j;
                if (o < total && s < px.size()) out[o] = px[s];
            }
        return;
    }
    const std::size_t per = detail::chunk_samples(info);
    const std::size_t ks = std::min(per, samples);
    for (std::size_t i = 0; i < rows; ++i) {
        // A whole row inside both buffers is one copy.
        const std::size_t to = samples * (width * (c.y + i) + c.x), from = i * c.width * per, n = cols * per;
        // A row that does not fit whole falls through to the loop below, which copies the samples
        // that do fit.
        if (per == samples && to + n <= total && from + n <= px.size()) {
            std::copy_n(px.data() + from, n, out.data() + to);
            continue;
        }
        for (std::size_t j = 0; j < cols; ++j)
            for (std::size_t k = 0; k < ks; ++k) {
                const std::size_t o = samples * (width * (c.y + i) + c.x + j) + k;
                const std::size_t s = (i * c.width + j) * per + k;
                if (o < total && s < px.size()) out[o] = px[s];
            }
    }
}

// What one worker decodes: a whole chunk, or a band of rows of a large uncompressed one (a
// camera writing its mosaic as one strip would otherwise be unpacked by a single thread).
struct Piece {
    // Index into the chunk list, also used to name the chunk in error messages.
    std::size_t chunk = 0;
    std::optional<tiff::Chunk> band;  // the rows, placed as a chunk of their own
};

// Target size of a band: 262,144 samples. Chunks of up to twice that stay whole.
constexpr std::uint64_t BAND_SAMPLES = std::uint64_t{1} << 18;

// Splits only compression 1, where the position of any row can be calculated; the other formats
// are decoded from their start. A 6000 by 4000 single-sample strip gives bands of 262,144 / 6000 =
// 43 rows, so 94 pieces, the last with one row.
std::vector<Piece> pieces_of(const std::vector<tiff::Chunk>& chunks, const tiff::ImageInfo& info) {
    std::vector<Piece> pieces;
    pieces.reserve(chunks.size());
    const std::uint64_t spp = detail::chunk_samples(info);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const tiff::Chunk& c = chunks[i];
        const std::uint64_t row = detail::sat_mul(c.width, spp);
        // The zero-row test also protects the division below.
        if (info.compression != 1 || row == 0 || detail::sat_mul(row, c.height) <= 2 * BAND_SAMPLES) {
            pieces.push_back({i, std::nullopt});
            continue;
        }
        const auto rows = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, BAND_SAMPLES / row));
        // The second condition keeps c.y + y from wrapping. The step is clipped to the rows left,
        // so y ends exactly at c.height and cannot overflow.
        for (std::uint32_t y = 0; y < c.height && y <= UINT32_MAX - c.y; y += std::min(rows, c.height - y)) {
            // The band keeps the parent's offset and length; only y and height change. It
            // therefore says where rows go, not where their bytes are, and decoding must still be
            // given the whole chunk.
            tiff::Chunk band = c;
            band.y = c.y + y;
            band.height = std::min(rows, c.height - y);
            pieces.push_back({i, band});
        }
    }
    return pieces;
}

// The variant's type still tells the caller whether the image is integer or floating point,
// although it holds no samples.
RawData empty_of(const tiff::ImageInfo& info) {
    if (detail::is_float(info)) return std::vector<float>{};
    return std::vector<std::uint16_t>{};
}

// Looks at the first chunk only: the frame header for lossless JPEG, jxl::check for JPEG XL. Other
// compressions pass unexamined, as does a chunk whose bytes cannot be found.
std::expected<void, RawError> check_first_chunk(std::span<const std::uint8_t> bytes, const tiff::ImageInfo& info) {
    const auto chunks = info.chunks(bytes.size());
    if (chunks.empty()) return {};
    const auto& c = chunks.front();
    const auto b = tiff::chunk_bytes(bytes, c);
    if (!b) return {};
    if (info.compression == 7) {
        if (auto f = ljpeg::frame_info(*b); !f) return std::unexpected(RawError::from(f.error()));
    } else if (info.compression == 52546) {
        const std::size_t vr = c.y < info.height ? std::min<std::size_t>(info.height - c.y, c.height) : 0;
        const std::size_t vc = c.x < info.width ? std::min<std::size_t>(info.width - c.x, c.width) : 0;
        const unsigned bits = info.bits.empty() ? 1 : info.bits[0];
        return jxl::check(*b, {c.width, c.height, vc, vr, detail::chunk_samples(info), bits, detail::is_float(info)});
    }
    return {};
}

}  // namespace

// Returns the complete image or an error, never a partly decoded image. All limits are tested
// before the output is allocated.
std::expected<RawData, RawError> read_image(std::span<const std::uint8_t> bytes, const tiff::ImageInfo& info,
                                            tiff::ByteOrder order, Packing packing, std::uint64_t max_bytes) {
    const auto total = check_image(bytes, info);
    if (!total) return std::unexpected(total.error());
    const bool flt = detail::is_float(info);
    // Counts the decoded size, not the stored one: a 12-bit integer takes two bytes, and a 16-bit
    // float takes four.
    const std::uint64_t need = *total * (flt ? sizeof(float) : sizeof(std::uint16_t));
    if (need > max_bytes)
        return std::unexpected(RawError::limit(
            fmt::format("the decoded image needs {} bytes, more than the {} allowed", need, max_bytes)));
    const auto chunks = info.chunks(bytes.size());
    const std::uint64_t per = detail::chunk_samples(info);
    // A chunk can be far larger than the image it covers, so the image's size alone does not bound
    // its buffer. A 1000 by 1000 tile over a 10 by 10 integer image needs 2,000,000 bytes against
    // the image's 200.
    for (const auto& c : chunks) {
        const std::uint64_t samples = detail::sat_mul(detail::sat_mul(c.width, c.height), per);
        if (detail::sat_mul(samples, flt ? 4 : 2) > max_bytes)
            return std::unexpected(RawError::limit(
                fmt::format("a chunk of {} samples needs more than the {} bytes allowed", samples, max_bytes)));
    }

    // On small pages first touched by this one thread, faulting a 24 MP mosaic in took most of
    // its decoding time.
    RawData out;
    // Even a size within the allowance may not be available, so a failed allocation is reported as
    // a limit error instead of escaping as an exception.
    try {
        if (flt)
            out = base::zeroed_vector<float>(*total);
        else
            out = base::zeroed_vector<std::uint16_t>(*total);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RawError::limit(fmt::format("cannot allocate {} bytes for the decoded image", need)));
    }

    const Source src{bytes, info, order, packing};
    const std::vector<Piece> pieces = pieces_of(chunks, info);
    // One slot per piece, sized before the workers start, lets each record its failure without a
    // lock.
    std::vector<std::optional<RawError>> failures(pieces.size());
    const auto decode_one = [&](std::size_t i) {
        const Piece& piece = pieces[i];
        const tiff::Chunk& whole = chunks[piece.chunk];
        // Subtracting the chunk's y turns the band's image row back into a row within the chunk,
        // which is what the decoder expects.
        auto px = piece.band ? decode_uncompressed_rows(src, whole, piece.band->y - whole.y, piece.band->height)
                             : decode_chunk(src, whole);
        if (!px) {
            failures[i] = std::move(px.error());
            return;
        }
        // Workers share the output variant but never change which type it holds; they only write
        // elements. If the decoded samples are of the other type, get_if gives null and the piece
        // is recorded as corrupt.
        const bool ok = std::visit(
            [&](auto& dst) {
                using V = std::decay_t<decltype(dst)>;
                const auto* mine = std::get_if<V>(&*px);
                if (!mine) return false;
                place(std::span(dst), *mine, info, piece.band ? *piece.band : whole);
                return true;
            },
            out);
        if (!ok)
            failures[i] = RawError::corrupt(fmt::format("chunk {} holds {} samples in {} image", piece.chunk,
                                                        flt ? "integer" : "floating-point",
                                                        flt ? "a floating-point" : "an integer"));
    };
    // Ordinary decoding errors do not pass through here; they wait in failures. What guarded hands
    // to the second function becomes a limit error.
    auto result = base::guarded(
        [&]() -> std::expected<void, RawError> {
            base::par_for(pieces.size(), decode_one);
            return {};
        },
        [](base::ErrorKind, std::string_view what) {
            return RawError::limit("chunk decoding failed: " + std::string(what));
        });
    if (!result) return std::unexpected(result.error());
    // Scanned in piece order, so with several failures the lowest-numbered piece is reported,
    // whichever worker finished first.
    for (auto& f : failures)
        if (f) return std::unexpected(std::move(*f));
    return out;
}

// With check_only set, the layout and first chunk are tested and an empty result of the right type
// is returned. order, packing and max_bytes play no part then, so passing the check does not mean
// that the image fits the allowance.
std::expected<RawData, RawError> read_image_in(bool check_only, std::span<const std::uint8_t> bytes,
                                               const tiff::ImageInfo& info, tiff::ByteOrder order, Packing packing,
                                               std::uint64_t max_bytes) {
    if (!check_only) return read_image(bytes, info, order, packing, max_bytes);
    if (auto t = check_image(bytes, info); !t) return std::unexpected(t.error());
    if (auto f = check_first_chunk(bytes, info); !f) return std::unexpected(f.error());
    return empty_of(info);
}

}  // namespace zorva::raw::tiffraw
