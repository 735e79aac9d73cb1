#pragma once
// The 16-bit RGB buffer print composition works in: every page, and each rendered photo while
// it is placed. Made in one colour, and resampled to an exact size by separable weight tables
// (an area average when shrinking, a bilinear interpolation with aligned pixel centres when
// enlarging). Buffers are allocated so that a failure is an error text, not the end of the
// program: a page too large for the machine is reported.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/print/error.h"

namespace zorva::print::compose {

inline constexpr std::string_view IMAGE_TOO_LARGE = "image too large";
inline constexpr std::string_view NO_MEMORY_FOR_PAGE = "not enough memory for the page";
inline constexpr std::string_view EMPTY_IMAGE = "empty image";

struct Tap {
    std::size_t source = 0;
    float weight = 0;
    friend bool operator==(const Tap&, const Tap&) = default;
};
// One entry per output position, its taps in increasing source position.
using WeightTable = std::vector<std::vector<Tap>>;

WeightTable axis_weights(std::size_t source_length, std::size_t output_length);

struct Image16 {
    std::vector<std::uint16_t> pixels;  // R, G, B interleaved, rows from the top
    std::size_t width = 0;
    std::size_t height = 0;

    // A width or height of 0 gives an empty image.
    static print::PrintResult<Image16> filled(std::size_t width, std::size_t height,
                                                      std::array<std::uint16_t, 3> colour);
    // Each output value is its taps summed in 32-bit float in tap order, rounded (halves away
    // from zero) and clamped; a horizontal pass over the source rows, then a vertical one.
    print::PrintResult<Image16> resized(std::size_t width, std::size_t height) const;

    std::uint16_t* at(std::size_t x, std::size_t y) { return pixels.data() + (y * width + x) * 3; }
    const std::uint16_t* at(std::size_t x, std::size_t y) const { return pixels.data() + (y * width + x) * 3; }
};

}  // namespace zorva::print::compose
