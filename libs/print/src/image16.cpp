/*
 * Allocates and resizes 16-bit RGB images. A resize first works out, for each axis, which source
 * pixels feed each output pixel and with what weight, then applies the columns and the rows in two
 * passes. Both passes run row by row in parallel, and allocation failures come back as errors
 * rather than exceptions.
 */
#include "zorva/print/image16.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>

#include "zorva/raster/par_rows.h"

namespace zorva::print::compose {

namespace {

// Negated test, so NaN is stored as 0 too; the upper bound is checked before the cast, which would
// be undefined for larger values.
std::uint16_t stored16(float sum) {
    const float r = std::round(sum);  // halves away from zero
    if (!(r > 0)) return 0;
    return r >= 65535.0f ? 65535 : static_cast<std::uint16_t>(r);
}

}  // namespace

// One list of taps for each of the m output pixels. Shrinking averages the source pixels by
// covered area; enlarging blends the two nearest. The weights of a list add up to 1, apart from
// rounding.
WeightTable axis_weights(std::size_t n, std::size_t m) {
    WeightTable table(m);
    if (n == 0) return table;
    if (m < n) {
        // Source pixels per output pixel. From 3 to 2 it is 1.5: output 0 covers 0 to 1.5 and
        // takes 2/3 of source 0 and 1/3 of source 1.
        const double s = static_cast<double>(n) / static_cast<double>(m);
        for (std::size_t i = 0; i < m; ++i) {
            const double lo = static_cast<double>(i) * s;
            const double hi = static_cast<double>(i + 1) * s;
            const auto first = static_cast<std::size_t>(std::floor(lo));
            const auto end = std::min(n, static_cast<std::size_t>(std::ceil(hi)));
            for (std::size_t k = first; k < end; ++k) {
                const double overlap = std::min(hi, static_cast<double>(k + 1)) - std::max(lo, static_cast<double>(k));
                // Rounding in lo and hi can bring in a source pixel that is only touched; it gets
                // no tap.
                if (overlap > 0) table[i].push_back({k, static_cast<float>(overlap / s)});
            }
        }
        return table;
    }
    const auto last = static_cast<double>(n - 1);
    for (std::size_t i = 0; i < m; ++i) {
        // Pixel centres are lined up, hence the two halves. From 2 to 4, output 1 lands at 0.25
        // and takes 3/4 of source 0 and 1/4 of source 1.
        const double c = (static_cast<double>(i) + 0.5) * static_cast<double>(n) / static_cast<double>(m) - 0.5;
        const double f = std::floor(c);
        const auto t = static_cast<float>(c - f);
        // At the borders both taps may name the same pixel: output 0 of that example lands at
        // -0.25, and both weights go to source 0.
        const auto a = static_cast<std::size_t>(std::clamp(f, 0.0, last));
        const auto b = static_cast<std::size_t>(std::clamp(f + 1, 0.0, last));
        table[i] = {{a, 1.0f - t}, {b, t}};
    }
    return table;
}

PrintResult<Image16> Image16::filled(std::size_t width, std::size_t height,
                                                    std::array<std::uint16_t, 3> colour) {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    // Divides rather than multiplies, so the test itself can't overflow; the width check avoids
    // dividing by zero.
    if (width != 0 && height > most / width / 3) return too_large(std::string(IMAGE_TOO_LARGE));
    const std::size_t count = width * height * 3;
    Image16 image;
    try {
        image.pixels.reserve(count);
    } catch (const std::bad_alloc&) {
        return too_large(std::string(NO_MEMORY_FOR_PAGE));
    } catch (const std::length_error&) {
        return too_large(std::string(NO_MEMORY_FOR_PAGE));
    }
    image.pixels.resize(count);  // within the reserved memory: cannot fail
    // resize() has already zeroed the samples, so black needs no second pass.
    if (colour != std::array<std::uint16_t, 3>{0, 0, 0}) {
        std::uint16_t* p = image.pixels.data();
        for (std::size_t i = 0; i < count; i += 3) {
            p[i] = colour[0];
            p[i + 1] = colour[1];
            p[i + 2] = colour[2];
        }
    }
    image.width = width;
    image.height = height;
    return image;
}

// Each axis picks its own method, so one call can shrink the width while it enlarges the height.
PrintResult<Image16> Image16::resized(std::size_t w, std::size_t h) const {
    if (width == 0 || height == 0 || w == 0 || h == 0) return invalid(std::string(EMPTY_IMAGE));
    if (w == width && h == height) return *this;
    const WeightTable columns = axis_weights(width, w);
    const WeightTable rows = axis_weights(height, h);

    // The intermediate image has the new width and the old height, already rounded to 16 bits.
    auto across = filled(w, height, {0, 0, 0});
    if (!across) return std::unexpected(std::move(across.error()));
    raster::par_rows(across->pixels, w * 3, [&](std::size_t y, std::span<std::uint16_t> out) {
        const std::uint16_t* src = pixels.data() + y * width * 3;
        for (std::size_t x = 0; x < w; ++x) {
            float r = 0, g = 0, b = 0;
            for (const Tap& tap : columns[x]) {
                const std::uint16_t* p = src + tap.source * 3;
                r += tap.weight * static_cast<float>(p[0]);
                g += tap.weight * static_cast<float>(p[1]);
                b += tap.weight * static_cast<float>(p[2]);
            }
            out[x * 3] = stored16(r);
            out[x * 3 + 1] = stored16(g);
            out[x * 3 + 2] = stored16(b);
        }
    });

    auto result = filled(w, h, {0, 0, 0});
    if (!result) return std::unexpected(std::move(result.error()));
    const std::size_t stride = w * 3;
    raster::par_rows(result->pixels, stride, [&](std::size_t y, std::span<std::uint16_t> out) {
        const std::vector<Tap>& taps = rows[y];
        // Runs over samples, not pixels: the same row weights hold for all three channels.
        for (std::size_t v = 0; v < stride; ++v) {
            float sum = 0;
            for (const Tap& tap : taps) sum += tap.weight * static_cast<float>(across->pixels[tap.source * stride + v]);
            out[v] = stored16(sum);
        }
    });
    return result;
}

}  // namespace zorva::print::compose
