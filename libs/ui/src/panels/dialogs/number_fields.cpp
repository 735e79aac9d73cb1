// A click without a drag turns a box into a text field holding its number; Return or leaving
// the field takes the typed value, Escape keeps the old one. The typing state lives in the
// toolkit's memory under the box's id.

#include "zorva/ui/panels/dialogs/number_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/decimal.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

// Both the number boxes and the gap slider's track are this tall, so the two line up when
// gap_slider puts them side by side in one row.
constexpr float BOX_HEIGHT = 22;
// The start of the track kept for no gap, before the logarithmic scale from one second.
constexpr double GAP_ZERO_SPAN = 0.02;

// Kept between frames under a box's id. open_typing sets both flags, typing_field drops fresh when
// it first draws the field and drops open when the field ends.
struct Typing {
    bool open = false;
    bool fresh = false;  // the field takes the keyboard in its first frame
    std::string text;
};

// The result points into the caller's text, so it is valid just as long as that text is. The casts
// are needed because std::isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string_view trimmed_view(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The whole text has to be a number: "12" passes, "12px" and an empty text give nothing. strtod
// needs a terminating null that a view does not promise, hence the copy. The finite check turns
// away "inf" and "nan", which strtod accepts.
std::optional<double> decimal_of(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string owned(text);
    char* end = nullptr;
    const double v = std::strtod(owned.c_str(), &end);
    if (end != owned.c_str() + owned.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

double rounded_to(double value, int decimals) { return kit::rounded_decimal(value, decimals); }

// The typing field in place of a box while it is open; the text it ended with.
std::optional<std::string> typing_field(kit::Ui& ui, std::string_view id, Typing& typing, float width) {
    text_field::TextField field{.key = id, .text = &typing.text};
    field.desired_width = width;
    // The exchange hands out the focus request once. Asking again in later frames would keep
    // pulling the keyboard back to this field.
    field.take_focus = std::exchange(typing.fresh, false);
    const auto shown = field.show(ui);
    // Nothing returned can mean that typing goes on or that it was cancelled; callers treat both
    // as no change.
    if (!shown.outcome) return std::nullopt;
    // Closed before the outcome is told apart, so the plain box comes back in the next frame after
    // a cancel as well as after a submit.
    typing.open = false;
    if (*shown.outcome == text_field::FieldOutcome::Cancelled) return std::nullopt;
    return typing.text;
}

// A framed box showing `text`, dragged or clicked.
kit::Response value_box(kit::Ui& ui, std::string_view id, std::string_view text, float width) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const auto [rect, r] = ui.allocate_exact_size({width, BOX_HEIGHT}, kit::Sense::click_and_drag());
    widgets::register_widget(ctx, std::string(id), rect);
    ui.painter().rect_filled(rect, 3, r.hovered() || r.dragged() ? t.control_hover : t.field);
    ui.painter().rect_stroke(rect, 3, {1, t.field_border});
    const kit::Galley g = widgets::one_line(text, {.size = 12}, width - 8);
    ui.painter().galley({rect.center().x - g.size().x / 2, rect.center().y - g.size().y / 2}, g, t.text);
    kit::note_drawn(text);
    ctx.register_widget_view({r.id, kit::Role::Button, text, std::nullopt, false, true, std::nullopt, rect});
    if (r.hovered() || r.dragged()) ctx.set_cursor(kit::CursorIcon::ResizeHorizontal);
    ui.on_hover_text(r, i18n::tr("Click to type a value, drag to change it"));
    return r;
}

// The reference points into the context's own memory, so writing to it is what carries the state
// to the next frame. The "typing" suffix keeps it apart from other values stored under the same
// id.
Typing& typing_of(kit::Context& ctx, std::string_view id) {
    return ctx.get_temp_mut_or<Typing>(kit::Id::of(id).with("typing"), Typing{});
}

// The box has been drawn by the time this runs, so the field can first appear in the next frame;
// the repaint asks for that frame without waiting for more input.
void open_typing(kit::Context& ctx, Typing& typing, std::string text) {
    typing = Typing{true, true, std::move(text)};
    ctx.request_repaint();
}

}  // namespace

// Adding 0.0 turns a negative zero into a plain one: -0.3 at no decimals would otherwise read
// "-0".
std::string drag_text(const DragNumber& spec, double value) {
    return fmt::format("{:.{}f}{}", rounded_to(value, spec.decimals) + 0.0, spec.decimals, spec.suffix);
}

// Limits come before rounding: with lo -26, hi 26 and two decimals, "30" gives 26. A suffix typed
// along with the number makes the text unreadable, and the result is empty.
std::optional<double> typed_number(const DragNumber& spec, std::string_view text) {
    const auto v = decimal_of(trimmed_view(text));
    if (!v) return std::nullopt;
    return rounded_to(std::clamp(*v, spec.lo, spec.hi), spec.decimals);
}

// Returns a value just in a frame where it changes; the caller stores it and passes it back in the
// next frame. While typing is open the box is not drawn, so dragging and typing cannot happen
// together.
std::optional<double> drag_number_field(kit::Ui& ui, const DragNumber& spec, double value) {
    kit::Context& ctx = ui.ctx();
    Typing& typing = typing_of(ctx, spec.id);
    if (typing.open) {
        const auto typed = typing_field(ui, spec.id, typing, spec.width);
        if (!typed) return std::nullopt;
        const auto v = typed_number(spec, *typed);
        return v && *v != value ? v : std::nullopt;
    }
    const auto r = value_box(ui, spec.id, drag_text(spec, value), spec.width);
    const kit::Id memo = r.id.with("drag-start");
    // The drag keeps its own unrounded running value, starting from the value at the moment the
    // drag began.
    if (r.drag_started()) ctx.insert_temp<double>(memo, value);
    if (r.clicked() && !r.dragged()) {
        // The field starts with the number alone, without the suffix, because typed_number would
        // refuse the suffix when the text comes back.
        open_typing(ctx, typing, fmt::format("{:.{}f}", rounded_to(value, spec.decimals) + 0.0, spec.decimals));
        return std::nullopt;
    }
    if (!r.dragged() || r.drag_delta().x == 0) return std::nullopt;
    double& held = ctx.get_temp_mut_or<double>(memo, value);
    // The running value collects steps too small to show. At speed 0.1 and no decimals, one pixel
    // adds 0.1 and rounds away, but after six such pixels 0.6 shows as 1. Adding to the rounded
    // value would never leave 0.
    held = std::clamp(held + r.drag_delta().x * spec.speed, spec.lo, spec.hi);
    const double next = rounded_to(held, spec.decimals);
    return next != value ? std::optional(next) : std::nullopt;
}

// Maps seconds to 0..1 along the track. 0 sits at 0, 1 s at 0.02 and GAP_MAX_SECONDS at 1; values
// between 0 and 1 s share the 0.02 point. The negated test also sends NaN to 0.
double gap_position(double seconds) {
    if (!(seconds > 0)) return 0;
    const double scaled = std::log(std::max(seconds, 1.0)) / std::log(GAP_MAX_SECONDS);
    return GAP_ZERO_SPAN + (1 - GAP_ZERO_SPAN) * std::clamp(scaled, 0.0, 1.0);
}

// The inverse of gap_position, in whole seconds. Position 0 means no gap, while a position above 0
// gives at least 1 s, since exp(0) is 1.
double gap_at(double position) {
    if (!(position > 0)) return 0;
    const double scaled = std::clamp((position - GAP_ZERO_SPAN) / (1 - GAP_ZERO_SPAN), 0.0, 1.0);
    return std::clamp(std::round(std::exp(scaled * std::log(GAP_MAX_SECONDS))), 1.0, GAP_MAX_SECONDS);
}

// A trailing unit is dropped, so "90s" reads as 90. The number is not limited here; gap_slider
// clamps it.
std::optional<double> typed_gap(std::string_view text) {
    text = trimmed_view(text);
    while (!text.empty() && text.back() == 's') text.remove_suffix(1);
    return decimal_of(text);
}

std::optional<double> gap_slider(kit::Ui& ui, std::string_view id, std::string_view label, double seconds) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    constexpr float VALUE_WIDTH = 96;
    const std::string value_id = fmt::format("sliderValue:{}", id);
    std::optional<double> out;
    ui.horizontal([&](kit::Ui& row) {
        // The track takes what the value box leaves, but stays 40 wide in a narrow row.
        const float track_width = std::max(row.available_width() - VALUE_WIDTH - row.spacing().x, 40.0f);
        const auto [rect, r] = row.allocate_exact_size({track_width, BOX_HEIGHT}, kit::Sense::click_and_drag());
        widgets::register_widget(ctx, fmt::format("slider:{}", id), rect);
        // The inset equals the knob's radius of 6, so the knob stays inside the allocated
        // rectangle at both ends.
        const float x0 = rect.min.x + 6, x1 = rect.max.x - 6, yc = rect.center().y;
        if ((r.dragged() || r.clicked()) && ctx.input().pointer()) {
            // Clamping lets a pointer left of the track reach exactly 0, the position that stands
            // for no gap. The lower bound on the width avoids a division by zero.
            const double p = std::clamp((ctx.input().pointer()->x - x0) / std::max(x1 - x0, 1.0f), 0.0f, 1.0f);
            if (const double v = gap_at(p); v != seconds) out = v;
        }
        // Drawing from the new value keeps the knob and the text level with the pointer in the
        // same frame, before the caller has stored anything.
        const double shown = out.value_or(seconds);
        const float knob = x0 + static_cast<float>(gap_position(shown)) * (x1 - x0);
        row.painter().rect_filled({{x0, yc - 2}, {x1, yc + 2}}, 2, t.track);
        row.painter().rect_filled({{x0, yc - 2}, {knob, yc + 2}}, 2, t.accent);
        row.painter().circle_filled({knob, yc}, 6, r.hovered() || r.dragged() ? t.knob_hover : t.knob);
        if (r.hovered() || r.dragged()) ctx.set_cursor(kit::CursorIcon::ResizeHorizontal);
        const std::string text = fmt_gap(shown);
        ctx.register_widget_view({r.id, kit::Role::Slider, label, text, false, true,
                                  kit::WidgetRange{0, GAP_MAX_SECONDS, 1}, rect});

        Typing& typing = typing_of(ctx, value_id);
        if (typing.open) {
            if (const auto typed = typing_field(row, value_id, typing, VALUE_WIDTH))
                if (const auto v = typed_gap(*typed)) out = std::clamp(*v, 0.0, GAP_MAX_SECONDS);
            // This leaves the row's lambda, not gap_slider; a value put in out is still returned
            // below.
            return;
        }
        const auto box = value_box(row, value_id, text, VALUE_WIDTH);
        if (box.clicked() && !box.dragged()) open_typing(ctx, typing, fmt::format("{}", std::round(shown)));
    });
    return out;
}

}  // namespace zorva::ui::panels::dialogs
