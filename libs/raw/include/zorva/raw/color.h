// Camera colour: illuminant weights, camera <-> XYZ matrices, the camera transform for a
// white, camera neutral <-> white, the as-shot white and re-rendering for another white.
// All pure functions in 64-bit floats; none fails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "zorva/color/matrix.h"
#include "zorva/raw/color_data.h"

namespace zorva::raw::color {

using zorva::color::Mat3;
using zorva::color::Xy;

struct CameraTransform {
    Mat3 matrix;  // white-balanced camera RGB -> linear Rec. 2020 (D65)
    Xy white;
    double baseline_exposure = 0;
    std::array<float, 3> gains{1, 1, 1};  // camera R, G, B; the smallest is 1
    bool no_matrix = false;               // no colour matrix: the camera is taken as linear sRGB
};

// Colour temperature of an EXIF light-source code, or none for codes outside the table.
std::optional<double> light_source_kelvin(std::uint16_t code) noexcept;

bool has_matrix(const ColorData& data) noexcept;

// Weight of calibration illuminant 1 (in 0..1) for a white, interpolated in mired.
double illuminant_weight(const ColorData& data, Xy white) noexcept;

// Analog balance times the weighted camera calibration.
Mat3 ab_cc(const ColorData& data, double w) noexcept;

Mat3 xyz_to_camera(const ColorData& data, Xy white) noexcept;
Mat3 camera_to_xyz_d50(const ColorData& data, Xy white) noexcept;
CameraTransform camera_transform_of(const ColorData& data, Xy white) noexcept;

// The white under which a camera neutral is neutral (fixed-point iteration from D50).
Xy neutral_to_xy(const ColorData& data, const std::array<double, 3>& neutral) noexcept;

// The white under which a working-space colour rendered for `current` would be neutral.
std::optional<Xy> neutral_white(const ColorData& data, const std::array<double, 3>& color, Xy current) noexcept;

// The as-shot white of a raw image's colour data and its optional as-shot multipliers.
Xy as_shot_white_xy_of(const ColorData& data, const std::optional<std::array<float, 3>>& multipliers) noexcept;

// Linear Rec. 2020 -> linear Rec. 2020 re-rendering a colour from one white to another.
std::optional<Mat3> rebalance(const ColorData& data, Xy from, Xy to) noexcept;

}  // namespace zorva::raw::color
