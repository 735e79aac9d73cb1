#pragma once
// The colour mixer: hue, saturation and luminance of each of the eight hue bands.

#include <cstddef>
#include <type_traits>

#include "zorva/develop/settings/color_bands.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Hsl {
    // Hue and luminance act in full on colours of at least this OkLab chroma, less below.
    static constexpr double FULL_CHROMA = 0.12;
    // hue ±100 turns by this many radians.
    static constexpr double MAX_HUE_TURN_RAD = 0.5;

    double hue = 0.0;
    double sat = 0.0;  // chroma scale 1 + sat/100
    double lum = 0.0;

    friend bool operator==(const Hsl&, const Hsl&) = default;
};

struct Mixer {
    Hsl red;
    Hsl orange;
    Hsl yellow;
    Hsl green;
    Hsl aqua;
    Hsl blue;
    Hsl purple;
    Hsl magenta;

    // Band by index, in BAND_KEYS order; index < BAND_COUNT.
    Hsl& band(std::size_t index);
    const Hsl& band(std::size_t index) const;

    // All 24 values equal 0.0 by floating-point comparison (-0.0 counts, NaN never does).
    bool is_neutral() const;

    friend bool operator==(const Mixer&, const Mixer&) = default;
};

constexpr auto json_record(std::type_identity<Hsl>) {
    return json::record("Hsl", json::field("hue", &Hsl::hue), json::field("sat", &Hsl::sat),
                        json::field("lum", &Hsl::lum));
}

constexpr auto json_record(std::type_identity<Mixer>) {
    return json::record("Mixer", json::field("red", &Mixer::red), json::field("orange", &Mixer::orange),
                        json::field("yellow", &Mixer::yellow), json::field("green", &Mixer::green),
                        json::field("aqua", &Mixer::aqua), json::field("blue", &Mixer::blue),
                        json::field("purple", &Mixer::purple), json::field("magenta", &Mixer::magenta));
}

}  // namespace zorva::develop::settings
