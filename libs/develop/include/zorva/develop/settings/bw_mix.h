#pragma once
// The black-and-white mix: how light or dark each hue band turns in a black-and-white
// rendering. Ignored in colour rendering (see renders_black_and_white).

#include <cstddef>
#include <type_traits>

#include "zorva/develop/settings/color_bands.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct BwMix {
    // ±100 shifts the grey by up to this fraction of the lightness of white...
    static constexpr double MAX_LIGHTNESS_SHIFT = 0.25;
    // ...in full for colours of at least this OkLab chroma, proportionally less below.
    static constexpr double FULL_CHROMA = 0.2;

    double red = 0.0;
    double orange = 0.0;
    double yellow = 0.0;
    double green = 0.0;
    double aqua = 0.0;
    double blue = 0.0;
    double purple = 0.0;
    double magenta = 0.0;

    // Band by index, in BAND_KEYS order; index < BAND_COUNT.
    double& band(std::size_t index);
    double band(std::size_t index) const;

    friend bool operator==(const BwMix&, const BwMix&) = default;
};

constexpr auto json_record(std::type_identity<BwMix>) {
    return json::record("BwMix", json::field("red", &BwMix::red), json::field("orange", &BwMix::orange),
                        json::field("yellow", &BwMix::yellow), json::field("green", &BwMix::green),
                        json::field("aqua", &BwMix::aqua), json::field("blue", &BwMix::blue),
                        json::field("purple", &BwMix::purple), json::field("magenta", &BwMix::magenta));
}

}  // namespace zorva::develop::settings
