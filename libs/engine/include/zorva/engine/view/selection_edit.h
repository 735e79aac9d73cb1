#pragma once
// Changes to a browser selection shared by the selection command and the views' clicks,
// and how a thumbnail shows its photo's part in it.

#include <span>

#include "zorva/engine/view/selection.h"

namespace zorva::engine::view {

// The photo alone, and active.
Selection single(catalog::model::PhotoId photo);
// Whether the photo is among the ids (the active photo alone does not count).
bool contains(const Selection& selection, catalog::model::PhotoId photo);
// Adds the photo (it becomes active) or removes it (the active photo moves to the last one
// left).
void toggle(Selection& selection, catalog::model::PhotoId photo);
// Extends the selection over `order` from its active photo (else `end`) to `end`; when
// either is not in the order, the selection becomes `end` alone.
void extend_to(Selection& selection, std::span<const catalog::model::PhotoId> order, catalog::model::PhotoId end);

// 2 for the active photo (among the ids or not), 1 for another photo `selected` holds,
// else 0. `selected` tells membership of the ids, so that a caller with a set of them
// answers in one look-up.
int state_of(std::optional<catalog::model::PhotoId> active, bool selected, catalog::model::PhotoId photo);
int state_of(const Selection& selection, catalog::model::PhotoId photo);

}  // namespace zorva::engine::view
