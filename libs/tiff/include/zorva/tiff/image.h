// The strip or tile layout of one IFD, and its chunks as file ranges with pixel rectangles.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "zorva/tiff/tiff.h"

namespace zorva::tiff {

struct Strips {
    std::uint32_t rows_per_strip = 1;
    friend bool operator==(const Strips&, const Strips&) = default;
};
struct Tiles {
    std::uint32_t tile_width = 1;
    std::uint32_t tile_length = 1;
    friend bool operator==(const Tiles&, const Tiles&) = default;
};
using Layout = std::variant<Strips, Tiles>;

struct Chunk {
    std::uint64_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    std::uint16_t plane = 0;
    friend bool operator==(const Chunk&, const Chunk&) = default;
};

struct ImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::vector<std::uint16_t> bits{1};
    std::uint16_t sample_format = 1;
    std::uint16_t compression = 1;
    std::uint16_t photometric = 1;
    std::uint16_t planar = 1;
    std::uint16_t predictor = 1;
    std::uint32_t subfile = 0;
    Layout layout = Strips{};
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> byte_counts;

    static std::expected<ImageInfo, TiffError> from_ifd(const Ifd& ifd);

    // The strips or tiles in `offsets` order; `file_length` bounds inferred byte counts.
    std::vector<Chunk> chunks(std::uint64_t file_length) const;

    friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

// The chunk's bytes inside `bytes`, clipped at its end; absent when the chunk starts at or
// past the end.
std::optional<std::span<const std::uint8_t>> chunk_bytes(std::span<const std::uint8_t> bytes, const Chunk& chunk);

}  // namespace zorva::tiff
