/*
 * Maps a band index to its field through a table of member pointers, so 0 is red and 7 is magenta;
 * the index is not checked and must be below BAND_COUNT.
 */
#include "zorva/develop/settings/bw_mix.h"

#include <array>

namespace zorva::develop::settings {

namespace {
constexpr std::array<double BwMix::*, BAND_COUNT> BW_BANDS{&BwMix::red,  &BwMix::orange, &BwMix::yellow, &BwMix::green,
                                                        &BwMix::aqua, &BwMix::blue,   &BwMix::purple, &BwMix::magenta};
}  // namespace

double& BwMix::band(std::size_t index) { return this->*BW_BANDS[index]; }
double BwMix::band(std::size_t index) const { return this->*BW_BANDS[index]; }

}  // namespace zorva::develop::settings
