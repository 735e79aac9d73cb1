// ColorData: the camera colour description of one raw image (DNG colour tags or a built-in
// record). Every matrix is optional; an absent one stays absent. A plain value that owns all
// its data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "zorva/color/matrix.h"
#include "zorva/raw/gain_table.h"
#include "zorva/raw/kelvin_presets.h"
#include "zorva/raw/profile.h"

namespace zorva::raw {

struct ColorData {
    // XYZ -> camera RGB for calibration illuminants 1 and 2.
    std::optional<zorva::color::Mat3> color_matrix1;
    std::optional<zorva::color::Mat3> color_matrix2;
    // White-balanced camera RGB -> XYZ (D50).
    std::optional<zorva::color::Mat3> forward_matrix1;
    std::optional<zorva::color::Mat3> forward_matrix2;
    // Reference camera RGB -> this camera's RGB.
    std::optional<zorva::color::Mat3> camera_calibration1;
    std::optional<zorva::color::Mat3> camera_calibration2;
    std::optional<std::array<double, 3>> analog_balance;
    std::optional<std::array<double, 3>> as_shot_neutral;
    std::optional<zorva::color::Xy> as_shot_xy;
    double baseline_exposure = 0;
    std::optional<double> baseline_sharpness;
    profile::ProfileLook camera_profile;
    std::optional<kelvin_presets::KelvinPresets> kelvin_presets;
    std::optional<gaintable::GainTableMap> gain_table_map;
    std::uint16_t calibration_illuminant1 = 0;  // EXIF light-source codes, 0 when absent
    std::uint16_t calibration_illuminant2 = 0;

    friend bool operator==(const ColorData&, const ColorData&) = default;
};

}  // namespace zorva::raw
