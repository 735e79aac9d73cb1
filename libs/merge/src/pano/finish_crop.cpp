// The automatic crop: the largest rectangle of fully covered blocks, by the histogram method
// over the rows of the block grid.
#include <algorithm>

#include "zorva/merge/pano/finish.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::pano::finish {

// Reduces the coverage to a grid of flags, where a block counts only if all its pixels are
// covered, and then scans that grid row by row. Each row updates the run of valid blocks above
// every column, and a stack of rising heights finds the widest rectangle each height allows. The
// best one is scaled back to pixels; without any valid block there is no crop.
std::optional<CropRect> auto_crop(const raster::Plane& coverage) {
    const std::size_t w = coverage.width(), h = coverage.height();
    if (w == 0 || h == 0) return std::nullopt;
    // Limits the grid to 1500 blocks on the longer side: 6000 pixels give blocks of 4.
    const std::size_t g = std::max<std::size_t>((std::max(w, h) + 1499) / 1500, 1);
    const std::size_t cols = (w + g - 1) / g, rows = (h + g - 1) / g;

    // One flag per block, each task the blocks of its own grid row.
    std::vector<unsigned char> valid(cols * rows);
    raster::par_rows(std::span<unsigned char>(valid), cols, [&](std::size_t j, std::span<unsigned char> flags) {
        std::fill(flags.begin(), flags.end(), 1);
        for (std::size_t y = j * g; y < std::min(j * g + g, h); ++y) {
            const auto row = coverage.row(y);
            for (std::size_t i = 0; i < cols; ++i) {
                if (!flags[i]) continue;
                const auto end = row.begin() + static_cast<std::ptrdiff_t>(std::min(i * g + g, w));
                if (std::any_of(row.begin() + static_cast<std::ptrdiff_t>(i * g), end, [](float c) { return c < 0.999f; }))
                    flags[i] = 0;
            }
        }
    });

    std::vector<std::size_t> heights(cols, 0), stack;
    stack.reserve(cols + 1);
    std::size_t best = 0, left = 0, top = 0, width = 0, height = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < cols; ++i) heights[i] = valid[r * cols + i] ? heights[i] + 1 : 0;
        stack.clear();
        for (std::size_t k = 0; k <= cols; ++k) {
            // The extra zero height past the last column empties the stack, so rectangles touching
            // the right edge are measured too.
            const std::size_t at_k = k < cols ? heights[k] : 0;
            while (!stack.empty() && heights[stack.back()] > at_k) {
                const std::size_t hgt = heights[stack.back()];
                stack.pop_back();
                // The popped height reaches left to just after the next lower or equal column.
                const std::size_t l = stack.empty() ? 0 : stack.back() + 1;
                const std::size_t area = hgt * (k - l);
                if (area > best) {
                    best = area;
                    left = l;
                    top = r + 1 - hgt;
                    width = k - l;
                    height = hgt;
                }
            }
            stack.push_back(k);
        }
    }
    if (best == 0) return std::nullopt;
    const std::size_t x = left * g, y = top * g;
    // The last block may be partial, so the size is cut at the image edge.
    return CropRect{x, y, std::min(w - x, width * g), std::min(h - y, height * g)};
}

}  // namespace zorva::merge::pano::finish
