// The source colour resolution: which space the samples are meant in, and their linear
// values in it. It never fails; the space's origin records how it was found.
#pragma once

#include <optional>

#include "zorva/codecs/convert.h"
#include "zorva/codecs/icc.h"

namespace zorva::codecs::convert::detail {

struct Resolved {
    raster::Image<raster::Rgb> rgb;
    space::SourceSpace space;
};

// The colour of samples that need only three curves: rules 3 to 6, and 7 when the profile
// does not suit the samples. None when the decoder's samples are linear already, for CMYK,
// and when the colour engine must convert them.
struct LinearPlan {
    std::array<space::Trc, 3> curves;
    space::SourceSpace space;
};
std::optional<LinearPlan> linear_plan(SampleLayout layout, bool float_samples, const SourceInfo& info,
                                     const std::optional<icc::IccInfo>& profile);

// May throw std::bad_alloc; finish() turns that into an error.
Resolved resolve_colour(const Raw& raw, std::size_t channels, const SourceInfo& info,
                        const std::optional<icc::IccInfo>& profile);

}  // namespace zorva::codecs::convert::detail
