/*
 * Draws the small immediate-mode widgets: section headers, flyout rows, segmented buttons, star
 * ratings, dividers, a drag chip and menu entries. The interactive ones claim space, ask the Ui
 * for a Response, register themselves with the context and then paint in the state the caller
 * passed in. None of them stores or changes that state: a press is only reported through the
 * return value, and the caller must apply it and pass the new state on the next call. Interaction
 * comes before painting because the colours depend on hover, and backgrounds are painted before
 * the icons and text that lie on them.
 */
#include <algorithm>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/theme/fonts.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "widgets/names.h"

namespace zorva::ui::widgets {
namespace {

using kit::Color32;
using kit::Pos2;
using kit::Rect;
using kit::Response;
using kit::Sense;
using kit::Vec2;

kit::TextLayout semibold(float size) {
    const theme::FontId id = theme::Tokens::semibold(size);
    return kit::TextLayout{.size = id.size, .family = theme::family_of(id)};
}

// Left-aligned at `x`, vertically centred in `rect`.
void text_at(kit::Painter& painter, Rect rect, float x, std::string_view text, float size, Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, semibold(size));
    painter.galley({x, rect.center().y - g.size().y / 2}, g, colour);
}

void centred_text(kit::Painter& painter, Rect rect, std::string_view text, float size, Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, semibold(size));
    painter.galley(rect.center() - g.size() * 0.5f, g, colour);
}

Rect square(Pos2 centre, float side) { return Rect::from_center_size(centre, {side, side}); }

// Either signal counts as a press; the eye, the segments and the stars all go through this test.
bool pressed(const Response& r) { return r.clicked() || r.activated(); }

}  // namespace

void announce(kit::Context& ctx, const Response& response, std::string_view text) {
    announce_selected(ctx, response, text, false);
}

// Registers the response under the Button role, whatever the widget looks like, so its text is the
// only description it carries. The rectangle and enabled flag come from the response, which must
// therefore be the one from the current call.
void announce_selected(kit::Context& ctx, const Response& response, std::string_view text, bool selected) {
    ctx.register_widget_view(
        {response.id, kit::Role::Button, text, std::nullopt, selected, response.enabled, std::nullopt, response.rect});
}

// The eye argument has three states: nullopt means the section has no eye, true draws it plain,
// false draws it dimmed and struck through. The result holds the header's response and, only when
// the eye was pressed, the value the caller should switch to. Opening and closing is likewise left
// to the caller, through the response.
SectionHeader section_header(kit::Ui& ui, std::string_view key, std::string_view title, bool open,
                             std::optional<bool> eye) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::string_view label = i18n::tr(title);
    const Rect rect = ui.allocate_space({ui.available_width(), 52});
    // The eye sits on the header: the pointer over either counts as over the header.
    const auto pointer = ctx.input().pointer();
    const bool over = pointer && rect.contains(*pointer) && ui.layer_hovered();
    // An eye that is on appears only while the pointer is over the header; one that is off stays
    // visible, so a hidden section can be recognised without hovering.
    const bool show_eye = eye && (over || !*eye);
    const Rect eye_rect = square({rect.max.x - 34, rect.center().y}, 18);
    // The eye takes its presses before the header under it can.
    std::optional<Response> eye_response;
    // The "eye" and "section" parts keep the two ids apart although both use the same key. Headers
    // under the same ui id need different keys.
    if (show_eye) eye_response = ui.interact(eye_rect, ui.id().with("eye").with(key), Sense::click_only());
    const Response response = ui.interact(rect, ui.id().with("section").with(key), Sense::click_only());
    ctx.register_widget({response.id, kit::Role::CollapsingHeader, std::string(label), std::nullopt, open,
                         response.enabled, std::nullopt, rect});
    register_widget(ctx, "section:", key, rect);

    kit::Painter& p = ui.painter();
    if (over) p.rect_filled(rect, 0, theme::scaled(t.panel, 1.06f));
    icons::paint_with(p, square({rect.min.x + 30, rect.center().y}, 16),
                      open ? icons::Icon::ChevronDown : icons::Icon::ChevronRight, t.text_dim);
    text_at(p, rect, rect.min.x + 44, label, 14, t.text);

    // The eye field starts as nullopt, which tells the caller that nothing was pressed, as
    // distinct from a request for false.
    SectionHeader out{response, std::nullopt};
    if (eye_response) {
        announce_selected(ctx, *eye_response, i18n::tr("Show / hide"), *eye);
        register_widget(ctx, "sectionEye:", key, eye_rect);
        const Color32 colour = *eye ? t.icon : t.text_disabled;
        icons::paint_with(p, eye_rect, icons::Icon::Eye, colour);
        if (!*eye) p.line_segment({eye_rect.min.x, eye_rect.max.y}, {eye_rect.max.x, eye_rect.min.y}, {1.5f, colour});
        if (pressed(*eye_response)) out.eye = !*eye;
    }
    return out;
}

Response flyout_row(kit::Ui& ui, std::string_view key, std::string_view label, icons::Icon icon, bool open) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::string_view text = i18n::tr(label);
    // The full row senses only hover; clicks are taken by the inset rectangle below, so the
    // margins around it do not react.
    const Rect row = ui.allocate_at_least_width(40, Sense::hover()).first;
    const Rect active{{row.min.x + 16, row.min.y + 4}, {row.max.x - 16, row.max.y - 4}};
    const Response r = ui.interact(active, ui.id().with("flyout").with(key), Sense::click_only());
    ctx.register_widget({r.id, kit::Role::CollapsingHeader, std::string(text), std::nullopt, open, r.enabled,
                         std::nullopt, active});
    register_widget(ctx, "flyout:", key, active);
    kit::Painter& p = ui.painter();
    p.rect_filled(active, 4, r.hovered() ? theme::scaled(t.control_hover, 0.8f) : t.row);
    // The tile is a square with 4 units of space above, below and to its left: an active area 32
    // high gives a tile of 24. The text then starts 10 units past the tile's right edge.
    const float side = active.height() - 8;
    const Rect tile = Rect::from_min_size({active.min.x + 4, active.min.y + 4}, {side, side});
    p.rect_filled(tile, 3, theme::scaled(t.panel, 1.15f));
    icons::paint_with(p, tile.shrink(3), icon, t.text_dim);
    text_at(p, active, tile.max.x + 10, text, 13, t.text_dim);
    icons::paint_with(p, square({active.max.x - 14, active.center().y}, 16),
                      open ? icons::Icon::ChevronDown : icons::Icon::ChevronLeft, t.text_dim);
    return r;
}

// Returns the index into options of the segment pressed in this call, or nullopt. Pressing the
// segment that is already selected is reported too. With current as nullopt no segment is drawn as
// selected.
std::optional<std::size_t> segmented(kit::Ui& ui, std::string_view key, std::span<const SegmentedOption> options,
                                     std::optional<std::size_t> current, std::size_t per_row) {
    constexpr float GAP = 4, HEIGHT = 24, MIN_WIDTH = 24;
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // A per_row of 0 is treated as 1; otherwise n - 1 would wrap around and the row loop would
    // never advance.
    const std::size_t n = std::max<std::size_t>(per_row, 1);
    // The gaps are taken off before dividing: 200 units with three per row give (200 - 8) / 3 = 64
    // each. In a narrow space the minimum wins and the row may be wider than what is available.
    const float width =
        std::max((ui.available_width() - static_cast<float>(n - 1) * GAP) / static_cast<float>(n), MIN_WIDTH);
    std::optional<std::size_t> clicked;
    for (std::size_t first = 0; first < options.size(); first += n) {
        ui.horizontal([&](kit::Ui& row) {
            row.set_spacing({GAP, GAP});
            // The index runs over the whole list, not the row. Seven options at three per row give
            // rows 0-2, 3-5 and 6, and the lone last cell keeps the common width.
            for (std::size_t i = first; i < std::min(first + n, options.size()); ++i) {
                const SegmentedOption& o = options[i];
                const bool selected = current == i;
                // The name serves both as interaction id and as registered name, so option ids
                // must differ within one control.
                const std::string name = named("button:", key) + "-" + std::string(o.id);
                const Rect cell = row.allocate_space({width, HEIGHT});
                const Response r = row.interact(cell, row.id().with(name), Sense::click_only());
                const std::string_view label = i18n::tr(o.label);
                announce_selected(ctx, r, label, selected);
                register_widget(ctx, name, cell);
                kit::Painter& p = row.painter();
                p.rect_filled(cell, 4, selected ? t.control_pressed : r.hovered() ? t.control_hover : t.control);
                p.rect_stroke(cell, 4, {1, t.control_border});
                centred_text(p, cell, label, 11.5f, t.text);
                if (pressed(r)) clicked = i;
            }
        });
    }
    return clicked;
}

// Returns the rating to set, or nullopt if no star was pressed. Zero is a real answer, so the
// caller must test for a value and not for a non-zero number.
std::optional<std::uint8_t> stars(kit::Ui& ui, std::string_view key, std::uint8_t rating, float cell) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // Filled in the first pass and used in the second. Painting has to wait until all five stars
    // have been asked about hover, since hovering the fourth also changes the three before it.
    std::array<Rect, 5> cells;
    std::optional<std::uint8_t> clicked;
    int hovered = 0;
    ui.horizontal([&](kit::Ui& row) {
        row.set_spacing({0, 0});
        for (std::uint8_t k = 1; k <= 5; ++k) {
            const auto [rect, r] = row.allocate_exact_size({cell, cell}, Sense::click_only());
            cells[k - 1] = rect;
            announce_selected(ctx, r, std::to_string(k) + " ★", k <= rating);
            register_widget(ctx, named("star:", key) + ":" + std::to_string(k), rect);
            if (r.hovered()) hovered = k;
            // Pressing the star that equals the current rating clears it: at rating 3, the third
            // star gives 0 and the fifth gives 5.
            if (pressed(r)) clicked = k == rating ? 0 : k;
        }
    });
    kit::Painter& p = ui.painter();
    if (hovered > 0) p.rect_filled(cells[hovered - 1], 4, theme::scaled(t.control_hover, 0.7f));
    // Hovering previews a rating without setting it: at rating 2 with the pointer on star 4, four
    // stars are filled. The registered selected flags above still follow the real rating.
    const int filled = hovered > 0 ? hovered : rating;
    for (int k = 1; k <= 5; ++k) {
        const Rect shape = cells[k - 1].shrink(cell * 0.12f);
        if (k <= filled) {
            icons::paint_with(p, shape, icons::Icon::StarFilled, t.star);
        } else {
            icons::paint_with(p, shape, icons::Icon::Star, t.icon);
        }
    }
    return clicked;
}

void divider(kit::Ui& ui) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const Rect rect = ui.allocate_at_least_width(1, Sense::hover()).first;
    ui.painter().rect_filled(rect, 0, t.divider);
}

// Takes no space in any layout: the chip is placed beside the pointer and drawn with the
// foreground painter. It has to be called again for each frame in which it should be seen.
void drag_chip(kit::Context& ctx, kit::Pos2 pointer, std::string_view text, std::string name) {
    ctx.set_cursor(kit::CursorIcon::Grabbing);
    const kit::Galley g = kit::Galley::layout(text, {.size = 12, .family = theme::SEMIBOLD_FAMILY});
    // The extra 18 by 6 is padding of 9 at each side and 3 above and below, matching the text
    // offset used further down.
    const Rect chip = Rect::from_min_size({pointer.x + 14, pointer.y + 10}, {g.size().x + 18, g.size().y + 6});
    kit::Painter p = kit::foreground_painter();
    p.rect_filled(chip, 10, theme::tokens(ctx).accent);
    p.galley({chip.min.x + 9, chip.min.y + 3}, g, kit::Color32{255, 255, 255, 255});
    register_widget(ctx, std::move(name), chip);
}

void menu_separator(kit::Ui& ui) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // The width is that of the content laid out so far, so entries added later do not lengthen the
    // line. The minimum of 1 covers a menu that is still empty.
    const float width = std::max(ui.min_rect().width(), 1.0f);
    const Rect rect = ui.allocate_space({width, 7});
    ui.painter().line_segment({rect.min.x, rect.center().y}, {rect.max.x, rect.center().y}, {1, t.control_border});
}

// The label is drawn as passed, without the i18n::tr lookup that flyout_row does, so callers pass
// text that is ready to show. The row's height follows the laid-out text plus 2. A disabled row
// keeps its place and registration but gets dimmed text and no highlight.
kit::Response menu_row(kit::Ui& ui, const std::string& label, float width) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const kit::Galley g = kit::Galley::layout(label);
    const auto [rect, r] = ui.allocate_exact_size({width, g.size().y + 2}, kit::Sense::click_only());
    // The highlight reaches into the menu's margin, as the toolkit's own entries' does.
    if (r.hovered() && r.enabled)
        ui.painter().rect_filled({{rect.min.x - 4, rect.min.y}, {rect.max.x + 4, rect.max.y}}, 3, t.control_hover);
    ui.painter().galley({rect.min.x, rect.center().y - g.size().y / 2}, g, r.enabled ? t.text : t.text_disabled);
    ctx.register_widget({r.id, kit::Role::MenuItem, label, std::nullopt, false, r.enabled, std::nullopt, rect});
    return r;
}

}  // namespace zorva::ui::widgets
