#pragma once
// ASCII case rules of the XMP readers: language tags, "True", "pixel", region types.

#include "zorva/base/ascii.h"

namespace zorva::meta::detail {

using base::ascii_iequals;
using base::ascii_lower;

}  // namespace zorva::meta::detail
