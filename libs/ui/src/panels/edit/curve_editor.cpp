// The tone-curve editor: channel buttons, the plot over the preview's histogram, the
// parametric curve with its split handles or a channel's point curve with its points, the
// preset row and the sliders. Every change is a command; the curve is drawn from the
// settings passed in each frame.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/edit/parts.h"
#include "zorva/color/spline.h"
#include "zorva/develop/control_keys.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/curve_math.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;
using kit::Color32;
using kit::Pos2;
using kit::Rect;
using curve::Plot;
using curve::Point;

// Indexed in step with `curve::CHANNELS`: `channel_row` loops over that list and `channel_button`
// uses the same index here, so length and order must match.
constexpr std::array<std::string_view, 5> CHANNEL_LABELS{"Parametric curve", "Point curve", "Red channel",
                                                         "Green channel", "Blue channel"};
// Same order as the `values` array in `parametric_view`. The shared index picks the key, the
// current value and the handle's place in `split_range`, so reordering one list alone would move
// the wrong split.
constexpr std::array<std::string_view, 3> SPLIT_KEYS{"curve.splitShadows", "curve.splitMid", "curve.splitHighlights"};
constexpr std::array<std::string_view, 4> AMOUNT_KEYS{"curve.highlights", "curve.lights", "curve.darks",
                                                      "curve.shadows"};

// Any name other than the three colours gets white, which is what the button of a non-colour
// channel is drawn with.
Color32 channel_colour(std::string_view channel) {
    if (channel == "red") return widgets::hex("#dd3333");
    if (channel == "green") return widgets::hex("#33bb55");
    if (channel == "blue") return widgets::hex("#3377ee");
    return Color32::from_rgb(255, 255, 255);
}

// The channel button's hover text: its English label and the language's suffix.
std::string channel_hover(std::string_view label) {
    using L = i18n::Locale;
    // Each form needs exactly one `{}`. The string is chosen at run time, so the compiler can't
    // check it: a second placeholder would throw `fmt::format_error`, and a missing one would
    // silently drop the label. A language without a case keeps the English form.
    std::string_view form = "{} — double-click to reset it";
    switch (i18n::language()) {
        case L::English: break;
        case L::SimplifiedChinese: form = "{} — 双击可重置"; break;
        case L::TraditionalChinese: form = "{} — 按兩下可重設"; break;
        case L::Japanese: form = "{} — ダブルクリックでリセット"; break;
        case L::Portuguese: form = "{} — clique duas vezes para redefinir"; break;
        case L::Spanish: form = "{} — doble clic para restablecer"; break;
        case L::German: form = "{} — Doppelklick setzt zurück"; break;
        case L::Russian: form = "{} — двойной щелчок для сброса"; break;
        case L::French: form = "{} — double-cliquez pour réinitialiser"; break;
        case L::Ukrainian: form = "{} — подвійне клацання для скидання"; break;
        case L::Polish: form = "{} — kliknij dwukrotnie, aby zresetować"; break;
        case L::Czech: form = "{} — dvojitým kliknutím obnovíte"; break;
        case L::Italian: form = "{} — doppio clic per ripristinare"; break;
        case L::Georgian: form = "{} — ორჯერ დააწკაპუნეთ ჩამოსაყრელად"; break;
    }
    return fmt::format(fmt::runtime(form), label);
}

void channel_button(const ViewScope& scope, kit::Ui& row, std::size_t index) {
    const theme::Tokens t = theme::tokens(row.ctx());
    const std::string_view name = curve::CHANNELS[index];
    // Read before the click below is handled, so a newly chosen channel is first drawn as selected
    // in the next frame.
    const bool selected = scope.state.curve_channel == name;
    const kit::Response r = row.allocate_response({24, 24}, kit::Sense::click_only());
    widgets::announce_selected(row.ctx(), r, fmt::format("{} {}", i18n::tr("Curve channel"), name), selected);
    widgets::register_widget(row.ctx(), "curveChannel:", name, r.rect);
    row.on_hover_text(r, channel_hover(CHANNEL_LABELS[index]));
    kit::Painter& p = row.painter();
    // The first channel has no colour of its own and gets the curve icon; the others get a ring,
    // filled with a dot when selected.
    if (index == 0) {
        icons::paint_with(p, r.rect.shrink(4), icons::Icon::Curve, selected ? t.text : t.icon);
    } else {
        const Color32 c = channel_colour(name);
        p.circle_stroke(r.rect.center(), 7, {2, c});
        if (selected) p.circle_filled(r.rect.center(), 3.5f, c);
    }
    if (selected)
        p.line_segment({r.rect.min.x + 4, r.rect.max.y + 1}, {r.rect.max.x - 4, r.rect.max.y + 1}, {2, t.text});
    if (r.clicked()) scope.state.curve_channel = std::string(name);
    // Independent of the click test above, so a frame that reports both selects the channel and
    // resets it. The reset names this button's channel, whichever one is selected.
    if (r.double_clicked()) (void)scope.commands.run_for_user("curve.reset", {{"channel", name}});
}

void channel_row(const ViewScope& scope, kit::Ui& ui) {
    ui.frame({.margin = kit::Margin{24, 22, 6, 4}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        f.horizontal([&](kit::Ui& row) {
            for (std::size_t i = 0; i < curve::CHANNELS.size(); ++i) channel_button(scope, row, i);
            at_right_end(row, {26, 26}, [&](kit::Ui& end) {
                tat_button(scope, end, "tat:curve",
                           "Targeted adjustment: drag up/down on the photo to adjust the curve there");
            });
        });
    });
}

// Draws the histogram as one filled strip: a top and a bottom vertex for each of the 256 bins,
// joined by triangles. A channel that is not red, green or blue gets the luma histogram.
void backdrop(kit::Painter& p, const Plot& plot, const raster::Histogram& h, std::string_view channel) {
    const std::string_view kind = channel == "red" || channel == "green" || channel == "blue" ? channel : "luma";
    const std::array<double, 256> heights = curve::backdrop_heights(h, kind);
    std::vector<Pos2> vertices;
    std::vector<std::uint16_t> indices;
    vertices.reserve(512);
    // Dividing by 255 puts bin 0 on the left edge and bin 255 exactly on the right one. Heights
    // are scaled by `plot.w` too, because the plot is square. Vertex 2i is the top of bin i and 2i
    // + 1 its foot, which the index loop relies on.
    for (std::size_t i = 0; i < 256; ++i) {
        const auto x = static_cast<float>(plot.left + plot.w * static_cast<double>(i) / 255);
        vertices.push_back({x, static_cast<float>(plot.bottom - plot.w * heights[i])});
        vertices.push_back({x, static_cast<float>(plot.bottom)});
    }
    // Two triangles for each gap between neighbouring bins, so 255 pairs. For i = 1 they are 2, 3,
    // 5 and 2, 5, 4. The last pair reaches vertex 511, well within 16 bits.
    for (std::uint16_t i = 0; i + 1 < 256; ++i) {
        const auto a = static_cast<std::uint16_t>(2 * i);
        for (std::uint16_t k : {a, std::uint16_t(a + 1), std::uint16_t(a + 3), a, std::uint16_t(a + 3),
                                std::uint16_t(a + 2)})
            indices.push_back(k);
    }
    const Color32 fill = kind == "luma" ? Color32{35, 35, 35, 69} : channel_colour(kind).multiply(0.27f);
    p.triangles(vertices, indices, fill);
}

Pos2 screen(const Plot& plot, Point p) {
    const Point s = plot.to_screen(p);
    return {static_cast<float>(s.x), static_cast<float>(s.y)};
}

// Draws the curve and its three split lines inside the plot, then a strip below it with a
// draggable handle for each split. The curve itself can't be dragged here; the amounts have their
// own sliders in `curve_editor`.
void parametric_view(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, const Plot& plot, Rect square) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    kit::Painter& p = ui.painter();
    std::vector<Pos2> line;
    for (const Point& q : curve::parametric_samples(shown.curve)) line.push_back(screen(plot, q));
    p.line(line, {2, Color32::from_rgb(0xdc, 0xdc, 0xdc)});
    // Splits are stored on a 0 to 100 scale, hence the division by 100 when they are placed: with
    // `left` 100 and `w` 200, a split of 25 lands at x = 150. All handles in this frame work from
    // these values, even after one has sent a change.
    const std::array<double, 3> values{shown.curve.split_shadows, shown.curve.split_mid, shown.curve.split_highlights};
    for (const double v : values) {
        const auto x = static_cast<float>(plot.left + plot.w * v / 100);
        p.line_segment({x, square.min.y}, {x, square.max.y}, {1, Color32::from_rgb(0x50, 0x50, 0x50)});
    }
    const auto [row, unused] = ui.allocate_at_least_width(18, kit::Sense::hover());
    (void)unused;
    p.line_segment({square.min.x, row.min.y + 2}, {square.max.x, row.min.y + 2}, {1, t.track});
    for (std::size_t k = 0; k < SPLIT_KEYS.size(); ++k) {
        const develop::controls::ControlSpec* spec = develop::controls::find(SPLIT_KEYS[k]);
        // An unknown key loses its handle, while its line in the plot has already been drawn.
        if (!spec) continue;
        const double v = values[k];
        const auto x = static_cast<float>(plot.left + plot.w * v / 100);
        const float cy = row.center().y;
        // The hit area is 14 by 18, a little larger than the 12 by 11 triangle. The id comes from
        // the index and not from the position, so a handle keeps its drag while it moves.
        const kit::Response r =
            ui.interact({{x - 7, cy - 9}, {x + 7, cy + 9}}, ui.id().with("curveSplit").with(std::uint64_t{k}),
                        kit::Sense::click_and_drag());
        widgets::register_widget(ui.ctx(), "curveSplit:", SPLIT_KEYS[k], r.rect);
        ui.on_hover_text(r, i18n::tr(spec->label));
        // Testing `dragged` as well keeps the handle lit when the pointer slips off it in
        // mid-drag.
        const bool lit = r.hovered() || r.dragged();
        p.convex_polygon(std::array<Pos2, 3>{Pos2{x, row.min.y + 3}, Pos2{x - 6, row.min.y + 14},
                                             Pos2{x + 6, row.min.y + 14}},
                         lit ? t.text : t.text_dim);
        if (lit) ui.ctx().set_cursor(kit::CursorIcon::ResizeHorizontal);
        // The reset replaces the drag handling for this handle in this frame; going on could send
        // a position that overrides the default just restored.
        if (r.double_clicked()) {
            (void)scope.commands.run_for_user("develop.resetControl", {{"control", SPLIT_KEYS[k]}});
            continue;
        }
        // Begin has to come before the first set, and the end below closes the group, so that a
        // whole drag becomes one undo step.
        if (r.drag_started()) (void)scope.commands.run_for_user("develop.beginInteraction", {{"label", spec->label}});
        const auto pointer = ui.ctx().input().pointer();
        if (r.dragged() && plot.w > 0 && pointer) {
            // The range takes in all three splits as well as the spec's limits, so it is worked
            // out again for every drag frame.
            const curve::Range range = curve::split_range(k, values, spec->min, spec->max);
            const double next = curve::split_value(plot, pointer->x, range);
            // A handle held still would otherwise run a command in every frame.
            if (std::abs(next - v) > 1e-9)
                (void)scope.commands.run_for_user("develop.set", {{"control", SPLIT_KEYS[k]}, {"value", next}});
        }
        if (r.drag_stopped()) (void)scope.commands.run_for_user("develop.endInteraction", json::object());
    }
}

json points_json(const std::vector<Point>& points) {
    // Starts as an array so that an empty list is sent as `[]` and not as null. Each point becomes
    // a pair, so (0, 0) and (1, 1) give `[[0.0,0.0],[1.0,1.0]]`.
    json out = json::array();
    for (const Point& q : points) out.push_back({q.x, q.y});
    return out;
}

// Draws the curve from the settings, then turns this frame's gesture into at most one edit:
// remove, grab or insert, move, or add by click. Drawing comes first, so an edit shows up once the
// changed settings are passed in again. The index of the dragged point is kept in the context's
// temporary storage between frames.
void point_view(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, const Plot& plot, const kit::Response& r,
                std::string_view channel) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    kit::Context& ctx = ui.ctx();
    kit::Painter& p = ui.painter();
    // `curve_editor` passes a name that has already been through `list_name`, so that mapping must
    // leave its own results unchanged.
    const std::string_view list = curve::list_name(channel);
    // A local copy: edits below change this vector and reach the settings only through `send`.
    std::vector<Point> points = curve::working_points(curve::list_of(shown.curve, channel));
    const Color32 colour = list == "master" ? Color32::from_rgb(0xe1, 0xe1, 0xe1) : channel_colour(list);

    std::vector<color::MonotoneCurve::Knot> knots;
    for (const Point& q : points) knots.emplace_back(q.x, q.y);
    const color::MonotoneCurve spline(knots);
    std::vector<Pos2> line;
    // The samples are 1/96 apart, so the line ends exactly at x = 1 when `POINT_SAMPLES` is 97.
    // The clamp below keeps an overshooting spline inside the square.
    for (std::size_t i = 0; i < curve::POINT_SAMPLES; ++i) {
        const double x = static_cast<double>(i) / 96;
        line.push_back(screen(plot, {x, std::clamp(spline.eval(x), 0.0, 1.0)}));
    }
    p.line(line, {2, colour});

    // One slot per list, so an index into one channel's points is not applied to another's.
    const kit::Id drag_id = kit::Id::of("curve-drag").with(list);
    std::optional<std::size_t> dragged;
    if (const auto* stored = ctx.get_temp<std::size_t>(drag_id)) dragged = *stored;
    const auto pointer = ctx.input().pointer();
    const auto at = [](Pos2 q) { return Point{q.x, q.y}; };
    std::optional<std::size_t> hovered;
    if (r.hovered() && pointer) hovered = curve::nearest(plot, points, at(*pointer));
    if (dragged) ctx.set_cursor(kit::CursorIcon::Grabbing);
    else if (hovered) ctx.set_cursor(kit::CursorIcon::Grab);

    for (std::size_t i = 0; i < points.size(); ++i) {
        const Pos2 c = screen(plot, points[i]);
        // During a drag the dragged point alone is enlarged, even when the pointer passes over
        // another one. An empty optional equals no index, so with neither set all the points stay
        // small.
        const bool big = dragged == i || (!dragged && hovered == i);
        p.circle_filled(c, big ? 5.5f : 4, colour);
        if (big) p.circle_stroke(c, 5.5f, {1, t.panel_dark});
    }
    // The index was stored in an earlier frame and the list may have become shorter since, for
    // example after an undo, so it is checked before use here and again in the drag step.
    if (dragged && *dragged < points.size()) {
        const kit::Galley g = kit::Galley::layout(curve::drag_readout(points[*dragged]), {.size = 11});
        p.galley({static_cast<float>(plot.left + 6), static_cast<float>(plot.bottom - plot.w + 4)}, g, t.text_weak);
    }

    // The whole list goes out each time, not the difference, so every step sees a complete curve.
    const auto send = [&](const std::vector<Point>& list_now) {
        (void)scope.commands.run_for_user("develop.curve", {{"channel", list}, {"points", points_json(list_now)}});
    };
    // Set by the first gesture that applies. Later steps test it, because `points` may have
    // changed by then and the same press must not count twice.
    bool acted = false;
    if (r.double_clicked() && pointer) {
        const auto near = curve::nearest(plot, points, at(*pointer));
        // The first and last points can't be removed: of three points only index 1 can go.
        if (near && *near != 0 && *near + 1 != points.size()) {
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(*near));
            send(points);
            acted = true;
        }
    }
    if (!acted && r.drag_started()) {
        // A drag is recognised after the pointer has moved, so the point to grab is looked up
        // where the button went down. The current position is the fallback; with neither, no
        // interaction is begun.
        const auto origin = ctx.input().press_origin(kit::Button::primary);
        if (const auto press = origin ? origin : pointer) {
            acted = true;
            (void)scope.commands.run_for_user("develop.beginInteraction", {{"label", "Tone Curve"}});
            // Pressing on a point grabs it without changing the curve. Pressing elsewhere inserts
            // a point and goes on dragging it, so both the insertion and the move fall inside the
            // interaction begun above.
            if (const auto near = curve::nearest(plot, points, at(*press))) {
                dragged = *near;
            } else {
                dragged = curve::insert_point(points, plot.to_curve(at(*press)));
                send(points);
            }
        }
    }
    if (!acted && r.dragged() && dragged && *dragged < points.size()) {
        acted = true;
        const std::size_t i = *dragged;
        Point to = points[i];
        // With Alt held the point moves at a tenth of the pointer's speed, from where it is now
        // instead of jumping to the pointer. On a plot 300 wide, 30 pixels to the right add 0.01.
        // Screen y grows downwards, hence the minus.
        if (r.modifiers().alt) {
            const kit::Vec2 d = r.drag_delta();
            to = {std::clamp(to.x + 0.1 * d.x / plot.w, 0.0, 1.0), std::clamp(to.y - 0.1 * d.y / plot.w, 0.0, 1.0)};
        } else if (pointer) {
            to = plot.to_curve(at(*pointer));
        }
        points[i] = curve::constrain(points, i, to);
        send(points);
    }
    // A click near an existing point adds nothing. This is a single command, so it needs no begin
    // and end around it.
    if (!acted && r.clicked() && pointer && !curve::nearest(plot, points, at(*pointer))) {
        curve::insert_point(points, plot.to_curve(at(*pointer)));
        send(points);
    }
    // Not tied to `acted`: the interaction has to be closed even if another gesture was handled in
    // this frame. Clearing `dragged` also makes the lines below drop the stored index.
    if (r.drag_stopped()) {
        dragged.reset();
        (void)scope.commands.run_for_user("develop.endInteraction", json::object());
    }
    if (dragged) ctx.insert_temp(drag_id, *dragged);
    else ctx.remove_temp(drag_id);
}

}  // namespace

void curve_editor(const ViewScope& scope, kit::Ui& ui, PhotoId photo, const DevelopSettings& shown) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // A copy, because `channel_row` may assign a new channel to the state during this call. The
    // plot, its id and the sliders then all stay with one channel until the next frame.
    const std::string channel = scope.state.curve_channel;
    const bool parametric = channel == "parametric";
    channel_row(scope, ui);

    const float avail = ui.available_width();
    // 24 is the left gutter. With 300 available the square is 276 wide in an area 288 high, which
    // leaves 6 above and 6 below. The minimum of 80 makes the plot overrun a very narrow panel
    // instead of collapsing, and keeps the divisions by its width valid.
    const float w = std::max(avail - 24, 80.0f);
    const Rect area = ui.allocate_space({avail, w + 12});
    const Rect square{{area.min.x + 24, area.min.y + 6}, {area.min.x + 24 + w, area.min.y + 6 + w}};
    const Plot plot{square.min.x, square.max.y, w};
    const std::string_view drawn = parametric ? std::string_view("parametric") : curve::list_name(channel);
    // The curve's name is part of the id, so a drag begun on one curve is not taken over by
    // another after a channel switch.
    const kit::Response r = ui.interact(square, kit::Id::of("curve").with(drawn), kit::Sense::click_and_drag());
    widgets::announce(ui.ctx(), r, i18n::tr("Tone Curve"));
    widgets::register_widget(ui.ctx(), "curve", square);
    ui.context_menu(r, [&](kit::Ui& menu) { curve_reset_menu(scope, menu, drawn); });

    kit::Painter& p = ui.painter();
    p.rect_filled(square, 2, t.panel_dark);
    // Painted ahead of the grid, the diagonal and the curve, which therefore lie on top. Without a
    // histogram the plain dark square remains.
    if (const auto h = preview_histogram(scope, photo)) backdrop(p, plot, *h, drawn);
    for (const float f : {0.25f, 0.5f, 0.75f}) {
        const Color32 grid = Color32::from_rgb(0x34, 0x34, 0x34);
        p.line_segment({square.min.x + w * f, square.min.y}, {square.min.x + w * f, square.max.y}, {1, grid});
        p.line_segment({square.min.x, square.min.y + w * f}, {square.max.x, square.min.y + w * f}, {1, grid});
    }
    // The diagonal marks output equal to input, the curve that changes nothing.
    p.line_segment({square.min.x, square.max.y}, {square.max.x, square.min.y}, {1, Color32::from_rgb(0x46, 0x46, 0x46)});

    if (parametric) parametric_view(scope, ui, shown, plot, square);
    else point_view(scope, ui, shown, plot, r, drawn);

    curve_footer(scope, ui, shown);
    // The four amounts shape the parametric curve and are hidden for point curves; the
    // refine-saturation slider below is shown for both.
    if (parametric)
        for (const std::string_view key : AMOUNT_KEYS) control(scope, ui, shown, key, true);
    control(scope, ui, shown, "curve.refineSaturation", true);
}

}  // namespace zorva::ui::panels::edit
