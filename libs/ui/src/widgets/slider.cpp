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

using develop::controls::TrackKind;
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

std::string field_key(const ControlSpec& spec) { return named("sliderField:", spec.id); }

bool differs(double a, double b) { return std::abs(a - b) > 1e-12; }

// The remainder kept under `id` plus `delta`, in whole steps of 100 points.
double whole_steps(kit::Context& ctx, Id id, float delta) {
    const float* kept = ctx.get_temp<float>(id);
    const float sum = std::clamp((kept ? *kept : 0.0f) + delta, -1000.0f, 1000.0f);
    const float n = std::trunc(sum / 100.0f);
    ctx.insert_temp<float>(id, sum - 100.0f * n);
    return n;
}

bool plain(const develop::controls::Track& track) {
    return track.kind == TrackKind::Plain || track.kind == TrackKind::Centered;
}

// What a slider draws alike frame after frame, kept under its id: its track's segment
// colours, the text of the value it showed last and the texts it announces for its label.
struct Drawn {
    develop::controls::Track track;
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

    explicit Drawn(const develop::controls::Track& t) : track(t) { colour(); }
    void colour() {
        if (plain(track)) return;
        const TrackStops stops = track_stops(track);
        for (int i = 0; i < SEGMENTS; ++i) segments[i] = stops.at(static_cast<double>(i) / SEGMENTS).to_imgui();
    }
    const std::string& shown(const ControlSpec& spec, double value) {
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
    if (plain(drawn.track)) {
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

}  // namespace

bool slider_has_focus(kit::Context& ctx) {
    const Id* id = ctx.get_temp<Id>(focused_slider_id());
    return id && !id->is_none() && ctx.focused() == *id;
}

SliderOut slider(kit::Ui& ui, const ControlSpec& spec, bool enabled_arg, std::optional<std::string_view> label_arg,
                 double value) {
    kit::Context& ctx = ui.ctx();
    kit::Input& input = ctx.input();
    const theme::Tokens t = theme::tokens(ctx);
    const bool enabled = enabled_arg && ui.is_enabled();
    const std::string_view label = i18n::tr(label_arg.value_or(spec.label));

    // Geometry.
    const float height = t.slider_height > 0 ? t.slider_height : 45;
    const Rect row = ui.allocate_space({ui.available_width(), height});
    const float L = row.min.x, T = row.min.y, R = row.max.x;
    const Rect label_line{{L + 24, T + 4}, {R - 22, T + 22}};
    const Rect value_box{{R - 86, T + 4}, {R - 22, T + 22}};
    const Rect track_sense{{L + 16, T + 20}, {R - 14, T + 42}};
    const float x0 = L + 24, w = row.width() - 46, yc = T + 31;
    // A track narrower than a point has no positions to point at (the Part divides by w).
    const bool pointable = w >= 1;
    const double p = spec.position(value);
    const float knob_x = x0 + w * static_cast<float>(p);

    // Sensing: the value box first, so a press on it is not the label's.
    const Id id = ui.id().with(spec.id);
    const Id track_id = id.with("track"), label_id = id.with("label"), value_id = id.with("value");
    const auto sense = [&](Rect r, Id i, Sense s, bool pointer) {
        return ui.interact(r, i, enabled && pointer ? s : Sense::hover());
    };
    const Response value_r = sense(value_box, value_id, Sense::click_and_drag(), pointable);
    const Response label_r = sense(label_line, label_id, Sense::click_only(), true);
    const Response track_r = sense(track_sense, track_id, Sense::click_and_drag(), pointable);
    if (enabled && (track_r.gained_focus() || track_r.clicked() || track_r.activated() || track_r.drag_started())) {
        ctx.request_focus(track_id);
        ctx.insert_temp(focused_slider_id(), track_id);
    }

    const auto pointer = input.pointer();
    const bool over_row = pointer && ui.layer_hovered() && row.contains(*pointer);
    const bool shift = input.modifiers().shift;
    SliderOut out;
    const auto report = [&](double v, bool compare) {
        if (!compare || differs(v, value)) out.changed = v;
    };

    // 1. Value scrub.
    const Id scrub_id = id.with("scrub-pos"), typing_id = id.with("typing");
    bool handled = false;
    {
        const double* scrub = ctx.get_temp<double>(scrub_id);
        const bool held = value_r.is_pointer_button_down_on() && pointable;
        const auto press = input.press_origin(kit::Button::primary);
        const double k = shift ? 0.1 : 1.0;
        if (held && !scrub && press && pointer && std::abs(pointer->x - press->x) >= 3) {
            ctx.remove_temp(typing_id);
            ctx.surrender_focus(text_field::field_id(field_key(spec)));
            const double pos = std::clamp(p + k * (pointer->x - press->x) / w, 0.0, 1.0);
            ctx.insert_temp(scrub_id, pos);
            report(snapped(spec, spec.value_at(pos)), true);
            out.started = true;
            handled = true;
        } else if (held && scrub) {
            const double pos = std::clamp(*scrub + k * input.pointer_delta().x / w, 0.0, 1.0);
            ctx.insert_temp(scrub_id, pos);
            report(snapped(spec, spec.value_at(pos)), true);
            handled = true;
        } else if (scrub) {
            out.ended = true;  // let go
            ctx.remove_temp(scrub_id);
            handled = true;
        }
    }
    const bool scrubbing = ctx.has_temp(scrub_id);

    // 2. Typing.
    bool typing_open = false;
    if (!handled) {
        bool pressed_now = false;
        for (const auto& e : input.pointer_events())
            if (e.pressed && e.button == kit::Button::primary && value_box.contains(e.pos)) pressed_now = true;
        pressed_now = pressed_now && value_r.is_pointer_button_down_on();
        if (enabled && !ctx.has_temp(typing_id) && !scrubbing && (pressed_now || value_r.clicked() || value_r.activated())) {
            std::string text = shown_value(spec, value);
            while (text.starts_with('+')) text.erase(0, 1);
            ctx.insert_temp(typing_id, Typing{std::move(text), 0, pressed_now && !value_r.clicked()});
        }
        if (Typing* typing = ctx.get_temp<Typing>(typing_id)) {
            handled = true;
            const Id field = text_field::field_id(field_key(spec));
            if (typing->press_pending && !value_r.is_pointer_button_down_on() && !value_r.clicked()) {
                // The press became a drag.
                ctx.remove_temp(typing_id);
                ctx.surrender_focus(field);
            } else {
                bool released_as_click = false;
                if (typing->press_pending && value_r.clicked()) {
                    ctx.request_focus(field);
                    typing->press_pending = false;
                    released_as_click = true;
                }
                const std::string key = field_key(spec);
                text_field::TextFieldResponse answer;
                const std::string before = typing->text;
                ui.child_at(value_box, kit::Direction::TopDown, [&](kit::Ui& box) {
                    text_field::TextField f{.key = key, .text = &typing->text};
                    f.font = kit::TextLayout{.size = TEXT_SIZE, .family = kit::PROPORTIONAL_FAMILY};
                    f.desired_width = 64;
                    f.margin = text_field::FieldMargin{0, 0, 0, 0};
                    f.align = kit::TextAlign::Right;
                    f.framed = true;
                    f.select_on_focus = true;
                    f.take_focus = typing->counter == 0;
                    answer = f.show(box);
                });
                using text_field::FieldOutcome;
                bool close = false, apply = false;
                if (typing->counter >= 2 || released_as_click) {
                    if (!answer.outcome || answer.outcome == FieldOutcome::Left) {
                        ctx.request_focus(field);
                        typing->counter = static_cast<std::uint8_t>(std::min(typing->counter + 1, 255));
                    } else {
                        close = true;
                        apply = answer.outcome == FieldOutcome::Submitted;
                    }
                } else if (!answer.outcome && answer.editing && enabled) {
                    // Once the user typed, the field stops selecting everything again.
                    if (typing->counter == 0 && typing->text != before) typing->counter = 1;
                } else {
                    close = true;
                    apply = answer.outcome != FieldOutcome::Cancelled;
                }
                if (apply) {
                    if (const auto v = typed_value(spec, typing->text); v && enabled && differs(*v, value)) {
                        out.changed = *v;
                        out.started = out.ended = true;
                    }
                }
                if (close) {
                    ctx.remove_temp(typing_id);
                } else {
                    typing_open = true;
                }
            }
        }
    }

    // 3. Double-click reset.
    if (!handled && ((track_r.clicked() && track_r.double_clicked()) || (label_r.clicked() && label_r.double_clicked()))) {
        out.changed = spec.default_value;
        out.reset = true;
        handled = true;
    }

    if (!handled) {
        // 4. Track click.
        if (track_r.clicked() && pointer && std::abs(pointer->x - knob_x) > 8) {
            report(snapped(spec, spec.value_at((pointer->x - x0) / w)), false);
            out.started = out.ended = true;
        }
        // 5. Track drag.
        if (track_r.drag_started()) out.started = true;
        if (track_r.dragged() && pointer) {
            double v = 0;
            if (shift) {
                const Id fine_id = id.with("fine-pos");
                const double* fine = ctx.get_temp<double>(fine_id);
                const double s = std::isnan(spec.step) ? 1e-9 : std::max(spec.step, 1e-9);
                double pos = fine && std::abs(snapped(spec, spec.value_at(*fine)) - value) < s / 2 ? *fine : p;
                pos = std::clamp(pos + 0.1 * input.pointer_delta().x / w, 0.0, 1.0);
                ctx.insert_temp(fine_id, pos);
                v = spec.value_at(pos);
            } else {
                v = spec.value_at((pointer->x - x0) / w);
            }
            report(snapped(spec, v), true);
        }
        if (track_r.drag_stopped()) out.ended = true;

        // 6. Arrow keys and accessibility steps.
        if (enabled && !out.changed &&
            (over_row || ctx.focused() == track_id || track_r.increment_requested() || track_r.decrement_requested())) {
            const kit::Modifiers held{.shift = shift};
            const bool up = input.consume_key(held, GLFW_KEY_UP);
            const bool down = input.consume_key(held, GLFW_KEY_DOWN);
            const int direction = up || track_r.increment_requested() ? 1 : down || track_r.decrement_requested() ? -1 : 0;
            if (direction != 0) {
                report(nudged(spec, value, shift ? 5.0 * direction : direction), true);
                if (out.changed) out.started = out.ended = true;
            }
        }
        // 7. A sideways swipe.
        const Id side_id = id.with("side-rem");
        const kit::Vec2 scroll = input.scroll_delta();
        if (enabled && !out.changed && over_row && std::abs(scroll.x) > std::abs(scroll.y)) {
            input.consume_scroll();
            if (const double n = whole_steps(ctx, side_id, scroll.x); n != 0) {
                report(nudged(spec, value, n), true);
                if (out.changed) out.started = out.ended = true;
            }
        } else {
            ctx.remove_temp(side_id);
        }
        // 8. The wheel, once the track has focus.
        const Id wheel_id = id.with("wheel-rem");
        if (ctx.focused() != track_id) {
            ctx.remove_temp(wheel_id);
        } else if (enabled && !out.changed && over_row) {
            const float dy = input.consume_scroll().y;
            if (dy != 0) {
                if (const double n = whole_steps(ctx, wheel_id, dy); n != 0) {
                    report(nudged(spec, value, n), true);
                    if (out.changed) out.started = out.ended = true;
                }
            }
        }
    }

    // Drawing, with the new value.
    const double shown = out.changed.value_or(value);
    const Id drawn_id = id.with("drawn");
    Drawn* drawn = ctx.get_temp<Drawn>(drawn_id);
    if (!drawn) {
        ctx.insert_temp(drawn_id, Drawn(spec.track));
        drawn = ctx.get_temp<Drawn>(drawn_id);
    }
    const std::string& shown_text = drawn->shown(spec, shown);
    kit::Painter& painter = ui.painter();
    const Color32 text_colour = enabled ? t.text_dim : t.text_disabled;
    const kit::TextLayout font{.size = TEXT_SIZE, .family = kit::PROPORTIONAL_FAMILY};
    const kit::Galley value_g = kit::Galley::layout(shown_text, font);
    // A label longer than the room before the value is cut short (its hover text names it whole).
    const float label_room = R - 22 - value_g.size().x - 8 - x0;
    kit::Galley label_g = kit::Galley::layout(label, font);
    if (label_g.size().x > label_room) label_g = one_line(label, font, std::max(label_room, 0.0f));
    painter.galley({x0, T + 13 - label_g.size().y / 2}, label_g, text_colour);
    if (!typing_open) {
        painter.galley({R - 22 - value_g.size().x, T + 13 - value_g.size().y / 2}, value_g, text_colour);
        if (enabled && (value_r.hovered() || scrubbing)) ctx.set_cursor(kit::CursorIcon::ResizeHorizontal);
    }
    if (w > 0) {
        const Pos2 knob{x0 + w * static_cast<float>(spec.position(shown)), yc};
        const bool hot = track_r.hovered() || track_r.dragged();
        draw_track(painter, *drawn, x0, w, yc, t.track, knob, t.panel, !enabled ? t.text_disabled : hot ? t.knob_hover : t.knob);
    }
    if (track_r.hovered() || track_r.dragged()) ctx.set_cursor(kit::CursorIcon::ResizeHorizontal);

    // Texts for hovering and the accessibility list.
    // Above the row, so that the value it tells of (and the next row, often the same value in
    // a field) stays in sight.
    constexpr auto ABOVE = kit::Ui::Beside::Above;
    if (enabled && label_r.hovered() && !value_r.hovered())
        ui.on_hover_text_beside(label_r, reset_hint(i18n::language(), label), row, ABOVE);
    if (enabled && track_r.hovered() && !track_r.dragged() && pointer && std::abs(pointer->x - knob_x) <= 8)
        ui.on_hover_text_beside(track_r, reset_hint(i18n::language(), label), row, ABOVE);
    const std::string_view value_hint = i18n::tr("Click to type a value, drag to change it");
    drawn->label_texts(i18n::language(), label, value_hint);
    announce(ctx, label_r, drawn->announcement);
    if (enabled && !typing_open && value_r.hovered()) ui.on_hover_text_beside(value_r, value_hint, row, ABOVE);
    ctx.register_widget_view(
        {value_id, kit::Role::Button, drawn->value_text, std::nullopt, false, enabled, std::nullopt, value_box});
    ctx.register_widget_view({track_id, kit::Role::Slider, label, shown_text, false, enabled,
                              kit::WidgetRange{spec.min, spec.max, spec.step}, Rect{{x0, T + 22}, {R - 22, T + 40}}});

    register_widget(ctx, "sliderLabel:", spec.id, label_line);
    register_widget(ctx, "slider:", spec.id, Rect{{x0, T + 22}, {R - 22, T + 40}});
    register_widget(ctx, "sliderValue:", spec.id, value_box);
    return out;
}

}  // namespace zorva::ui::widgets
