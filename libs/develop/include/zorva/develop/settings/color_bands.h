#pragma once
// The eight hue bands shared by the colour mixer and the black-and-white mix. The index
// numbers the bands in this order, which is also the JSON key and positional order.

#include <array>
#include <cstddef>
#include <string_view>

namespace zorva::develop::settings {

inline constexpr std::size_t BAND_COUNT = 8;

inline constexpr std::array<std::string_view, BAND_COUNT> BAND_KEYS{"red",  "orange", "yellow", "green",
                                                                    "aqua", "blue",   "purple", "magenta"};

// Centre of each band as an sRGB hue in degrees; the render places it at the OkLab hue of
// the fully saturated sRGB colour of that hue. Magenta blends into red.
inline constexpr std::array<double, BAND_COUNT> BAND_HUES_DEG{0.0, 30.0, 60.0, 120.0, 180.0, 225.0, 270.0, 315.0};

}  // namespace zorva::develop::settings
