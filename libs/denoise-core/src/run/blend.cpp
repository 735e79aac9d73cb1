// Adding a finished tile into the run's sums with weights that taper towards its neighbours.

#include <algorithm>
#include <vector>

#include "zorva/denoise_core/run/run.h"

namespace zorva::denoise_core::run {

namespace {

// Maps 0 to 0 and 1 to 1 with a flat slope at both ends; 0.25 gives 0.15625 and 0.75 gives
// 0.84375, so mirrored inputs add up to 1.
float smoothstep(float s) { return s * s * (3.0f - 2.0f * s); }

// Weights along one axis of the tile; an edge at the picture's border keeps 1 to the end.
std::vector<float> edge_weights(std::size_t T, std::size_t overlap, bool low_side, bool high_side) {
    // At least 1, because an overlap of 0 would divide by zero below.
    const auto ramp = static_cast<float>(std::max<std::size_t>(overlap, 1));
    const auto side = [&](std::size_t k) {
        // The half puts the sample at the cell's centre: with overlap 4, k = 0 gives 0.125 and a
        // weight of about 0.043. The floor of 0.001 keeps each weight above zero, so the later
        // division has something to divide by.
        return std::max(smoothstep(std::min((static_cast<float>(k) + 0.5f) / ramp, 1.0f)), 0.001f);
    };
    std::vector<float> w(T);
    for (std::size_t k = 0; k < T; ++k) w[k] = std::min(low_side ? side(k) : 1.0f, high_side ? side(T - 1 - k) : 1.0f);
    return w;
}

}  // namespace

void blend_tile(std::span<const float> output, const RunBuffers& sums, bayer::Layout layout, const TilePlace& p,
                const RunOptions& options) {
    const std::size_t T = options.tile, side = 2 * T, plane = side * side;
    const auto across = edge_weights(T, options.overlap, p.left, p.right);
    const auto down = edge_weights(T, options.overlap, p.top, p.bottom);
    for (std::size_t i = 0; i < T && p.y + i < sums.cells_y; ++i) {
        for (std::size_t j = 0; j < T && p.x + j < sums.cells_x; ++j) {
            const float w = across[j] * down[i];
            // Added once per cell, not per pixel: the up to four pixels of a cell share this
            // weight when the run is normalised.
            sums.weight[(p.y + i) * sums.cells_x + p.x + j] += w;
            for (std::size_t dy = 0; dy < 2; ++dy) {
                const std::size_t my = 2 * (p.y + i) + dy;  // + red_y: the row before the shift
                // The values are unsigned, so the comparison must come before the subtraction,
                // which would otherwise wrap.
                if (my < layout.red_y || my - layout.red_y >= sums.height) continue;
                for (std::size_t dx = 0; dx < 2; ++dx) {
                    const std::size_t mx = 2 * (p.x + j) + dx;
                    if (mx < layout.red_x || mx - layout.red_x >= sums.width) continue;
                    const std::size_t at = (2 * i + dy) * side + 2 * j + dx;
                    raster::Rgb& c = sums.colour[(my - layout.red_y) * sums.width + mx - layout.red_x];
                    // The output is planar: red, green and blue follow one another, each side ×
                    // side numbers.
                    c.r += w * output[at];
                    c.g += w * output[plane + at];
                    c.b += w * output[2 * plane + at];
                }
            }
        }
    }
}

}  // namespace zorva::denoise_core::run
