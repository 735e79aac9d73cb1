#pragma once
// Vibrance and saturation of the whole picture.

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct ColorAdj {
    // Colours of OkLab chroma at or above this are left alone by vibrance.
    static constexpr double VIBRANCE_CHROMA_LIMIT = 0.22;
    // Positive vibrance acts less on hues near this sRGB hue (orange-red), in degrees.
    static constexpr double VIBRANCE_PROTECTED_HUE_DEG = 25.0;

    double vibrance = 0.0;
    double saturation = 0.0;  // chroma scale 1 + saturation/100

    friend bool operator==(const ColorAdj&, const ColorAdj&) = default;
};

constexpr auto json_record(std::type_identity<ColorAdj>) {
    return json::record("ColorAdj", json::field("vibrance", &ColorAdj::vibrance),
                        json::field("saturation", &ColorAdj::saturation));
}

}  // namespace zorva::develop::settings
