#pragma once
// Camera Raw's white balance onto the develop document's, against the photo it is for.

#include <nlohmann/json_fwd.hpp>

#include "zorva/foreign/crs.h"

namespace zorva::foreign::crs {

void white_balance(const meta::xmp::PropertyMap& props, Target target, nlohmann::json& out);

}  // namespace zorva::foreign::crs
