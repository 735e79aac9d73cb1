// Raw photos for the denoise tests: 14-bit samples above a black level, written as a DNG.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

}  // namespace denoise_raws
