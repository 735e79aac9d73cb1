#pragma once
// Changes to a browser selection shared by the selection command and the views' clicks.

#include <span>

#include "zorva/engine/view/selection.h"

namespace zorva::engine::view {

// Whether the photo is among the ids (the active photo alone does not count).
bool contains(const Selection& selection, catalog::model::PhotoId photo);
// Adds the photo (it becomes active) or removes it (the active photo moves to the last one
// left).
void toggle(Selection& selection, catalog::model::PhotoId photo);
// Extends the selection over `order` from its active photo (else `end`) to `end`; when
// either is not in the order, the selection becomes `end` alone.
void extend_to(Selection& selection, std::span<const catalog::model::PhotoId> order, catalog::model::PhotoId end);

}  // namespace zorva::engine::view
