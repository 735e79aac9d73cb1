// The 8-bit copy of a finished high-precision image.

#include <cmath>

#include "zorva/pipeline/output.h"
#include "zorva/raster/par_rows.h"

namespace zorva::pipeline::output {

raster::Rgba8Image DeepImage::to_rgba8() const {
    // Left unset and written row by row in parallel (pixels past the samples as zeros): a
    // full-size picture's pages are then first touched by many threads.
    raster::Rgba8Image out(width, height, raster::PixelVec<raster::Rgba8>(width * height));
    const std::size_t w = width;
    std::visit(
        [&](const auto& samples) {
            using T = typename std::decay_t<decltype(samples)>::value_type;
            const std::size_t n = std::min(samples.size() / 3, out.pixel_count());
            const OutputTrc trc = trc_of(space);
            const auto byte = [&](T v) -> std::uint8_t {
                if constexpr (std::is_same_v<T, float>) {
                    const float q = std::floor(trc.encode(v) * 255.0f + 0.5f);
                    return static_cast<std::uint8_t>(std::fmin(q, 255.0f));
                } else {
                    return static_cast<std::uint8_t>((std::uint32_t{v} * 255u + 32767u) / 65535u);
                }
            };
            raster::par_rows(out.pixels(), w, [&](std::size_t y, std::span<raster::Rgba8> row) {
                for (std::size_t x = 0; x < row.size(); ++x) {
                    const std::size_t j = y * w + x;
                    if (j >= n) {
                        row[x] = {0, 0, 0, 0};
                        continue;
                    }
                    const T* s = samples.data() + 3 * j;
                    row[x] = {byte(s[0]), byte(s[1]), byte(s[2]), 255};
                }
            });
        },
        samples);
    return out;
}

}  // namespace zorva::pipeline::output
