// ICC version 4.4 display-class RGB matrix/curve profiles with a fixed byte layout: a
// 128-byte header, ten tags (rXYZ gXYZ bXYZ chad rTRC gTRC bTRC wtpt desc cprt) with their
// data in table order on 4-byte boundaries, no date and no profile ID, so that writing
// the same space twice gives the same bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zorva/codecs/error.h"
#include "zorva/codecs/space.h"
#include "zorva/codecs/trc.h"
#include "zorva/color/matrix.h"

namespace zorva::codecs::icc {

// The profile of `space` with `curve` on all three channels. The description is the space's
// name, followed by " (linear)" when the curve is an identity. Fails (never an empty profile)
// when the curve cannot be encoded (a parametric list of another length than 1, 3, 4, 5 or 7,
// a non-finite value), the name is not ASCII, or the space's matrix is not finite.
std::expected<std::vector<std::uint8_t>, Error> write_matrix_trc(const color::RgbSpace& space,
                                                                       const space::Trc& curve);

// The profile of a named space with its own curve (sRGB 584 bytes, Display P3 596,
// Adobe RGB 584, ProPhoto RGB 552, Rec. 2020 592).
std::expected<std::vector<std::uint8_t>, Error> write_named(space::NamedSpace s);

}  // namespace zorva::codecs::icc
