// Demosaicing: a normalised sensor image becomes a three-channel linear camera-RGB image.
//
//   auto rgb = zorva::raw::demosaic::demosaic(normalized, quality);
//
// Colour index c (0 red, 1 green, 2 blue) always goes to output channel c; nothing is clamped.
// Every method reads its samples through a Mosaic, whose coordinates are mirrored into the
// image, so a neighbour outside the image is never missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/base/parallel.h"
#include "zorva/raster/image.h"
#include "zorva/raw/cfa.h"
#include "zorva/raw/normalized.h"

namespace zorva::raw::demosaic {

// Reflection of a coordinate about the edge pixel, without repeating it (period 2n - 2):
// for n = 5, -1 -> 1, -2 -> 2, 5 -> 3, 6 -> 2. Every coordinate is 0 on a side of one pixel.
constexpr std::size_t mirror(std::ptrdiff_t c, std::size_t n) noexcept {
    const auto size = static_cast<std::ptrdiff_t>(n);
    if (c >= 0 && c < size) return static_cast<std::size_t>(c);
    if (n <= 1) return 0;
    const std::ptrdiff_t period = 2 * size - 2;
    std::ptrdiff_t m = c % period;
    if (m < 0) m += period;
    return static_cast<std::size_t>(m < size ? m : period - m);
}

// A read-only view of a one-sample-per-pixel colour-filter mosaic. The samples and the pattern
// are borrowed; the pattern must have sides of at least 1 and width * height cells, and the
// samples width * height values.
struct Mosaic {
    std::span<const float> samples;
    const Cfa& cfa;
    std::size_t width;
    std::size_t height;
    // Read before each row (band) of a method: once set, the rest is left black.
    const base::CancelFlag* cancel = nullptr;
    // Set by the owner of the samples when nothing reads them after the demosaic: a method may
    // give their pages back to the system once no row it has still to make reads them (they
    // then read as zeros).
    bool spend = false;

    // The pattern cell of the mirrored position.
    std::uint8_t color(std::ptrdiff_t x, std::ptrdiff_t y) const noexcept {
        const std::size_t mx = mirror(x, width), my = mirror(y, height);
        return cfa.pattern[(my % cfa.height) * cfa.width + mx % cfa.width];
    }
    // The sample at the mirrored position.
    float sample(std::ptrdiff_t x, std::ptrdiff_t y) const noexcept {
        return samples[mirror(x, width) + width * mirror(y, height)];
    }
};

// Quality 0 is the fastest. A Bayer pattern gets bilinear (quality 0, or a side below 4 pixels),
// PPG (quality 1) or AHD (quality 2 and up); any other pattern bilinear (quality 0) or the
// generic method. Without a pattern, one channel is grey and three or more are RGB.
// Never fails; a pattern or sample count that breaks the mosaic's invariants gives a black image.
// Once `cancel` is set the rows not yet made stay black (the caller reads the flag).
raster::Image<raster::Rgb> demosaic(const Normalized& image, std::uint8_t quality,
                                    const base::CancelFlag* cancel = nullptr);

// The same, for a caller done with the samples: their pages may go back to the system as the
// picture is made, so that the two are never both held whole.
raster::Image<raster::Rgb> demosaic_spending(Normalized image, std::uint8_t quality,
                                             const base::CancelFlag* cancel = nullptr);

// Which method demosaic() picks for a mosaic of this pattern and size.
enum class Method : std::uint8_t { Bilinear, Ppg, Ahd, Generic };
Method choose(const Cfa& cfa, std::size_t width, std::size_t height, std::uint8_t quality) noexcept;

}  // namespace zorva::raw::demosaic
