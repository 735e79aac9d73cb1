#pragma once
// The DNG colour data of a starting colour, assembled from the white, transform and look once
// the source of the colour matrix is known.

#include <optional>

#include "zorva/looks/look.h"
#include "zorva/raw/color_data.h"

namespace zorva::looks {

// Where the colour matrix comes from: the spectral camera's colour data when they were filled,
// else a matrix declared for `white`.
struct TagSource {
    std::optional<raw::ColorData> spectral;
    color::Xy white = color::D65;
};

// None when the transform's matrix (with the look's) does not normalise, a white-balance
// multiplier is not positive and finite, no matrix can be declared or a spectral matrix is not
// finite.
std::optional<raw::ColorData> colour_tags(const StartingColour& start, const TagSource& source,
                                          std::optional<double> baseline_sharpness);

}  // namespace zorva::looks
