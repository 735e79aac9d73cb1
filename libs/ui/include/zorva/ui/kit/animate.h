#pragma once
// Timed value animation kept in the toolkit's memory: a value glides to a new target over a
// duration on the input clock, starting from where it is when the target changes.

#include "zorva/ui/kit/context.h"

namespace zorva::ui::kit {

// The animated value of `target` under `id` at the input time; a duration of 0 (or less)
// gives the target at once.
float animate_value(Context& ctx, Id id, float target, double duration);

}  // namespace zorva::ui::kit
