/*
 * Fits a requested pixel window into an image so that the result always covers at least one pixel.
 */
#include "zorva/pipeline/request.h"

#include <algorithm>

namespace zorva::pipeline {

PixelWindow PixelWindow::clamped(std::uint64_t image_width, std::uint64_t image_height) const noexcept {
    const auto last = [](std::uint64_t n) { return n == 0 ? 0 : n - 1; };
    PixelWindow w;
    w.x = std::min(x, last(image_width));
    w.y = std::min(y, last(image_height));
    // Uses the clamped x, so the subtraction cannot wrap: x 120, width 50 in a 100-wide image
    // gives x 99, width 1.
    w.width = width == 0 ? 1 : std::min(width, std::max<std::uint64_t>(image_width, 1) - w.x);
    w.height = height == 0 ? 1 : std::min(height, std::max<std::uint64_t>(image_height, 1) - w.y);
    return w;
}

}  // namespace zorva::pipeline
