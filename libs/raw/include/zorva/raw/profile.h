// The camera profile of a raw file's colour data and its tables prepared for one white.
#pragma once

#include <array>
#include <optional>

#include "zorva/color/matrix.h"
#include "zorva/raw/hsv_table.h"
#include "zorva/raw/tone_curve.h"

namespace zorva::raw::profile {

struct ProfileLook {
    // Hue/saturation maps for calibration illuminants 1 and 2.
    std::array<std::optional<HsvTable>, 2> hue_sat_maps;
    std::optional<HsvTable> look_table;
    std::optional<ToneCurve> tone_curve;

    // The map for a white whose illuminant-1 weight is w: both maps blended (map 1 when their
    // sizes differ), else the one present.
    std::optional<HsvTable> hue_sat_for(double w) const;

    friend bool operator==(const ProfileLook&, const ProfileLook&) = default;
};

// Linear ProPhoto RGB (D50), the space the profile tables work in.
inline constexpr zorva::color::RgbSpace PROFILE_SPACE = zorva::color::PROPHOTO_RGB;

struct ProfileTables {
    std::optional<HsvTable> hue_sat_map;
    std::optional<HsvTable> look;
    zorva::color::Mat3f to_profile;    // linear Rec. 2020 (D65) -> linear ProPhoto RGB (D50)
    zorva::color::Mat3f from_profile;  // its inverse

    // None when the profile has neither a hue/saturation map nor a look table.
    static std::optional<ProfileTables> make(const ProfileLook& look, double w);
};

}  // namespace zorva::raw::profile
