/*
 * Reaches the colour bands by index through a table of member pointers and tests whether the mix
 * changes anything.
 */
#include "zorva/develop/settings/mixer.h"

#include <array>

namespace zorva::develop::settings {

namespace {
constexpr std::array<Hsl Mixer::*, BAND_COUNT> MIXER_BANDS{&Mixer::red,  &Mixer::orange, &Mixer::yellow, &Mixer::green,
                                                     &Mixer::aqua, &Mixer::blue,   &Mixer::purple, &Mixer::magenta};
}  // namespace

// Index 0 is red and 7 is magenta. The index is not checked, so it must be below BAND_COUNT.
Hsl& Mixer::band(std::size_t index) { return this->*MIXER_BANDS[index]; }
const Hsl& Mixer::band(std::size_t index) const { return this->*MIXER_BANDS[index]; }

bool Mixer::is_neutral() const {
    for (auto member : MIXER_BANDS) {
        const Hsl& b = this->*member;
        // -0.0 counts as neutral, NaN does not.
        if (b.hue != 0.0 || b.sat != 0.0 || b.lum != 0.0) return false;
    }
    return true;
}

}  // namespace zorva::develop::settings
