// Strip and tile raw reading: the strips or tiles of one TIFF image (none, deflate, lossless
// JPEG, lossy JPEG or JPEG XL; TIFF and DNG predictors; packed integers of 1 to 16 bits and
// 16-, 24- and 32-bit floats) decoded in parallel into one flat sample list.
//
// Hostile files: the layout is checked against hard limits before anything is decoded, the
// decoded size against the memory the caller allows before anything is allocated, and each
// chunk is placed as soon as it is decoded, so no more than a few chunks are held at once.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/raw/error.h"
#include "zorva/raw/raw_image.h"
#include "zorva/tiff/image.h"

namespace zorva::raw::tiffraw {

// How integer samples of depths other than 8 and 16 bits are laid out in a row.
enum class Packing : std::uint8_t {
    Msb = 0,      // most significant bit first, no gaps
    Words16 = 1,  // one sample per 16-bit word in the file's byte order
    Words32 = 2,  // most significant bit first within 32-bit words in the file's byte order
};

// The decoded content of one chunk, row by row with the chunk's full width.
using ChunkPx = RawData;

inline constexpr std::uint64_t MAX_SAMPLES = std::uint64_t{1} << 30;
// The decoded samples a read may allocate unless the caller allows more (or less): enough for
// a three-plane 16-bit image of 170 megapixels.
inline constexpr std::uint64_t DEFAULT_MAX_BYTES = std::uint64_t{1} << 30;

struct Source {
    std::span<const std::uint8_t> bytes;
    const tiff::ImageInfo& info;
    tiff::ByteOrder order = tiff::ByteOrder::Little;
    Packing packing = Packing::Msb;
};

// The layout check; the total sample count width x height x samples.
std::expected<std::uint64_t, RawError> check_image(std::span<const std::uint8_t> bytes, const tiff::ImageInfo& info);

// Checks, decodes and places every chunk. `max_bytes` bounds the decoded samples.
std::expected<RawData, RawError> read_image(std::span<const std::uint8_t> bytes, const tiff::ImageInfo& info,
                                            tiff::ByteOrder order, Packing packing,
                                            std::uint64_t max_bytes = DEFAULT_MAX_BYTES);

// read_image, or with `check_only` the layout check and the first chunk's header alone,
// giving an empty buffer of the image's sample kind.
std::expected<RawData, RawError> read_image_in(bool check_only, std::span<const std::uint8_t> bytes,
                                               const tiff::ImageInfo& info, tiff::ByteOrder order, Packing packing,
                                               std::uint64_t max_bytes = DEFAULT_MAX_BYTES);

// For maker decoders that unpack a strip themselves: at least one byte per four samples.
std::expected<void, RawError> ensure_strip_holds(std::uint64_t byte_count, std::uint64_t samples);
// A chunk's stated bytes all inside a file of `file_size` bytes: a file cut short inside its
// image data is refused, never decoded with the rest of the picture black.
std::expected<void, RawError> ensure_chunk_in_file(std::uint64_t file_size, const tiff::Chunk& chunk);

struct JpegTile {
    std::vector<std::uint8_t> samples;  // interleaved, `components` per pixel
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;  // 1 (grey) or 3 (RGB)
};

// One baseline JPEG tile as 8-bit samples: grey when samples_per_pixel is 1, else RGB. A frame
// of more than max_pixels is refused before it is decoded.
std::expected<JpegTile, RawError> lossy_jpeg(std::span<const std::uint8_t> bytes, std::size_t samples_per_pixel,
                                             std::uint64_t max_pixels = std::uint64_t{1} << 28);

// One chunk decoded on its own (the worker step of read_image).
std::expected<ChunkPx, RawError> decode_chunk(const Source& src, const tiff::Chunk& chunk);
// Rows [first, first + count) of an uncompressed chunk, checked as the whole chunk is: the same
// samples as those rows of decode_chunk. A large strip is read as bands on several workers.
std::expected<ChunkPx, RawError> decode_uncompressed_rows(const Source& src, const tiff::Chunk& chunk,
                                                          std::uint32_t first, std::uint32_t count);

// One uncompressed or inflated chunk: predictor undone, samples converted.
struct ChunkShape {
    std::size_t width = 0;
    std::size_t height = 0;   // rows unpacked, from first_row on
    std::size_t first_row = 0;
    std::size_t samples = 1;  // per chunk pixel
    unsigned bits = 16;
    bool is_float = false;
    std::uint16_t predictor = 1;
};
std::expected<ChunkPx, RawError> unpack_chunk(std::span<const std::uint8_t> bytes, tiff::ByteOrder order,
                                              Packing packing, const ChunkShape& shape);

// The total length of the union of the byte ranges the chunks cover inside `bytes`.
std::uint64_t unique_bytes(std::span<const std::uint8_t> bytes, std::span<const tiff::Chunk> chunks);

}  // namespace zorva::raw::tiffraw
