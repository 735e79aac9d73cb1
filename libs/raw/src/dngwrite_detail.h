// The DNG writer's workings shared between its sources: the lossy source, the tile grid and
// the tile encoders, and the directory's tags.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "zorva/raw/dngwrite.h"
#include "zorva/tiff/writer.h"

namespace zorva::raw::dngwrite::detail {

// Kinds 0 and 1: the developed picture as 8-bit gamma codes in a three-sample RawImage.
std::expected<RawImage, RawError> lossy_source(const RawImage& image, const DngWriteOptions& options);

// A LinearRaw record of three samples per pixel: black 0, one white level, the whole image as
// active area and crop, bits_per_sample 16; the rest left as a new RawImage has it.
RawImage linear_rgb(RawData data, std::size_t width, std::size_t height, float white);

// IEEE half precision, round to nearest even; too large gives infinity, NaN 0x7E00 (signed).
std::uint16_t to_half(float v) noexcept;

// A full T x T tile grid over a width x height image; edge tiles repeat the last row and column.
struct TileGrid {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t spp = 1;
    std::size_t side = 0;

    std::size_t across() const noexcept { return (width + side - 1) / side; }
    std::size_t down() const noexcept { return (height + side - 1) / side; }
    std::size_t count() const noexcept { return across() * down(); }

    // Tile `index`'s side x side pixels, spp samples each, from `data`, into `out`.
    template <class S>
    void gather(std::span<const S> data, std::size_t index, std::vector<S>& out) const {
        const std::size_t top = index / across() * side, left = index % across() * side;
        out.resize(side * side * spp);
        S* dst = out.data();
        for (std::size_t r = 0; r < side; ++r) {
            const std::size_t y = std::min(top + r, height - 1);
            const S* row = data.data() + y * width * spp;
            for (std::size_t c = 0; c < side; ++c) {
                const S* px = row + std::min(left + c, width - 1) * spp;
                for (std::size_t p = 0; p < spp; ++p) *dst++ = px[p];
            }
        }
    }
};

using Bytes = std::vector<std::uint8_t>;

// Encoded tile `index`, or the error that ends the whole write.
using TileEncoder = std::function<std::expected<Bytes, RawError>(std::size_t index)>;

// Every tile through `encode` on the worker pool, joined in index order; the first failure
// recorded wins and the tiles not yet started are abandoned.
std::expected<std::vector<Bytes>, RawError> encode_tiles(std::size_t count, const TileEncoder& encode);

// The tile encoders, each given the tile's gathered samples (side x side x spp).
Bytes deflate_int_tile(std::vector<std::uint16_t>& samples, std::size_t side, std::size_t spp, tiff::ByteOrder order);
Bytes deflate_float_tile(std::span<const float> samples, std::size_t side, std::size_t spp, bool half);
Bytes lossless_tile(std::span<const std::uint16_t> samples, std::size_t side, std::size_t spp, std::uint32_t precision);
std::expected<Bytes, RawError> lossy_tile(std::span<const std::uint16_t> samples, std::size_t side, std::size_t spp,
                                          int quality);

// Every tag of the directory that depends on neither the storage nor the samples' layout:
// identity, levels, areas, CFA, colour and profile tags, opcode lists and XMP.
void set_description_tags(tiff::IfdBuilder& ifd, const RawImage& image, const DngWriteOptions& options,
                          bool float_samples);

}  // namespace zorva::raw::dngwrite::detail
