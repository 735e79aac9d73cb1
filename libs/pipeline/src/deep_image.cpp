// The 8-bit copy of a finished high-precision image, and its histogram.

#include <cmath>

#include "zorva/pipeline/output.h"
#include "zorva/raster/par_rows.h"

namespace zorva::pipeline::output {

namespace {

// Row y of the 8-bit copy into `row` (the image's width): pixels past the samples as zeros.
void rgba8_row(const DeepImage& deep, std::size_t y, std::span<raster::Rgba8> row) {
    std::visit(
        [&](const auto& samples) {
            using T = typename std::decay_t<decltype(samples)>::value_type;
            const std::size_t n = samples.size() / 3;
            const OutputTrc trc = trc_of(deep.space);
            const auto byte = [&](T v) -> std::uint8_t {
                if constexpr (std::is_same_v<T, float>) {
                    const float q = std::floor(trc.encode(v) * 255.0f + 0.5f);
                    return static_cast<std::uint8_t>(std::fmin(q, 255.0f));
                } else {
                    return static_cast<std::uint8_t>((std::uint32_t{v} * 255u + 32767u) / 65535u);
                }
            };
            for (std::size_t x = 0; x < row.size(); ++x) {
                const std::size_t j = y * deep.width + x;
                if (j >= n) {
                    row[x] = {0, 0, 0, 0};
                    continue;
                }
                const T* s = samples.data() + 3 * j;
                row[x] = {byte(s[0]), byte(s[1]), byte(s[2]), 255};
            }
        },
        deep.samples);
}

}  // namespace

raster::Rgba8Image DeepImage::to_rgba8() const {
    // Left unset and written row by row in parallel: a full-size picture's pages are then first
    // touched by many threads.
    raster::Rgba8Image out(width, height, raster::PixelVec<raster::Rgba8>(width * height));
    raster::par_rows(out.pixels(), width, [&](std::size_t y, std::span<raster::Rgba8> row) { rgba8_row(*this, y, row); });
    return out;
}

raster::Histogram DeepImage::histogram() const {
    return raster::Histogram::of_srgb8_rows(width, height, [&](std::size_t y, std::span<raster::Rgba8> buffer) {
        rgba8_row(*this, y, buffer);
        return static_cast<const raster::Rgba8*>(buffer.data());
    });
}

}  // namespace zorva::pipeline::output
