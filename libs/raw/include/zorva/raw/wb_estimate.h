// White-balance estimation for raw files that record no as-shot white: camera multipliers
// (gain R, 1, gain B) from the raw samples, guided by the camera's own rendering in an
// embedded preview (pixels it made neutral grey mark neutral raw data), else a grey-world
// average of the mosaic. No answer is a plain "none"; the caller then keeps no multipliers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zorva/raw/cfa.h"
#include "zorva/raw/raw_image.h"

namespace zorva::raw::wb_estimate {

// A borrowed view of a raw mosaic. The colour of sample (x, y) is the pattern cell at the
// sample's own column and row; its black is `black_level` at the active-area position
// (x - left, y - top), as everywhere else a BlackLevel is read.
struct RawArea {
    std::span<const std::uint16_t> samples;  // row after row, `stride` per row
    const Cfa& cfa;
    const BlackLevel& black_level;
    std::size_t stride = 0;
    std::size_t left = 0;
    std::size_t top = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    float white = 0;  // saturation level of the samples
};

using Multipliers = std::array<float, 3>;

// Previews above this many pixels are not used.
inline constexpr std::uint64_t MAX_PREVIEW_PIXELS = 16'777'216;
// The preview pixels are grouped into at most this many estimation cells (square groups of
// k x k pixels when the preview is larger), which bounds the cell memory to about 80 MB.
inline constexpr std::uint64_t MAX_CELLS = 2'097'152;
// The fewest neutral preview pixels an estimate from the preview needs.
inline constexpr std::size_t MIN_NEUTRAL_PIXELS = 64;

// From the file: the smallest embedded JPEG preview through from_rgb, else the grey world.
std::optional<Multipliers> as_shot(std::span<const std::uint8_t> file, const RawArea& area);

// from_rgb on a decoded preview (RGB8, interleaved), else the grey world.
std::optional<Multipliers> as_shot_rgb(std::span<const std::uint8_t> rgb, std::size_t width, std::size_t height,
                                       const RawArea& area);

// Medians of green/red and green/blue over the raw cells under neutral preview pixels.
std::optional<Multipliers> from_rgb(std::span<const std::uint8_t> rgb, std::size_t width, std::size_t height,
                                    const RawArea& area);

// Green/red and green/blue of the black-subtracted means of the unclipped samples.
std::optional<Multipliers> grey_world(const RawArea& area);

// The element at index n / 2 in the total order of doubles; `values` is reordered.
std::optional<double> median(std::span<double> values);

// (gain R, 1, gain B) when both are finite and within [0.1, 10].
std::optional<Multipliers> gains(double gain_r, double gain_b);

}  // namespace zorva::raw::wb_estimate
