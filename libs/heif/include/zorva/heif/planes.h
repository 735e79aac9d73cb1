// Decoded pictures and the planes the colour conversion reads: one picture, or the tiles of a
// grid presented as one picture of the grid's output size.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "zorva/heif/container.h"
#include "zorva/heif/error.h"

namespace zorva::heif {

// Horizontal and vertical chroma subsampling shifts of a chroma format.
inline unsigned chroma_hs(std::uint8_t cf) noexcept { return cf == 1 || cf == 2 ? 1 : 0; }
inline unsigned chroma_vs(std::uint8_t cf) noexcept { return cf == 1 ? 1 : 0; }
// Chroma plane size for a luma size (0 for monochrome).
std::uint32_t chroma_width(std::uint32_t w, std::uint8_t cf) noexcept;
std::uint32_t chroma_height(std::uint32_t h, std::uint8_t cf) noexcept;

struct Picture {
    std::uint32_t width = 0;   // luma samples
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 8;
    std::uint8_t chroma_format = 1;  // 0 mono, 1 4:2:0, 2 4:2:2, 3 4:4:4
    std::array<std::vector<std::uint16_t>, 3> planes;  // Y, Cb, Cr
    std::array<std::size_t, 3> stride{};               // samples

    // A plane's row of `n` samples, when it lies wholly inside the plane.
    std::optional<std::span<const std::uint16_t>> row(unsigned plane, std::uint32_t r, std::uint32_t n) const noexcept;
};

// Refused when a plane is shorter or narrower than the picture's size requires.
Result<void> validate(const Picture& p);

class TileCanvas {
public:
    // Refused unless the tile count is rows x columns, the tiles share size and pixel format,
    // they cover the output size, and every tile origin falls on a chroma sample.
    static Result<TileCanvas> make(const HeifGrid& grid, std::vector<Picture> tiles);

    std::uint32_t width() const noexcept { return grid_.output_width; }
    std::uint32_t height() const noexcept { return grid_.output_height; }
    std::uint8_t bit_depth() const noexcept { return tiles_.front().bit_depth; }
    std::uint8_t chroma_format() const noexcept { return tiles_.front().chroma_format; }
    // Row r of a plane, `n` samples long, assembled from the tiles into `scratch`.
    std::optional<std::span<const std::uint16_t>> row(unsigned plane, std::uint32_t r, std::uint32_t n,
                                                      std::span<std::uint16_t> scratch) const noexcept;

private:
    HeifGrid grid_;
    std::vector<Picture> tiles_;
};

class Planes {
public:
    explicit Planes(Picture p) : v_(std::move(p)) {}
    explicit Planes(TileCanvas c) : v_(std::move(c)) {}

    std::uint32_t width() const noexcept;
    std::uint32_t height() const noexcept;
    std::uint8_t bit_depth() const noexcept;
    std::uint8_t chroma_format() const noexcept;
    // Row r of plane 0 (luma, n = width) or 1, 2 (chroma, n = chroma width); a view into
    // the picture or the row assembled in `scratch` (at least n long).
    std::optional<std::span<const std::uint16_t>> row(unsigned plane, std::uint32_t r, std::uint32_t n,
                                                      std::span<std::uint16_t> scratch) const noexcept;

private:
    std::variant<Picture, TileCanvas> v_;
};

}  // namespace zorva::heif
