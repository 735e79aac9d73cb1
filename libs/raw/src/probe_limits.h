// The bounds of the probe's TIFF parses, shared with the refusal path of the dispatch.
#pragma once

#include "zorva/tiff/tiff.h"

namespace zorva::raw {

tiff::Limits probe_limits();

}  // namespace zorva::raw
