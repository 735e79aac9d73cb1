/*
 * Draws the push buttons and works out their sizes and colours. show() measures the label,
 * reserves space and passes the rectangle to show_at(), which can also be called directly with a
 * rectangle laid out elsewhere. show_at() senses the pointer first, derives a state from that,
 * asks look() for the colours of that state and then paints. metrics() and look() depend on their
 * arguments alone.
 */
#include "zorva/ui/widgets/button.h"

#include <cmath>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::button {
namespace {

using kit::Color32;

using kit::WHITE;

// Red, green and blue moved `fraction` of the way to 0, rounded; opaque.
Color32 darker(Color32 c, double fraction) {
    // 224 moved by 0.06 gives 210.56 and so 211.
    const auto move = [fraction](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::min(255.0, std::round(v - fraction * v)));
    };
    return {move(c.r), move(c.g), move(c.b), 255};
}

// Every channel to c · 0.45 + 0.5, truncated: dimmer and partly transparent.
Color32 dimmed(Color32 c) {
    // Alpha goes through the same formula, so an opaque 255 ends at 115.
    const auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0, v * 0.45 + 0.5)); };
    return {dim(c.r), dim(c.g), dim(c.b), dim(c.a)};
}

// Darkens in steps of 6 % until white text reaches a contrast of 4.5, with a limit of 20 steps.
// The dark themes' danger colour 0xe04a4a starts near 4.0 and needs two steps, ending at 198, 66,
// 66; their accent passes unchanged at about 5.4.
Color32 legible_under_white(Color32 base) {
    for (int i = 0; i < 20; ++i) {
        if (contrast_with_white(base) >= 4.5) break;
        base = darker(base, 0.06);
    }
    return base;
}

// The name for accessibility: an explicit one wins over the visible label, and a button with
// neither gets an empty name.
std::string_view shown_label(const Button& b) {
    if (b.accessible_label) return i18n::tr(*b.accessible_label);
    if (b.label) return i18n::tr(*b.label);
    return {};
}

}  // namespace

// In each row the last number is the sum of the three before it, 16 + 14 + 4 = 34 for Small; keep
// that when changing a size.
Metrics metrics(ButtonSize size) {
    switch (size) {
        case ButtonSize::Small: return {24, 12, 4, 16, 14, 4, 34};
        case ButtonSize::Medium: break;
        case ButtonSize::Large: return {36, 14, 6, 32, 18, 8, 58};
    }
    return {30, 13, 5, 24, 16, 6, 46};
}

// The WCAG contrast ratio against white, from 1 for white to 21 for black. Alpha is ignored, so it
// suits opaque colours only.
double contrast_with_white(Color32 c) {
    const auto linear = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double l = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    return (std::max(l, 1.0) + 0.05) / (std::min(l, 1.0) + 0.05);
}

Look look(const theme::Tokens& t, ButtonKind kind, ButtonState state) {
    Look out;
    switch (kind) {
        case ButtonKind::Primary:
        case ButtonKind::Danger: {
            const Color32 base = legible_under_white(kind == ButtonKind::Primary ? t.accent : t.danger);
            // Hover and press darken the colour that already passed the contrast check, so white
            // text stays at least as legible.
            out.fill = state == ButtonState::Hovered   ? darker(base, 0.12)
                       : state == ButtonState::Pressed ? darker(base, 0.22)
                                                       : base;
            out.text = WHITE;
            break;
        }
        case ButtonKind::Secondary:
            out.fill = state == ButtonState::Hovered   ? t.control_hover
                       : state == ButtonState::Pressed ? t.control_pressed
                                                       : t.control;
            out.border = t.control_border;
            out.text = t.text;
            break;
        case ButtonKind::Quiet:
            // At rest a quiet button has no fill at all, and show_at() then paints no background.
            if (state == ButtonState::Hovered) out.fill = t.control_hover;
            if (state == ButtonState::Pressed) out.fill = t.control_pressed;
            out.text = t.text;
            break;
    }
    // Runs last so that it dims whatever the kind chose; an absent fill or border stays absent.
    if (state == ButtonState::Disabled) {
        if (out.fill) out.fill = dimmed(*out.fill);
        if (out.border) out.border = dimmed(*out.border);
        out.text = dimmed(out.text);
    }
    return out;
}

// Stores its own copy of the key, so the argument need not outlive the call. The key fixes the
// button's id and registers its rectangle under that name.
Button& Button::widget(std::string_view key) {
    widget_key = std::string(key);
    return *this;
}

// Null for a missing or empty label, which show_at() takes as the sign of an icon-only button.
std::shared_ptr<const kit::Galley> Button::galley(kit::Ui&) const {
    if (!label || label->empty()) return nullptr;
    const bool strong = kind == ButtonKind::Primary || kind == ButtonKind::Danger;
    return std::make_shared<const kit::Galley>(kit::Galley::layout(
        i18n::tr(*label),
        {.size = metrics(size).font_size, .family = strong ? theme::SEMIBOLD_FAMILY : theme::PROPORTIONAL}));
}

kit::Vec2 Button::size_for(float text_width) const {
    const Metrics m = metrics(size);
    float width = text_width + m.text_padding;
    // An icon without text makes a square as wide as the button is high; min_width can still widen
    // it.
    if (icon) width = text_width > 0 ? text_width + m.icon_text_padding : m.height;
    return {std::max(width, min_width), m.height};
}

kit::Response Button::show(kit::Ui& ui) const {
    const auto g = galley(ui);
    const kit::Rect rect = ui.allocate_space(size_for(g ? g->size().x : 0));
    return show_at(ui, rect);
}

kit::Response Button::show_at(kit::Ui& ui, kit::Rect rect) const {
    kit::Context& ctx = ui.ctx();
    const std::string_view text = widget_key ? std::string_view(*widget_key)
                                  : label    ? *label
                                  : accessible_label ? *accessible_label
                                                     : std::string_view();
    // A keyed button does not depend on how many widgets came before it, while others draw on the
    // automatic counter. The text mixed in is the untranslated one, so changing the language keeps
    // the id.
    kit::Id id = (widget_key ? ui.id() : ui.next_auto_id()).with("bn-button").with(text);
    if (id_salt) id = id.with(id_salt->value());
    const bool on = enabled && ui.is_enabled();
    // A disabled button still senses hovering, which its tooltip needs.
    const kit::Response r = ctx.interact(rect, ui.painter().clip_rect(), id, on ? kit::Sense::click_only() : kit::Sense::hover(),
                                         on, ui.layer_hovered());
    const ButtonState state = !on                             ? ButtonState::Disabled
                              : r.is_pointer_button_down_on() ? ButtonState::Pressed
                              : r.hovered()                   ? ButtonState::Hovered
                                                              : ButtonState::Rest;
    const theme::Tokens t = theme::tokens(ctx);
    const Look l = look(t, kind, state);
    ctx.register_widget({id, kit::Role::Button, std::string(shown_label(*this)), std::nullopt, false, on, std::nullopt, rect});
    if (widget_key) widgets::register_widget(ctx, *widget_key, rect);

    const Metrics m = metrics(size);
    const float radius = std::min(255.0f, std::round(m.radius));
    // The focus ring lies 3 points outside the rectangle and is 2 thick, so the clip area is
    // widened to leave room for it.
    kit::Painter painter = ui.painter().with_clip_rect(rect.expand(5));
    if (l.fill) painter.rect_filled(rect, radius, *l.fill);
    if (l.border) painter.rect_stroke(rect.shrink(0.5f), radius, {1, *l.border});
    if (r.has_focus()) painter.rect_stroke(rect.expand(3), radius + 2, {2, t.accent});
    const auto g = galley(ui);
    const kit::Pos2 c = rect.center();
    const float w = g ? g->size().x : 0, h = g ? g->size().y : 0;
    if (icon && g) {
        // Icon, gap and text are centred as one group. With a centre of 100, an icon of 20, a gap
        // of 4 and text of 56, the group starts at 60 and the text at 84.
        const float start = c.x - (m.icon_side + m.gap + w) / 2;
        icons::paint_with(painter, kit::Rect::from_center_size({start + m.icon_side / 2, c.y}, {m.icon_side, m.icon_side}),
                          *icon, l.text);
        painter.galley({start + m.icon_side + m.gap, c.y - h / 2}, *g, l.text);
    } else if (icon) {
        icons::paint_with(painter, kit::Rect::from_center_size(c, {m.icon_side, m.icon_side}), *icon, l.text);
    } else if (g) {
        painter.galley({c.x - w / 2, c.y - h / 2}, *g, l.text);
    }

    // An icon-only button falls back to its accessible label as a tooltip; one with visible text
    // shows a tooltip only if one was given.
    const std::optional<std::string_view> tip = g ? hover : (hover ? hover : accessible_label);
    if (tip && r.hovered()) {
        if (ui.is_enabled() && on) {
            ui.on_hover_text(r, i18n::tr(*tip));
        } else {
            ui.on_disabled_hover_text(r, i18n::tr(*tip));
        }
    }
    return r;
}

}  // namespace zorva::ui::button
