// One still picture decoded from HEVC parameter sets and slice NAL units (libde265).
#pragma once

#include "zorva/heif/planes.h"
#include "zorva/heif/vui.h"

namespace zorva::heif {

// Sequence parameter sets among `units` must each be within `max_pixels`: the decoder
// would otherwise size its buffers from a set that no limit has seen.
Result<Picture> decode_still(vui::NalUnits parameter_sets, vui::NalUnits units, std::uint64_t max_pixels);

}  // namespace zorva::heif
