#pragma once
// The colours the colour mixer and point colour show: a sampled OkLCh colour as an sRGB swatch,
// the band table and whether a photo is edited as black and white.

#include <array>
#include <cstdint>
#include <string_view>

#include "zorva/develop/document.h"

namespace zorva::ui::panels::edit {

// Lightness, chroma and hue (degrees) of OkLCh over linear Rec. 2020, as 8-bit sRGB.
std::array<std::uint8_t, 3> swatch_rgb(double lum, double chroma, double hue);

// The mixer's bands in order with their swatch colours.
struct MixerBand {
    std::string_view id, colour;
};
inline constexpr std::array<MixerBand, 8> MIXER_BANDS{{{"red", "#aa0000"},
                                                       {"orange", "#bb6600"},
                                                       {"yellow", "#aaaa00"},
                                                       {"green", "#009900"},
                                                       {"aqua", "#00aaaa"},
                                                       {"blue", "#0044cc"},
                                                       {"purple", "#7722aa"},
                                                       {"magenta", "#aa0077"}}};
// The band a stored "mixerMode" shows: red for anything but a band id.
std::string_view mixer_band(std::string_view stored);

// Black and white by treatment, or by the profile "bn.mono" or any "bn.bw." one.
bool black_and_white(const develop::settings::DevelopSettings& shown);

}  // namespace zorva::ui::panels::edit
