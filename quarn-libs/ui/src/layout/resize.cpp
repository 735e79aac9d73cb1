/*
 * Senses and paints a draggable divider between panes and reports how far it was moved this frame;
 * the caller applies the delta, as nothing is stored here. show() asks enabled() first, then
 * gathers movement from the pointer, the arrow keys and assistive requests, registers the widget
 * and paints it. Sensing uses the widened area(), painting the bare rectangle.
 */
#include "quarn/ui/layout/resize.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quarn::ui::layout::resize {

namespace {

bool finite_rect(const kit::Rect& r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y) &&
           std::isfinite(r.width()) && std::isfinite(r.height());
}

}  // namespace

kit::Rect ResizeHandle::area() const {
    // The margin widens only the direction of movement: a divider 4 wide with a margin of 3 is
    // sensed over 10.
    if (axis == geometry::SplitAxis::Horizontal) return {{rect.min.x - hit_margin, rect.min.y}, {rect.max.x + hit_margin, rect.max.y}};
    return {{rect.min.x, rect.min.y - hit_margin}, {rect.max.x, rect.max.y + hit_margin}};
}

bool ResizeHandle::enabled() const {
    if (!finite_rect(rect) || !(rect.width() > 0) || !(rect.height() > 0)) return false;
    if (!std::isfinite(hit_margin) || hit_margin < 0 || hit_margin > 4096) return false;
    if (!std::isfinite(step) || !(step > 0)) return false;
    const kit::Rect a = area();
    if (!finite_rect(a) || a.min.x > a.max.x || a.min.y > a.max.y) return false;
    // A handle without a value can still be enabled. With one, the limits must be in order because
    // show() clamps to them; the current value may lie outside.
    if (value && (!std::isfinite(value->current) || !std::isfinite(value->lowest) || !std::isfinite(value->highest) ||
                  value->lowest > value->highest))
        return false;
    return true;
}

ResizeOutcome ResizeHandle::show(kit::Ui& ui) const {
    kit::Context& ctx = ui.ctx();
    if (!enabled()) {
        // Keeps the ids of the widgets after it stable.
        const kit::Rect none{ui.cursor(), ui.cursor()};
        ResizeOutcome out{ui.interact(none, id, kit::Sense::hover()), 0};
        ctx.register_widget({id, value ? kit::Role::Slider : kit::Role::Unknown, label, std::nullopt, false, false,
                             std::nullopt, none});
        return out;
    }
    const bool horizontal = axis == geometry::SplitAxis::Horizontal;
    const kit::Rect hit = area();
    const kit::Sense sense{false, true, true};
    ResizeOutcome out{ui.interact(hit, id, over ? sense.above() : sense), 0};
    kit::Response& r = out.response;
    float delta = 0;
    if (r.enabled) {
        // Focus taken at the start of a drag lets the arrow keys go on adjusting the handle
        // afterwards.
        if (r.drag_started()) ctx.request_focus(id);
        if (r.dragged()) {
            const float moved = horizontal ? r.drag_delta().x : r.drag_delta().y;
            // Pointer movement is scaled back to unzoomed units: 30 at a zoom of 2 gives 15. An
            // unusable zoom counts as 1. Key steps are not scaled.
            const float zoom_used = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0f;
            delta += moved / zoom_used;
        }
        if (ctx.focused() == id) {
            // The toolkit moves focus with Tab only, so the arrows need no lock against it.
            kit::Input& input = ctx.input();
            if (input.consume_key({}, horizontal ? GLFW_KEY_LEFT : GLFW_KEY_UP)) delta -= step;
            if (input.consume_key({}, horizontal ? GLFW_KEY_RIGHT : GLFW_KEY_DOWN)) delta += step;
        }
        if (r.decrement_requested()) delta -= step;
        if (r.increment_requested()) delta += step;
        // A requested value replaces the movement gathered so far: with a current value of 100 and
        // a range of 50 to 300, a request for 500 gives a delta of 200. Drags and steps are not
        // held to the range here.
        if (const auto asked = r.value_requested(); asked && value && std::isfinite(*asked)) {
            const double wanted = std::clamp(*asked, double{value->lowest}, double{value->highest});
            delta = static_cast<float>(wanted - double{value->current});
        }
        if (!std::isfinite(delta)) delta = 0;
        if (delta != 0) r.mark_changed();
    }
    out.delta = delta;

    if (value) {
        // The value announced is the one from before this frame's delta.
        ctx.register_widget({id, kit::Role::Slider, label, fmt::format("{}", value->current), false, r.enabled,
                             kit::WidgetRange{value->lowest, value->highest, step}, hit});
    } else {
        ctx.register_widget({id, kit::Role::Unknown, label, std::nullopt, false, r.enabled, std::nullopt, hit});
    }

    // Dragging outranks focus, and focus outranks hovering, so one colour at most is painted.
    const bool dragging = r.dragged();
    const bool focused = ctx.focused() == id;
    if (dragging) {
        ui.painter().rect_filled(rect, 0, drag_color);
    } else if (focused) {
        ui.painter().rect_filled(rect, 0, focus_color);
    } else if (r.hovered()) {
        ui.painter().rect_filled(rect, 0, hover_color);
    }
    // The resize cursor stays during a drag even when the pointer has left the handle.
    if (r.hovered() || dragging)
        ctx.set_cursor(horizontal ? kit::CursorIcon::ResizeHorizontal : kit::CursorIcon::ResizeVertical);
    return out;
}

}  // namespace quarn::ui::layout::resize
