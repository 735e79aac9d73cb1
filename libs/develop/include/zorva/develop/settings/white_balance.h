#pragma once
// How the photo's white point is chosen, and whether the stored temperature and tint
// are absolute or relative to the as-shot white.

#include <array>
#include <optional>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

enum class WbMode { AsShot, Auto, Daylight, Cloudy, Shade, Tungsten, Fluorescent, Flash, Custom };

enum class WbScale {
    // Relative to the as-shot white: NEUTRAL_TEMP with NEUTRAL_TINT stands for it.
    Legacy,
    // Absolute correlated colour temperature and tint.
    Kelvin,
};

inline constexpr double NEUTRAL_TEMP = 6500.0;
inline constexpr double NEUTRAL_TINT = 0.0;

struct WhiteBalance {
    WbMode mode = WbMode::AsShot;
    double temp = NEUTRAL_TEMP;
    double tint = NEUTRAL_TINT;
    WbScale scale = WbScale::Legacy;  // written only when Kelvin

    friend bool operator==(const WhiteBalance&, const WhiteBalance&) = default;
};

struct WbPreset {
    double temp;
    double tint;
    friend bool operator==(const WbPreset&, const WbPreset&) = default;
};

// The lighting presets; none for as-shot, auto and custom.
constexpr std::optional<WbPreset> wb_preset(WbMode mode) {
    switch (mode) {
        case WbMode::Daylight: return WbPreset{5500.0, 10.0};
        case WbMode::Cloudy: return WbPreset{6500.0, 10.0};
        case WbMode::Shade: return WbPreset{7500.0, 10.0};
        case WbMode::Tungsten: return WbPreset{2850.0, 0.0};
        case WbMode::Fluorescent: return WbPreset{3800.0, 21.0};
        case WbMode::Flash: return WbPreset{5500.0, 0.0};
        case WbMode::AsShot:
        case WbMode::Auto:
        case WbMode::Custom: break;
    }
    return std::nullopt;
}

inline constexpr double DAYLIGHT_TEMP = 5500.0;

// The temperature stored for a preset on a photo whose white balance is relative:
// scaled by 6500/5500 so that daylight is the neutral 6500 K.
constexpr double relative_preset_temp(double preset_temp) { return preset_temp * (NEUTRAL_TEMP / DAYLIGHT_TEMP); }

constexpr auto json_record(std::type_identity<WhiteBalance>) {
    return json::record("WhiteBalance", json::field("mode", &WhiteBalance::mode),
                        json::field("temp", &WhiteBalance::temp), json::field("tint", &WhiteBalance::tint),
                        json::field("scale", &WhiteBalance::scale).omit_when([](WbScale s) {
                            return s == WbScale::Legacy;
                        }));
}

constexpr auto json_enum(std::type_identity<WbMode>) {
    return std::array{json::name(WbMode::AsShot, "asShot"),     json::name(WbMode::Auto, "auto"),
                      json::name(WbMode::Daylight, "daylight"), json::name(WbMode::Cloudy, "cloudy"),
                      json::name(WbMode::Shade, "shade"),       json::name(WbMode::Tungsten, "tungsten"),
                      json::name(WbMode::Fluorescent, "fluorescent"), json::name(WbMode::Flash, "flash"),
                      json::name(WbMode::Custom, "custom")};
}

constexpr auto json_enum(std::type_identity<WbScale>) {
    return std::array{json::name(WbScale::Legacy, "legacy"), json::name(WbScale::Kelvin, "kelvin")};
}

}  // namespace zorva::develop::settings
