/*
 * Finds the red sample's place in a 2×2 Bayer cell and cuts square tiles of such cells out of a
 * mosaic as four colour planes. The layout shifts the cell grid so that cells start on red, and
 * reflect() supplies samples beyond the mosaic's edges. pack_tile() checks sizes and coordinates
 * first, so its loops can index without further tests.
 */
#include "zorva/denoise_core/bayer.h"

#include <array>
#include <limits>

namespace zorva::denoise_core::bayer {

std::optional<Layout> Layout::from_cell(std::uint8_t top_left, std::uint8_t top_right, std::uint8_t bottom_left,
                                        std::uint8_t bottom_right) {
    const std::array<std::uint8_t, 4> codes{top_left, top_right, bottom_left, bottom_right};
    std::optional<std::size_t> red, blue;
    std::size_t greens = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (codes[i] == 0 && !red) red = i;
        if (codes[i] == 2 && !blue) blue = i;
        greens += codes[i] == 1 ? 1 : 0;
    }
    // Red and blue must lie on a diagonal, where the positions add up to 3 (0 + 3 or 1 + 2). Codes
    // 1, 2, 0, 1 give blue 1 and red 2, hence red_x 0 and red_y 1.
    if (!red || !blue || *red + *blue != 3 || greens != 2) return std::nullopt;
    return Layout{*red % 2, *red / 2};
}

// Mirrors about the edge samples without repeating them: for n = 5 the period is 8, so −1 becomes
// 7 and then 1, and 5 becomes 3.
std::size_t reflect(std::int64_t v, std::size_t n) {
    if (n <= 1) return 0;
    const auto period = static_cast<std::int64_t>(2 * n - 2);
    std::int64_t m = v % period;
    if (m < 0) m += period;
    const auto u = static_cast<std::size_t>(m);
    return u < n ? u : static_cast<std::size_t>(period) - u;
}

bool pack_tile(std::span<const float> mosaic, std::size_t width, std::size_t height, Layout layout, std::size_t x,
               std::size_t y, std::size_t tile, std::span<float> out) {
    constexpr auto LIMIT = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    std::size_t area = 0, pixels = 0;
    // Keeping the area below 2^62 means that 4 * area can't wrap in the size check below.
    if (tile == 0 || __builtin_mul_overflow(tile, tile, &area) || area >= (std::size_t{1} << 62)) return false;
    if (width == 0 || height == 0 || layout.red_x > 1 || layout.red_y > 1) return false;
    if (__builtin_mul_overflow(width, height, &pixels) || pixels != mosaic.size() || out.size() != 4 * area) return false;
    // The last doubled coordinate, 2(x + tile − 1) + 1, must fit, and so every one before it.
    std::size_t last_x = 0, last_y = 0;
    if (__builtin_add_overflow(x, tile - 1, &last_x) || last_x > (LIMIT - 1) / 2) return false;
    if (__builtin_add_overflow(y, tile - 1, &last_y) || last_y > (LIMIT - 1) / 2) return false;

    constexpr std::size_t OFFSETS[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const auto rx = static_cast<std::int64_t>(layout.red_x), ry = static_cast<std::int64_t>(layout.red_y);
    // With red_x = 1, cell 0 begins at column −1, which reflects to column 1. For sides of two or
    // more, reflection keeps odd and even apart, so each plane stays one colour.
    for (std::size_t k = 0; k < 4; ++k) {
        const auto dx = static_cast<std::int64_t>(OFFSETS[k][0]), dy = static_cast<std::int64_t>(OFFSETS[k][1]);
        float* plane = out.data() + k * area;
        for (std::size_t r = 0; r < tile; ++r) {
            const std::size_t sy = reflect(2 * static_cast<std::int64_t>(y + r) - ry + dy, height);
            const float* row = mosaic.data() + sy * width;
            for (std::size_t c = 0; c < tile; ++c)
                plane[r * tile + c] = row[reflect(2 * static_cast<std::int64_t>(x + c) - rx + dx, width)];
        }
    }
    return true;
}

}  // namespace zorva::denoise_core::bayer
