// A photographed colour chart made without a camera: the 24 patches of the ColorChecker
// Classic (X-Rite's published L*a*b* values, D50) lit by D65, taken to camera RGB through a
// camera colour matrix, mosaiced as RGGB 14-bit samples and stored by our DNG writer. The
// image quality checks and the develop benchmarks read it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zorva/color/matrix.h"
#include "zorva/raw/cfa.h"
#include "zorva/raw/raw_image.h"

namespace zorva_test::chart {

inline constexpr std::size_t COLUMNS = 6, ROWS = 4;

// L*, a*, b* (D50) of the patches, row by row from dark skin to black.
inline constexpr std::array<std::array<double, 3>, 24> LAB_D50{{
    {37.54, 14.37, 14.92},  {64.66, 19.27, 17.50},  {49.32, -3.82, -22.54}, {43.46, -12.74, 22.72},
    {54.94, 9.61, -24.79},  {70.48, -32.26, -0.37}, {62.73, 35.83, 56.50},  {39.43, 10.75, -45.17},
    {50.57, 48.64, 16.67},  {30.10, 22.54, -20.87}, {71.77, -24.13, 58.19}, {71.51, 18.24, 67.37},
    {28.37, 15.42, -49.80}, {54.38, -39.72, 32.27}, {42.43, 51.05, 28.62},  {81.80, 2.67, 80.41},
    {50.63, 51.28, -14.12}, {49.57, -29.71, -28.32}, {95.19, -1.03, 2.93},  {81.29, -0.57, 0.44},
    {66.89, -0.75, -0.06},  {50.76, -0.13, 0.14},   {35.63, -0.46, -0.48},  {20.64, 0.07, -0.46},
}};

// XYZ -> camera RGB under D65: the colour matrix the DNG carries (a made-up camera whose
// red and blue overlap green as real sensors do).
inline constexpr zorva::color::Mat3 CAMERA_MATRIX{{0.7034, -0.0804, -0.1014, -0.4420, 1.2564, 0.2058,  //
                                                    -0.0851, 0.1994, 0.5758}};

inline constexpr double BLACK = 512, WHITE = 16383;
// The camera level of a perfect white's green: the chart's white patch sits about 1.3 stops
// below clipping.
inline constexpr double EXPOSURE = 0.45;

inline std::array<double, 3> xyz_of_xy(zorva::color::Xy w) { return {w.x / w.y, 1.0, (1.0 - w.x - w.y) / w.y}; }

inline std::array<double, 3> lab_to_xyz_d50(const std::array<double, 3>& lab) {
    const double fy = (lab[0] + 16.0) / 116.0, fx = fy + lab[1] / 500.0, fz = fy - lab[2] / 200.0;
    const auto inv = [](double t) { return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0); };
    const auto w = xyz_of_xy(zorva::color::D50);
    return {w[0] * inv(fx), w[1] * inv(fy), w[2] * inv(fz)};
}

// The camera's response to a D65 white, scaled so that green is 1.
inline std::array<double, 3> neutral() {
    const auto c = CAMERA_MATRIX.apply(xyz_of_xy(zorva::color::D65));
    return {c[0] / c[1], 1.0, c[2] / c[1]};
}

// Camera RGB of each patch in 0..1 of the sensor's range (before black).
inline std::array<std::array<double, 3>, 24> camera_patches() {
    const auto adapt = zorva::color::bradford(zorva::color::D50, zorva::color::D65);
    const double green = CAMERA_MATRIX.apply(xyz_of_xy(zorva::color::D65))[1];
    std::array<std::array<double, 3>, 24> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto cam = CAMERA_MATRIX.apply(adapt.apply(lab_to_xyz_d50(LAB_D50[i])));
        for (int k = 0; k < 3; ++k) out[i][k] = std::max(0.0, cam[k] / green * EXPOSURE);
    }
    return out;
}

// The chart filling a width x height RGGB mosaic, 6 x 4 patches edge to edge, with sensor
// noise of `noise` raw levels (0: none).
inline zorva::raw::RawImage raw_chart(std::size_t width, std::size_t height, double noise = 0) {
    zorva::raw::RawImage img;
    img.width = width;
    img.height = height;
    img.cfa = zorva::raw::Cfa::bayer_static("RGGB");
    img.bits_per_sample = 14;
    img.black = zorva::raw::BlackLevel::uniform(static_cast<float>(BLACK));
    img.white = {static_cast<float>(WHITE)};
    img.active_area = {0, 0, width, height};
    img.default_crop = {0, 0, width, height};
    img.metadata.make = "Zorva";
    img.metadata.model = "Chart Camera";
    img.color.color_matrix1 = CAMERA_MATRIX;
    img.color.calibration_illuminant1 = 21;  // D65
    img.color.as_shot_neutral = neutral();
    const auto patches = camera_patches();
    std::vector<std::uint16_t> samples(width * height);
    std::mt19937 rng(7);
    std::normal_distribution<double> jitter(0.0, noise > 0 ? noise : 1.0);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t patch = (y * ROWS / height) * COLUMNS + x * COLUMNS / width;
            const int channel = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
            double v = BLACK + patches[patch][static_cast<std::size_t>(channel)] * (WHITE - BLACK);
            if (noise > 0) v += jitter(rng);
            samples[y * width + x] = static_cast<std::uint16_t>(std::clamp(std::round(v), 0.0, WHITE));
        }
    img.data = std::move(samples);
    return img;
}

}  // namespace zorva_test::chart
