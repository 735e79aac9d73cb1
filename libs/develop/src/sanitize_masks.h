#pragma once
// Repairing the masks of a develop document.

#include <vector>

#include "zorva/develop/mask.h"

namespace zorva::develop::sanitize::detail {

// Keeps the first MAX_MASKS masks and repairs each, with one stroke budget for all.
void repair_masks(std::vector<settings::Mask>& masks);

}  // namespace zorva::develop::sanitize::detail
