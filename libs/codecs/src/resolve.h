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

// May throw std::bad_alloc; finish() turns that into an error.
Resolved resolve_colour(const Raw& raw, std::size_t channels, const SourceInfo& info,
                        const std::optional<icc::IccInfo>& profile);

}  // namespace zorva::codecs::convert::detail
