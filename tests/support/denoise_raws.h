// Raw photos for the denoise tests: 14-bit samples above a black level, written as a DNG; and
// the demosaic the stand-in models give a tile.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "zorva/raw/dngwrite.h"

namespace denoise_raws {

inline constexpr std::uint16_t BLACK = 512, WHITE = 16383;

// Samples row by row, `samples_per_pixel` to a pixel; no pattern for data already RGB.
inline std::vector<std::uint8_t> raw_dng(std::size_t width, std::size_t height, std::optional<zorva::raw::Cfa> cfa,
                                         std::size_t samples_per_pixel, std::vector<std::uint16_t> samples) {
    zorva::raw::RawImage img;
    img.width = width;
    img.height = height;
    img.cfa = std::move(cfa);
    img.samples_per_pixel = samples_per_pixel;
    img.bits_per_sample = 14;
    img.black = zorva::raw::BlackLevel::uniform(BLACK);
    img.white = {float{WHITE}};
    img.active_area = {0, 0, width, height};
    img.default_crop = {0, 0, width, height};
    img.metadata.make = "Kelvara";
    img.metadata.model = "Denoise Test";
    img.color.color_matrix1 = zorva::color::REC2020.from_xyz();
    img.color.calibration_illuminant1 = 21;
    img.color.as_shot_neutral = std::array<double, 3>{1.0, 1.0, 1.0};
    img.data = std::move(samples);
    auto dng = zorva::raw::dngwrite::write_dng(img, {});
    if (!dng) throw std::runtime_error("write_dng: " + dng.error().message());
    return std::move(*dng);
}

// A packed tile of side n demosaiced nearest-neighbour: each cell's red, mean green and blue
// spread over its four output pixels.
inline std::vector<float> nearest_demosaic(std::span<const float> tile, std::size_t n) {
    const std::size_t plane = n * n, out_side = 2 * n;
    std::vector<float> out(12 * plane);
    for (std::size_t y = 0; y < out_side; ++y)
        for (std::size_t x = 0; x < out_side; ++x) {
            const std::size_t cell = (y / 2) * n + x / 2, at = y * out_side + x;
            out[at] = tile[cell];
            out[4 * plane + at] = (tile[plane + cell] + tile[2 * plane + cell]) / 2;
            out[8 * plane + at] = tile[3 * plane + cell];
        }
    return out;
}

}  // namespace denoise_raws
