#pragma once
// Where the colours of a Bayer mosaic lie, and one square tile of it packed as the four
// planes every denoise network takes.

#include <cstdint>
#include <optional>
#include <span>

namespace zorva::denoise_core::bayer {

// The column and row of the red site within the 2×2 repeat: R G / G B is (0, 0),
// G R / B G (1, 0), G B / R G (0, 1), B G / G R (1, 1).
struct Layout {
    std::size_t red_x = 0, red_y = 0;

    // From a 2×2 cell's colour codes (0 red, 1 green, 2 blue) top-left, top-right, bottom-left,
    // bottom-right; none unless the cell is one of the four Bayer arrangements.
    static std::optional<Layout> from_cell(std::uint8_t top_left, std::uint8_t top_right, std::uint8_t bottom_left,
                                           std::uint8_t bottom_right);
    friend bool operator==(const Layout&, const Layout&) = default;
};

// Folds a signed coordinate into 0 … n − 1 by mirroring about the first and last sample
// (n = 5: −1 → 1, 5 → 3, 8 → 0), so a mirrored coordinate keeps its parity when n ≥ 2.
std::size_t reflect(std::int64_t v, std::size_t n);

// Packs the tile of side `tile` cells whose first cell is (x, y) into `out`: planes red, green
// of the red rows, green of the blue rows, blue, each tile × tile row-major, samples copied as
// they are (mirrored beyond the mosaic's edges). False, writing nothing, when the arguments
// don't fit: no size, `out` not 4·tile² long, a mosaic not width × height long, a layout
// beyond 1, or coordinates past a signed 64-bit integer.
bool pack_tile(std::span<const float> mosaic, std::size_t width, std::size_t height, Layout layout, std::size_t x,
               std::size_t y, std::size_t tile, std::span<float> out);

}  // namespace zorva::denoise_core::bayer
