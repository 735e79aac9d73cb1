#pragma once
// Layers above the window's main region: undecorated windows of the GUI toolkit placed at a
// rectangle every frame (the dock's floating panel windows). Their back-to-front order is the
// toolkit's window order; a press inside one raises it above the others, as the toolkit
// raises its windows.

#include <cstddef>
#include <functional>
#include <optional>

#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::kit {

// Draws `add` into the layer `id` covering `rect`; nothing when `rect` is not positive.
void floating_layer(Context& ctx, Id id, Rect rect, const std::function<void(Ui&)>& add);
// The same, kept in front of every other window of the toolkit while it is drawn: a list that
// floats over the panel it belongs to stays visible when that panel is clicked.
void topmost_layer(Context& ctx, Id id, Rect rect, const std::function<void(Ui&)>& add);
// The layer's place in the toolkit's back-to-front order; none before it was first drawn.
std::optional<std::size_t> layer_order(Id id);
// The toolkit's topmost window under the pointer is the one being drawn: a popup or window
// above it hides the pointer from it.
bool pointer_on_current_layer();
// The whole drawable area of the window, in points.
Rect screen_rect();
// A painter over everything the frame draws (a drag's preview).
Painter foreground_painter();
// Closes the menu or popup being drawn, and the menus it was opened from.
void close_current_menu();

}  // namespace zorva::ui::kit
