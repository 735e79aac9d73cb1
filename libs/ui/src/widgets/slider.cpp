// The slider row: geometry, input in its fixed order, drawing.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "zorva/ui/widgets/slider.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "widgets/names.h"

namespace zorva::ui::widgets {
namespace {

using kit::Color32;
using kit::Id;
using kit::Pos2;
using kit::Rect;
using kit::Response;
using kit::Sense;

constexpr float TEXT_SIZE = 12.5f;
constexpr int SEGMENTS = 48;

struct Typing {
    std::string text;
    std::uint8_t counter = 0;
    bool press_pending = false;
};

Id focused_slider_id() { return Id::of("zorva-focused-slider"); }

std::string field_key(const SliderSpec& spec) { return named("sliderField:", spec.id); }

bool differs(double a, double b) { return std::abs(a - b) > 1e-12; }

// The remainder kept under `id` plus `delta`, in whole steps of 100 points.
double whole_steps(kit::Context& ctx, Id id, float delta) {
    const float* kept = ctx.get_temp<float>(id);
    const float sum = std::clamp((kept ? *kept : 0.0f) + delta, -1000.0f, 1000.0f);
    const float n = std::trunc(sum / 100.0f);
    ctx.insert_temp<float>(id, sum - 100.0f * n);
    return n;
}

// What a slider draws alike frame after frame, kept under its id: its track's segment
// colours, the text of the value it showed last and the texts it announces for its label.
struct Drawn {
    TrackStops track;
    std::array<ImU32, SEGMENTS> segments{};
    std::uint64_t value_bits = 0;
    std::string text;
    bool has_text = false;
    i18n::Locale language;
    std::string label, hint, announcement, value_text;
    bool has_label = false;

    // The reset announcement and the value box's name, made again only when one of what
    // they are made from changes.
    void label_texts(i18n::Locale lang, std::string_view shown_label, std::string_view value_hint) {
        if (has_label && lang == language && shown_label == label && value_hint == hint) return;
        language = lang;
        label = shown_label;
        hint = value_hint;
        announcement = reset_announcement(lang, shown_label);
        value_text = label;
        value_text += ": ";
        value_text += value_hint;
        has_label = true;
    }

    explicit Drawn(const TrackStops& t) : track(t) { colour(); }
    void colour() {
        if (track.count == 0) return;
        for (int i = 0; i < SEGMENTS; ++i) segments[i] = track.at(static_cast<double>(i) / SEGMENTS).to_imgui();
    }
    const std::string& shown(const SliderSpec& spec, double value) {
        if (track != spec.track) {
            track = spec.track;
            colour();
        }
        const auto bits = std::bit_cast<std::uint64_t>(value);
        if (!has_text || bits != value_bits) {
            text = shown_value(spec, value);
            value_bits = bits;
            has_text = true;
        }
        return text;
    }
};

// The track and the knob, straight into the draw list under one clip (through the painter
// each of the 48 segments would set and restore its clip). The knob's circles have the
// painter's 12 segments at this radius.
void draw_track(kit::Painter& painter, const Drawn& drawn, float x0, float w, float yc, Color32 bar, Pos2 knob,
                Color32 panel, Color32 ring) {
    ImDrawList* list = painter.draw_list();
    const Rect clip = painter.clip_rect();
    list->PushClipRect({clip.min.x, clip.min.y}, {clip.max.x, clip.max.y}, true);
    if (drawn.track.count == 0) {
        list->AddRectFilled({x0, yc - 1}, {x0 + w, yc + 1}, bar.to_imgui(), 1);
    } else {
        list->PrimReserve(6 * SEGMENTS, 4 * SEGMENTS);
        for (int i = 0; i < SEGMENTS; ++i) {
            const float a = x0 + w * static_cast<float>(i) / SEGMENTS;
            const float b = x0 + w * static_cast<float>(i + 1) / SEGMENTS + 0.5f;
            list->PrimRect({a, yc - 1.5f}, {b, yc + 1.5f}, drawn.segments[i]);
        }
    }
    list->AddRectFilled({knob.x - 9, knob.y - 3}, {knob.x + 9, knob.y + 3}, panel.to_imgui());
    list->AddCircleFilled({knob.x, knob.y}, 7, panel.to_imgui(), 12);
    // The toolkit's own outlined circle sits half a point inside: the ring is on the radius.
    list->PathArcTo({knob.x, knob.y}, 7, 0, 2 * std::numbers::pi_v<float> * 11 / 12, 11);
    list->PathStroke(ring.to_imgui(), ImDrawFlags_Closed, 2);
    list->PopClipRect();
}

// One frame of a slider: its geometry, ids and the responses of its three parts, worked out
// before any input is read.
struct Frame {
    kit::Context& ctx;
    kit::Input& input;
    const SliderSpec& spec;
    double value = 0;
    bool enabled = false;
    std::string_view label;
    Rect row, label_line, value_box;
    float L = 0, T = 0, R = 0, x0 = 0, w = 0, yc = 0;
    // A track narrower than a point has no positions to point at (the Part divides by w).
    bool pointable = false;
    double p = 0;  // the value's place on the track, 0 … 1
    float knob_x = 0;
    Id id, track_id, label_id, value_id, scrub_id, typing_id;
    Response value_r, label_r, track_r;
    std::optional<Pos2> pointer;
    bool over_row = false, shift = false;
};

Frame frame_of(kit::Ui& ui, const SliderSpec& spec, bool enabled_arg, std::optional<std::string_view> label_arg,
               double value, const theme::Tokens& t) {
    kit::Context& ctx = ui.ctx();
    Frame f{.ctx = ctx, .input = ctx.input(), .spec = spec, .value = value};
    f.enabled = enabled_arg && ui.is_enabled();
    f.label = i18n::tr(label_arg.value_or(spec.label));
    const float height = t.slider_height > 0 ? t.slider_height : 45;
    f.row = ui.allocate_space({ui.available_width(), height});
    f.L = f.row.min.x, f.T = f.row.min.y, f.R = f.row.max.x;
    f.label_line = Rect{{f.L + 24, f.T + 4}, {f.R - 22, f.T + 22}};
    f.value_box = Rect{{f.R - 86, f.T + 4}, {f.R - 22, f.T + 22}};
    const Rect track_sense{{f.L + 16, f.T + 20}, {f.R - 14, f.T + 42}};
    f.x0 = f.L + 24, f.w = f.row.width() - 46, f.yc = f.T + 31;
    f.pointable = f.w >= 1;
    f.p = spec.scale->position(value);
    f.knob_x = f.x0 + f.w * static_cast<float>(f.p);

    // Sensing: the value box first, so a press on it is not the label's.
    f.id = ui.id().with(spec.id);
    f.track_id = f.id.with("track"), f.label_id = f.id.with("label"), f.value_id = f.id.with("value");
    f.scrub_id = f.id.with("scrub-pos"), f.typing_id = f.id.with("typing");
    const auto sense = [&](Rect r, Id i, Sense s, bool pointer) {
        return ui.interact(r, i, f.enabled && pointer ? s : Sense::hover());
    };
    f.value_r = sense(f.value_box, f.value_id, Sense::click_and_drag(), f.pointable);
    f.label_r = sense(f.label_line, f.label_id, Sense::click_only(), true);
    f.track_r = sense(track_sense, f.track_id, Sense::click_and_drag(), f.pointable);
    if (f.enabled && (f.track_r.gained_focus() || f.track_r.clicked() || f.track_r.activated() || f.track_r.drag_started())) {
        ctx.request_focus(f.track_id);
        ctx.insert_temp(focused_slider_id(), f.track_id);
    }
    f.pointer = f.input.pointer();
    f.over_row = f.pointer && ui.layer_hovered() && f.row.contains(*f.pointer);
    f.shift = f.input.modifiers().shift;
    return f;
}

void report(const Frame& f, SliderOut& out, double v, bool compare) {
    if (!compare || differs(v, f.value)) out.changed = v;
}

// 1. Value scrub: a drag on the value box. True when it took the frame's input.
bool scrub(const Frame& f, SliderOut& out) {
    kit::Context& ctx = f.ctx;
    const double* scrubbed = ctx.get_temp<double>(f.scrub_id);
    const bool held = f.value_r.is_pointer_button_down_on() && f.pointable;
    const auto press = f.input.press_origin(kit::Button::primary);
    const double k = f.shift ? 0.1 : 1.0;
    if (held && !scrubbed && press && f.pointer && std::abs(f.pointer->x - press->x) >= 3) {
        ctx.remove_temp(f.typing_id);
        ctx.surrender_focus(text_field::field_id(field_key(f.spec)));
        const double pos = std::clamp(f.p + k * (f.pointer->x - press->x) / f.w, 0.0, 1.0);
        ctx.insert_temp(f.scrub_id, pos);
        report(f, out, snapped(f.spec, f.spec.scale->value_at(pos)), true);
        out.started = true;
        return true;
    }
    if (held && scrubbed) {
        const double pos = std::clamp(*scrubbed + k * f.input.pointer_delta().x / f.w, 0.0, 1.0);
        ctx.insert_temp(f.scrub_id, pos);
        report(f, out, snapped(f.spec, f.spec.scale->value_at(pos)), true);
        return true;
    }
    if (scrubbed) {
        out.ended = true;  // let go
        ctx.remove_temp(f.scrub_id);
        return true;
    }
    return false;
}

// The typed value's field in the value box, open while `typing` is kept.
void typing_field(kit::Ui& ui, const Frame& f, Typing& typing, bool released_as_click, SliderOut& out, bool& typing_open) {
    kit::Context& ctx = f.ctx;
    const Id field = text_field::field_id(field_key(f.spec));
    const std::string key = field_key(f.spec);
    text_field::TextFieldResponse answer;
    const std::string before = typing.text;
    ui.child_at(f.value_box, kit::Direction::TopDown, [&](kit::Ui& box) {
        text_field::TextField field_spec{.key = key, .text = &typing.text};
        field_spec.font = kit::TextLayout{.size = TEXT_SIZE, .family = kit::PROPORTIONAL_FAMILY};
        field_spec.desired_width = 64;
        field_spec.margin = text_field::FieldMargin{0, 0, 0, 0};
        field_spec.align = kit::TextAlign::Right;
        field_spec.framed = true;
        field_spec.select_on_focus = true;
        field_spec.take_focus = typing.counter == 0;
        answer = field_spec.show(box);
    });
    using text_field::FieldOutcome;
    bool close = false, apply = false;
    if (typing.counter >= 2 || released_as_click) {
        if (!answer.outcome || answer.outcome == FieldOutcome::Left) {
            ctx.request_focus(field);
            typing.counter = static_cast<std::uint8_t>(std::min(typing.counter + 1, 255));
        } else {
            close = true;
            apply = answer.outcome == FieldOutcome::Submitted;
        }
    } else if (!answer.outcome && answer.editing && f.enabled) {
        // Once the user typed, the field stops selecting everything again.
        if (typing.counter == 0 && typing.text != before) typing.counter = 1;
    } else {
        close = true;
        apply = answer.outcome != FieldOutcome::Cancelled;
    }
    if (apply) {
        if (const auto v = typed_value(f.spec, typing.text); v && f.enabled && differs(*v, f.value)) {
            out.changed = *v;
            out.started = out.ended = true;
        }
    }
    if (close) ctx.remove_temp(f.typing_id);
    else typing_open = true;
}

// 2. Typing: a click on the value box opens a field for a typed value. True when it took the
// frame's input; `typing_open` when the field stays open.
bool typing(kit::Ui& ui, const Frame& f, bool scrubbing, SliderOut& out, bool& typing_open) {
    kit::Context& ctx = f.ctx;
    bool pressed_now = false;
    for (const auto& e : f.input.pointer_events())
        if (e.pressed && e.button == kit::Button::primary && f.value_box.contains(e.pos)) pressed_now = true;
    pressed_now = pressed_now && f.value_r.is_pointer_button_down_on();
    if (f.enabled && !ctx.has_temp(f.typing_id) && !scrubbing && (pressed_now || f.value_r.clicked() || f.value_r.activated())) {
        std::string text = shown_value(f.spec, f.value);
        while (text.starts_with('+')) text.erase(0, 1);
        ctx.insert_temp(f.typing_id, Typing{std::move(text), 0, pressed_now && !f.value_r.clicked()});
    }
    Typing* typed = ctx.get_temp<Typing>(f.typing_id);
    if (!typed) return false;
    const Id field = text_field::field_id(field_key(f.spec));
    if (typed->press_pending && !f.value_r.is_pointer_button_down_on() && !f.value_r.clicked()) {
        // The press became a drag.
        ctx.remove_temp(f.typing_id);
        ctx.surrender_focus(field);
        return true;
    }
    bool released_as_click = false;
    if (typed->press_pending && f.value_r.clicked()) {
        ctx.request_focus(field);
        typed->press_pending = false;
        released_as_click = true;
    }
    typing_field(ui, f, *typed, released_as_click, out, typing_open);
    return true;
}

// 4–5. A click on the track and a drag along it (fine with Shift).
void track_pointer(const Frame& f, SliderOut& out) {
    const Response& track_r = f.track_r;
    if (track_r.clicked() && f.pointer && std::abs(f.pointer->x - f.knob_x) > 8) {
        report(f, out, snapped(f.spec, f.spec.scale->value_at((f.pointer->x - f.x0) / f.w)), false);
        out.started = out.ended = true;
    }
    if (track_r.drag_started()) out.started = true;
    if (track_r.dragged() && f.pointer) {
        double v = 0;
        if (f.shift) {
            const Id fine_id = f.id.with("fine-pos");
            const double* fine = f.ctx.get_temp<double>(fine_id);
            const double s = std::isnan(f.spec.step) ? 1e-9 : std::max(f.spec.step, 1e-9);
            double pos = fine && std::abs(snapped(f.spec, f.spec.scale->value_at(*fine)) - f.value) < s / 2 ? *fine : f.p;
            pos = std::clamp(pos + 0.1 * f.input.pointer_delta().x / f.w, 0.0, 1.0);
            f.ctx.insert_temp(fine_id, pos);
            v = f.spec.scale->value_at(pos);
        } else {
            v = f.spec.scale->value_at((f.pointer->x - f.x0) / f.w);
        }
        report(f, out, snapped(f.spec, v), true);
    }
    if (track_r.drag_stopped()) out.ended = true;
}

// A nudge of `steps` as one whole gesture.
void nudge(const Frame& f, SliderOut& out, double steps) {
    report(f, out, nudged(f.spec, f.value, steps), true);
    if (out.changed) out.started = out.ended = true;
}

// 6–8. Arrow keys and accessibility steps, a sideways swipe, the wheel once the track has focus.
void steps(const Frame& f, SliderOut& out) {
    kit::Context& ctx = f.ctx;
    kit::Input& input = f.input;
    const Response& track_r = f.track_r;
    if (f.enabled && !out.changed &&
        (f.over_row || ctx.focused() == f.track_id || track_r.increment_requested() || track_r.decrement_requested())) {
        const kit::Modifiers held{.shift = f.shift};
        const bool up = input.consume_key(held, GLFW_KEY_UP);
        const bool down = input.consume_key(held, GLFW_KEY_DOWN);
        const int direction = up || track_r.increment_requested() ? 1 : down || track_r.decrement_requested() ? -1 : 0;
        if (direction != 0) nudge(f, out, f.shift ? 5.0 * direction : direction);
    }
    const Id side_id = f.id.with("side-rem");
    const kit::Vec2 scroll = input.scroll_delta();
    if (f.enabled && !out.changed && f.over_row && std::abs(scroll.x) > std::abs(scroll.y)) {
        input.consume_scroll();
        if (const double n = whole_steps(ctx, side_id, scroll.x); n != 0) nudge(f, out, n);
    } else {
        ctx.remove_temp(side_id);
    }
    const Id wheel_id = f.id.with("wheel-rem");
    if (ctx.focused() != f.track_id) {
        ctx.remove_temp(wheel_id);
    } else if (f.enabled && !out.changed && f.over_row) {
        const float dy = input.consume_scroll().y;
        if (dy != 0)
            if (const double n = whole_steps(ctx, wheel_id, dy); n != 0) nudge(f, out, n);
    }
}

// The label, the value (unless its field is open) and the track, with the new value.
Drawn& draw(kit::Ui& ui, const Frame& f, const theme::Tokens& t, double shown, bool typing_open, bool scrubbing) {
    kit::Context& ctx = f.ctx;
    const Id drawn_id = f.id.with("drawn");
    Drawn* drawn = ctx.get_temp<Drawn>(drawn_id);
    if (!drawn) {
        ctx.insert_temp(drawn_id, Drawn(f.spec.track));
        drawn = ctx.get_temp<Drawn>(drawn_id);
    }
    const std::string& shown_text = drawn->shown(f.spec, shown);
    kit::Painter& painter = ui.painter();
    const Color32 text_colour = f.enabled ? t.text_dim : t.text_disabled;
    const kit::TextLayout font{.size = TEXT_SIZE, .family = kit::PROPORTIONAL_FAMILY};
    const kit::Galley value_g = kit::Galley::layout(shown_text, font);
    // A label longer than the room before the value is cut short (its hover text names it whole).
    const float label_room = f.R - 22 - value_g.size().x - 8 - f.x0;
    kit::Galley label_g = kit::Galley::layout(f.label, font);
    if (label_g.size().x > label_room) label_g = one_line(f.label, font, std::max(label_room, 0.0f));
    painter.galley({f.x0, f.T + 13 - label_g.size().y / 2}, label_g, text_colour);
    if (!typing_open) {
        painter.galley({f.R - 22 - value_g.size().x, f.T + 13 - value_g.size().y / 2}, value_g, text_colour);
        if (f.enabled && (f.value_r.hovered() || scrubbing)) ctx.set_cursor(kit::CursorIcon::ResizeHorizontal);
    }
    if (f.w > 0) {
        const Pos2 knob{f.x0 + f.w * static_cast<float>(f.spec.scale->position(shown)), f.yc};
        const bool hot = f.track_r.hovered() || f.track_r.dragged();
        draw_track(painter, *drawn, f.x0, f.w, f.yc, t.track, knob, t.panel,
                   !f.enabled ? t.text_disabled : hot ? t.knob_hover : t.knob);
    }
    if (f.track_r.hovered() || f.track_r.dragged()) ctx.set_cursor(kit::CursorIcon::ResizeHorizontal);
    return *drawn;
}

// Texts for hovering and the accessibility list, and the widgets the control channel names.
// Hover texts go above the row, so that the value they tell of (and the next row, often the
// same value in a field) stays in sight.
void describe(kit::Ui& ui, const Frame& f, Drawn& drawn, bool typing_open) {
    kit::Context& ctx = f.ctx;
    constexpr auto ABOVE = kit::Ui::Beside::Above;
    if (f.enabled && f.label_r.hovered() && !f.value_r.hovered())
        ui.on_hover_text_beside(f.label_r, reset_hint(i18n::language(), f.label), f.row, ABOVE);
    if (f.enabled && f.track_r.hovered() && !f.track_r.dragged() && f.pointer && std::abs(f.pointer->x - f.knob_x) <= 8)
        ui.on_hover_text_beside(f.track_r, reset_hint(i18n::language(), f.label), f.row, ABOVE);
    const std::string_view value_hint = i18n::tr("Click to type a value, drag to change it");
    drawn.label_texts(i18n::language(), f.label, value_hint);
    announce(ctx, f.label_r, drawn.announcement);
    if (f.enabled && !typing_open && f.value_r.hovered()) ui.on_hover_text_beside(f.value_r, value_hint, f.row, ABOVE);
    const std::string& shown_text = drawn.text;  // as `draw` laid it out
    const Rect track{{f.x0, f.T + 22}, {f.R - 22, f.T + 40}};
    ctx.register_widget_view(
        {f.value_id, kit::Role::Button, drawn.value_text, std::nullopt, false, f.enabled, std::nullopt, f.value_box});
    ctx.register_widget_view({f.track_id, kit::Role::Slider, f.label, shown_text, false, f.enabled,
                              kit::WidgetRange{f.spec.min, f.spec.max, f.spec.step}, track});
    register_widget(ctx, "sliderLabel:", f.spec.id, f.label_line);
    register_widget(ctx, "slider:", f.spec.id, track);
    register_widget(ctx, "sliderValue:", f.spec.id, f.value_box);
}

}  // namespace

bool slider_has_focus(kit::Context& ctx) {
    const Id* id = ctx.get_temp<Id>(focused_slider_id());
    return id && !id->is_none() && ctx.focused() == *id;
}

SliderOut slider(kit::Ui& ui, const SliderSpec& spec, bool enabled_arg, std::optional<std::string_view> label_arg,
                 double value) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const Frame f = frame_of(ui, spec, enabled_arg, label_arg, value, t);
    SliderOut out;
    bool handled = scrub(f, out);
    const bool scrubbing = f.ctx.has_temp(f.scrub_id);
    bool typing_open = false;
    if (!handled) handled = typing(ui, f, scrubbing, out, typing_open);
    // 3. Double-click reset.
    if (!handled &&
        ((f.track_r.clicked() && f.track_r.double_clicked()) || (f.label_r.clicked() && f.label_r.double_clicked()))) {
        out.changed = spec.default_value;
        out.reset = true;
        handled = true;
    }
    if (!handled) {
        track_pointer(f, out);
        steps(f, out);
    }
    const double shown = out.changed.value_or(value);
    Drawn& drawn = draw(ui, f, t, shown, typing_open, scrubbing);
    describe(ui, f, drawn, typing_open);
    return out;
}

}  // namespace zorva::ui::widgets
