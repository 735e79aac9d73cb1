#pragma once
// Where the pointer is for the loupe's tools in a frame.

#include <optional>

#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/response.h"

namespace zorva::ui::panels::detail {

// The pointer while the canvas is pressed, dragged or clicked this frame.
inline std::optional<kit::Pos2> interaction_pos(const kit::Context& ctx, const kit::Response& r) {
    const bool interacting = r.is_pointer_button_down_on() || r.clicked() || r.secondary_clicked() || r.middle_clicked() ||
                             r.drag_started() || r.dragged() || r.drag_stopped();
    return interacting ? ctx.input().pointer() : std::nullopt;
}

// The pointer while it is over the canvas.
inline std::optional<kit::Pos2> hover_pos(const kit::Context& ctx, const kit::Response& r) {
    return r.hovered() ? ctx.input().pointer() : std::nullopt;
}

// Where the drag that starts this frame was pressed: the press origin, else the pointer.
inline std::optional<kit::Pos2> press_point(const kit::Context& ctx, const kit::Response& r) {
    if (auto origin = ctx.input().press_origin(kit::Button::primary)) return origin;
    return interaction_pos(ctx, r);
}

}  // namespace zorva::ui::panels::detail
