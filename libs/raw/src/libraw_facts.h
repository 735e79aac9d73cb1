// What the makers' decoders take from LibRaw, as plain values: the helper process fills them
// and sends them back byte for byte, and the mapping into a RawImage reads nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <type_traits>

#include "zorva/raw/raw_image.h"

namespace zorva::raw::libraw {

// LibRaw's per-position black table (LIBRAW_CBLACK_SIZE).
inline constexpr std::size_t CBLACK_SIZE = 4104;

struct Facts {
    // Sizes and margins, LibRaw's visible area, its crop in raw coordinates.
    std::uint32_t raw_width = 0, raw_height = 0, top_margin = 0, left_margin = 0, width = 0, height = 0;
    std::uint32_t crop_left = 0, crop_top = 0, crop_width = 0, crop_height = 0;
    double pixel_aspect = 1.0;
    std::int32_t flip = 0;
    // Colour layout: dcraw's filter word, the colour names, the X-Trans pattern.
    std::uint32_t filters = 0;
    std::int32_t colors = 0;
    char cdesc[5] = {};
    std::int8_t xtrans[6][6] = {};
    // Levels and colour.
    std::uint32_t black = 0, maximum = 0;
    std::uint32_t cblack[CBLACK_SIZE] = {};
    float cam_mul[4] = {};
    float cam_xyz[4][3] = {};
    std::int32_t dng_illuminant[2] = {};
    float dng_matrix[2][4][3] = {};
    // Samples per pixel of the decoded data (1 mosaic, 3 RGB); 0 after a metadata-only read.
    std::uint32_t planes = 0;
};
static_assert(std::is_trivially_copyable_v<Facts>);

// Where the samples go: asked once for `count` 16-bit values, it gives that much room, or
// nothing when it cannot.
using SampleSink = std::function<std::span<std::uint16_t>(std::size_t count)>;

// Opens the bytes with LibRaw and, unless metadata_only, unpacks them and copies the samples
// (margins kept, pixels interleaved) into the sink. LibRaw runs in the calling process: only
// the helper program and the in-process comparison call this.
std::expected<Facts, RawError> read(std::span<const std::uint8_t> bytes, bool metadata_only, RawFormat format,
                                    std::uint64_t max_bytes, const SampleSink& sink);

// The facts and samples as the validated image of `format`; the file's metadata comes from our
// own readers over `bytes`.
std::expected<RawImage, RawError> map_image(const Facts& facts, std::vector<std::uint16_t> samples,
                                            bool metadata_only, RawFormat format, std::uint64_t max_bytes,
                                            std::span<const std::uint8_t> bytes);

}  // namespace zorva::raw::libraw
