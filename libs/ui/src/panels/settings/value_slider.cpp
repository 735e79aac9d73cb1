// The track follows the pointer from the press on; the value box is the toolkit's drag value.

#include "zorva/ui/panels/settings/value_slider.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zorva/ui/kit/drag_value.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::settings {

namespace {

// The room is what the value box keeps beside the track: 200 available leaves a track of 124, and
// 100 would leave 24, which the minimum raises to 60.
constexpr float SLIDER_TRACK_HEIGHT = 24, SLIDER_TRACK_MIN = 60, SLIDER_TRACK_MAX = 240, SLIDER_VALUE_ROOM = 76, SLIDER_KNOB_RADIUS = 6;

// One decimal, without a trailing zero: 12.04 becomes "12". The minus sign is dealt with last, as
// -0.04 passes through "-0.0" and "-0" before it ends as "0".
std::string slider_text(double v) {
    std::string text = fmt::format("{:.1f}", v);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    if (text == "-0") text = "0";
    return text;
}

}  // namespace

double slider_value(double v, double min, double max) {
    if (!std::isfinite(v)) return min;
    return std::clamp(std::round(v * 10.0) / 10.0, min, max);
}

// Keeps no value of its own: the caller passes the current one and applies what SlideOut reports.
// Within a frame the track is read first, then keys and requests, then the value box, and a later
// source replaces an earlier one.
SlideOut value_slider(kit::Ui& ui, const std::string& name, double shown, double min, double max, std::string_view suffix,
                      bool logarithmic) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // Changes are measured against this rounded value, so a `shown` between two tenths does not
    // count as a change by itself.
    const double value = slider_value(shown, min, max);
    SlideOut out;
    double next = value;

    const float width = std::clamp(ui.available_width() - SLIDER_VALUE_ROOM, SLIDER_TRACK_MIN, SLIDER_TRACK_MAX);
    const kit::Rect rect = ui.allocate_space({width, SLIDER_TRACK_HEIGHT});
    const kit::Id id = ui.make_persistent_id(name);
    const kit::Response track = ui.interact(rect, id, kit::Sense::click_and_drag());
    // Inset by the knob's radius, so that the knob stays inside the rect at both ends.
    const float x0 = rect.min.x + SLIDER_KNOB_RADIUS, x1 = rect.max.x - SLIDER_KNOB_RADIUS;
    const double span = max - min;
    // A logarithm needs a positive start; other ranges fall back to the linear track.
    const bool log_track = logarithmic && min > 0 && max > min;
    // The share of the track a value lies at, and back.
    const auto share_of = [&](double v) {
        if (span <= 0) return 0.0;
        // On a logarithmic track from 1 to 100 the value 10 lies at 0.5, and value_at(0.5) gives
        // 10 again.
        return log_track ? std::log(v / min) / std::log(max / min) : (v - min) / span;
    };
    const auto value_at = [&](double share) { return log_track ? min * std::pow(max / min, share) : min + span * share; };
    if (ui.is_enabled()) {
        // The clamp lets the pointer leave the track during a drag and pins the value to the
        // nearer end.
        if (const auto p = ctx.input().pointer(); p && track.is_pointer_button_down_on() && x1 > x0)
            next = slider_value(value_at(std::clamp((p->x - x0) / (x1 - x0), 0.0f, 1.0f)), min, max);
        const bool focused = ctx.focused() == id;
        const double step = span >= 100 ? 1.0 : 0.1;
        // Focus is tested before the key is consumed, so an unfocused slider leaves the arrows to
        // others.
        if ((focused && ctx.input().consume_key({}, GLFW_KEY_RIGHT)) || track.increment_requested())
            next = slider_value(value + step, min, max);
        if ((focused && ctx.input().consume_key({}, GLFW_KEY_LEFT)) || track.decrement_requested())
            next = slider_value(value - step, min, max);
        // Without the finite test slider_value would turn a NaN request into a jump to min.
        if (const auto asked = track.value_requested(); asked && std::isfinite(*asked))
            next = slider_value(*asked, min, max);
    }
    bool pressed = track.is_pointer_button_down_on();
    bool ended = track.clicked() || track.drag_stopped();

    // The value beside the track: dragged sideways, or clicked and typed.
    double boxed = next;
    const kit::Response box = kit::drag_value(
        ui, name + "-value", boxed,
        {.speed = std::max(span / 200.0, 0.1), .min = min, .max = max, .decimals = 1, .suffix = suffix, .format = slider_text});
    // The box has the last word, put through the same rounding as the track.
    if (box.changed()) next = slider_value(boxed, min, max);
    pressed = pressed || box.is_pointer_button_down_on() || box.dragged();
    ended = ended || box.drag_stopped();

    if (next != value) out.changed = next;
    // On the frame of release the gesture is off and the commit is on. A click that moves nothing
    // also commits, with `changed` left empty.
    out.gesture = pressed && !ended;
    // A change with no gesture under way (a typed value, a key, a request) is final at once.
    out.commit = ended || (out.changed && !pressed);

    // Drawn with the new value.
    kit::Painter& painter = ui.painter();
    const float yc = rect.center().y;
    const kit::Color32 track_colour = ui.is_enabled() ? t.track : t.text_disabled;
    painter.line_segment({x0, yc}, {x1, yc}, {3, track_colour});
    const float at = x0 + static_cast<float>(share_of(out.changed.value_or(value))) * (x1 - x0);
    // Filled from zero where the range holds it (offsets, angles), else from the start.
    const float zero = min < 0 && max > 0 ? x0 + static_cast<float>(-min / span) * (x1 - x0) : x0;
    painter.line_segment({std::min(zero, at), yc}, {std::max(zero, at), yc}, {3, ui.is_enabled() ? t.accent : track_colour});
    const bool hot = track.hovered() || pressed;
    painter.circle_filled({at, yc}, SLIDER_KNOB_RADIUS, !ui.is_enabled() ? t.text_disabled : hot ? t.knob_hover : t.knob);
    if (ui.is_enabled() && hot) ctx.set_cursor(kit::CursorIcon::ResizeHorizontal);
    const std::string text = slider_text(out.changed.value_or(value)) + std::string(suffix);
    ctx.register_widget({id, kit::Role::Slider, name, text, false, ui.is_enabled(), kit::WidgetRange{min, max, 0.1}, rect});
    widgets::register_widget(ctx, name, rect);
    return out;
}

}  // namespace zorva::ui::panels::settings
