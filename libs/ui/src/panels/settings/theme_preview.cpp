// The theme card's miniature of the main window: bars, tool strip, right panel with its
// histogram and sliders, a photo and the filmstrip, in the previewed theme's colours.

#include <cmath>

#include "zorva/ui/kit/painter.h"
#include "zorva/ui/panels/settings/appearance.h"

namespace zorva::ui::panels::settings {

namespace {

using kit::Color32;
using kit::Pos2;
using kit::Rect;
using Kind = PreviewShape::Kind;

// The token colours by their position in the record.
Color32 token(const theme::Tokens& t, std::size_t index) {
    // The order is a contract with preview_shapes, which names its colours by bare index: 0 is
    // panel, 7 is field, 18 is icon, 23 is star. A colour put in anywhere but at the end shifts
    // the ones after it and repaints the miniature wrongly.
    const Color32* colours[] = {&t.panel,   &t.panel_dark,  &t.inset,        &t.sunken,       &t.bar_edge,
                                &t.divider, &t.row,         &t.field,        &t.field_border, &t.control,
                                &t.control_border, &t.control_hover, &t.control_pressed, &t.selected, &t.text,
                                &t.text_dim, &t.text_weak,  &t.text_disabled, &t.icon,        &t.track,
                                &t.knob,    &t.knob_hover,  &t.accent,       &t.star,         &t.text_strong};
    // The index must lie in 0 to 24; nothing here checks it.
    return *colours[index];
}

constexpr Color32 hex(std::uint32_t rgb) {
    // Each cast keeps the low eight bits of the shifted value, so 0x6f8fb4 gives 111, 143, 180,
    // opaque.
    return Color32{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                   static_cast<std::uint8_t>(rgb), 255};
}

// Collects the shapes in paint order: a later one covers an earlier one, so the order of the calls
// in preview_shapes is part of the picture.
struct Shapes {
    std::vector<PreviewShape> out;
    void fill(Rect r, float radius, Color32 c) { out.push_back({Kind::Fill, r, radius, c, {}}); }
    void outline(Rect r, float radius, Color32 c) { out.push_back({Kind::Outline, r, radius, c, {}}); }
    // The centre travels as the only entry of the points and the rect stays empty; theme_preview
    // reads it back with points.front().
    void circle(Pos2 centre, float radius, Color32 c) { out.push_back({Kind::Circle, {}, radius, c, {centre}}); }
    void line(std::vector<Pos2> points, Color32 c) { out.push_back({Kind::Line, {}, 0, c, std::move(points)}); }
    void triangle(Pos2 a, Pos2 b, Pos2 c, Color32 colour) { out.push_back({Kind::Triangle, {}, 0, colour, {a, b, c}}); }
};

Rect box(float x0, float y0, float x1, float y1) { return Rect{{x0, y0}, {x1, y1}}; }

}  // namespace

// A width of 200 gives 112. From about 232 on the cap holds the height at 130, and a wider card
// only gets a wider miniature.
float preview_height(float width) { return std::min(std::round(width * 0.56f), 130.0f); }

// Computes the picture without painting anything; theme_preview does the painting. Bars and icons
// have fixed sizes, while the search field, the right panel and the photo take a share of the
// width. All coordinates are absolute, offset from the corners of `rect`.
std::vector<PreviewShape> preview_shapes(theme::ThemeKind kind, Rect rect) {
    const theme::Tokens tk = theme::Tokens::for_kind(kind);
    const auto c = [&](std::size_t i) { return token(tk, i); };
    const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
    const float w = x1 - x0, cx = (x0 + x1) / 2;
    Shapes s;
    // Background and top bar.
    s.fill(rect, 3, c(1));
    s.fill(box(x0, y0, x1, y0 + 13), 0, c(0));
    for (float left : {6.0f, 14.0f, 20.0f}) s.fill(box(x0 + left, y0 + 4.5f, x0 + left + 4, y0 + 8.5f), 1, c(18));
    const float search = 0.34f * w;
    const Rect field = box(cx - search / 2, y0 + 2.5f, cx + search / 2, y0 + 10.5f);
    s.fill(field, 2, c(7));
    s.outline(field, 2, c(8));
    // A short flat bar stands in for the text of the search field.
    s.fill(Rect::from_center_size(field.center(), {18, 2}), 1, c(16));
    for (float back : {10.0f, 19.0f, 28.0f, 37.0f}) s.fill(box(x1 - back, y0 + 4.5f, x1 - back + 4, y0 + 8.5f), 2, c(18));
    // Bottom bar.
    s.fill(box(x0, y1 - 12, x1, y1), 0, c(0));
    for (float left : {6.0f, 13.0f, 20.0f}) s.fill(box(x0 + left, y1 - 8, x0 + left + 4, y1 - 4), 1, c(18));
    // The five dots end left of the pill, which starts 2 before the middle.
    for (float back : {30.0f, 25.0f, 20.0f, 15.0f, 10.0f}) s.circle({cx - back, y1 - 6}, 1.4f, c(23));
    const Rect pill = box(cx - 2, y1 - 9.5f, cx + 28, y1 - 2.5f);
    s.fill(pill, 3, c(9));
    s.outline(pill, 3, c(10));
    // Tool strip.
    const float t = x1 - 12;
    s.fill(box(t, y0 + 13, x1, y1 - 12), 0, c(0));
    s.line({{t, y0 + 13}, {t, y1 - 12}}, c(5));
    // The highlight reaches 1.5 beyond the first tool on each side and has to come before the
    // outlines, or it would cover that tool.
    s.fill(box(t + 1.5f, y0 + 15.5f, t + 10.5f, y0 + 24.5f), 2, c(13));
    for (int k = 0; k <= 4; ++k) {
        const float top = y0 + 17 + 9.0f * static_cast<float>(k);
        s.outline(box(t + 3, top, t + 9, top + 6), 1, c(k == 0 ? 14 : 18));
    }
    // Right panel and its histogram.
    const float p = t - std::round(w * 0.27f);
    // The panel takes 27% of the width in whole units: 54 at a width of 200, which puts its left
    // edge 66 from the right of the card.
    s.fill(box(p, y0 + 13, t, y1 - 12), 0, c(0));
    s.line({{p, y0 + 13}, {p, y1 - 12}}, c(5));
    s.fill(box(p + 4, y0 + 17, t - 4, y0 + 31), 1, c(6));
    // The histogram's inner left edge, width and baseline. The field is 14 high, which is why the
    // heights below are multiplied by 14.
    const float hx0 = p + 4, hw = t - p - 8, hb = y0 + 31;
    constexpr float CURVE[] = {0.2f, 0.55f, 0.9f, 0.7f, 0.5f, 0.62f, 0.4f, 0.3f, 0.18f, 0.1f};
    // The curve starts and ends on the baseline, with the ten heights spread evenly between, which
    // makes twelve points.
    std::vector<Pos2> curve{{hx0, hb}};
    for (int k = 0; k < 10; ++k) curve.push_back({hx0 + hw * static_cast<float>(k) / 9, hb - 14 * CURVE[k]});
    curve.push_back({hx0 + hw, hb});
    const Color32 bars = theme::scaled(c(19), 0.5f);
    // One bar for each pair of neighbouring points. As y grows downwards, max picks the lower of
    // the two, so a bar does not rise above the curve. The first and last pairs share one x and
    // give empty boxes.
    for (std::size_t i = 0; i + 1 < curve.size(); ++i)
        s.fill(box(curve[i].x, std::max(curve[i].y, curve[i + 1].y), curve[i + 1].x, hb), 0, bars);
    // The points are moved away here, so this has to follow the loop that reads them.
    s.line(std::move(curve), c(16));
    s.fill(box(p + 5, hb + 7, p + 19, hb + 9), 1, c(14));
    // Slider rows, as many as fit above the bottom bar.
    constexpr float KNOBS[] = {0.55f, 0.62f, 0.35f, 0.70f, 0.60f, 0.45f};
    for (int i = 0; i < 6; ++i) {
        const float y = hb + 13 + 10.0f * static_cast<float>(i);
        // The knob reaches 6.8 below the row's top, hence the 7. With a height of 112 the sixth
        // row would end at 101, past the bar's edge at 100, and five are drawn; at 130 all six
        // fit.
        if (y + 7 > y1 - 12) break;
        s.fill(box(p + 5, y, p + 17, y + 2), 1, c(15));
        s.fill(box(t - 10, y, t - 5, y + 2), 1, c(16));
        s.line({{p + 5, y + 5}, {t - 5, y + 5}}, c(19));
        s.circle({p + 5 + (t - p - 10) * KNOBS[i], y + 5}, 1.8f, c(20));
    }
    // The photo: sky, two mountains and the ground; the same in every theme.
    const float fy = y1 - 30;
    // The photo is 8 lower than the space between top bar and filmstrip, and centring leaves 4
    // above and 4 below.
    const float pw = 0.62f * (p - x0), ph = fy - y0 - 21;
    const float left = x0 + (p - x0 - pw) / 2, top = y0 + 13 + (fy - y0 - 13 - ph) / 2;
    s.fill(box(left, top, left + pw, top + ph), 0, hex(0x6f8fb4));
    s.triangle({left, top + 0.62f * ph}, {left + 0.3f * pw, top + 0.3f * ph}, {left + 0.55f * pw, top + 0.62f * ph},
               hex(0x4a5566));
    // Drawn second, so it stands in front where the two mountains overlap, between 0.35 and 0.55
    // of the width. Both rest on the horizon at 0.62 of the height, where the ground begins.
    s.triangle({left + 0.35f * pw, top + 0.62f * ph}, {left + 0.68f * pw, top + 0.2f * ph},
               {left + pw, top + 0.62f * ph}, hex(0x5a6372));
    s.fill(box(left, top + 0.62f * ph, left + pw, top + ph), 0, hex(0x3d5a3a));
    // The filmstrip, as many thumbnails as fit left of the panel.
    s.line({{x0, fy}, {p, fy}}, c(5));
    constexpr std::uint32_t THUMBS[] = {0x6f808f, 0x77808f, 0x7f808f, 0x87808f, 0x8f808f};
    for (int k = 0; k < 5; ++k) {
        const float tx = x0 + 4 + 17.0f * static_cast<float>(k);
        // At a width of 200 all five thumbnails fit; at 100 the panel starts at 61 and only three
        // do.
        if (tx + 15 > p - 2) break;
        const Rect frame = box(tx, fy + 3, tx + 15, fy + 15);
        // The second thumbnail plays the selected one, with its own frame colour and an outline.
        s.fill(frame, 0, c(k == 1 ? 4 : 3));
        s.fill(frame.shrink(2.5f), 0, hex(THUMBS[k]));
        if (k == 1) s.outline(frame.shrink(2.5f), 0, c(24));
    }
    // The vector is a member of a local, which a plain return would copy; the move hands it over.
    return std::move(s.out);
}

// Takes the space first, since the shapes are laid out in the rect it is given, then paints them
// strictly in list order.
void theme_preview(kit::Ui& ui, theme::ThemeKind kind, float width) {
    const Rect rect = ui.allocate_space({width, preview_height(width)});
    kit::Painter& painter = ui.painter();
    for (const PreviewShape& shape : preview_shapes(kind, rect)) {
        switch (shape.kind) {
            case Kind::Fill: painter.rect_filled(shape.rect, shape.radius, shape.colour); break;
            case Kind::Outline: painter.rect_stroke(shape.rect, shape.radius, {1, shape.colour}); break;
            case Kind::Circle: painter.circle_filled(shape.points.front(), shape.radius, shape.colour); break;
            case Kind::Line: painter.line(shape.points, {1, shape.colour}); break;
            case Kind::Triangle: painter.convex_polygon(shape.points, shape.colour); break;
        }
    }
}

}  // namespace zorva::ui::panels::settings
