#pragma once
// The centre's opaque background painted by the renderer's clear instead of a quad: a software
// rasteriser clears a frame for next to nothing, while shading a screen of pixels costs it
// several milliseconds. The frame's drawing records the colour; the renderer asks for it after.

#include <array>
#include <optional>

#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/context.h"

namespace zorva::ui {

// Records, for the pass being drawn, that the centre's background `colour` (opaque) is left to
// the clear, or with none that the centre draws its own.
void leave_background_to_clear(kit::Context& ctx, std::optional<kit::Color32> colour);

// The colour the pass drawn last left to the clear, if any.
std::optional<kit::Color32> background_left_to_clear(const kit::Context& ctx);

// The clear colour (straight red, green, blue, alpha) for the pass drawn last: the centre's
// background when it was left to the clear, else `otherwise`.
std::array<float, 4> clear_colour(const kit::Context& ctx, std::array<float, 4> otherwise);

}  // namespace zorva::ui
