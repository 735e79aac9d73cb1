// One cell of the grid and the stack badge over it.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "panels/text.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/opaque_layer.h"
#include "zorva/ui/panels/label_swatch.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/tag_box.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::grid {
namespace {

using kit::Color32;
using kit::Galley;
using kit::Pos2;
using kit::Rect;
using kit::Vec2;
using catalog::model::ColorLabel;
using catalog::model::Flag;

using kit::WHITE;

Color32 black(std::uint8_t a) { return {0, 0, 0, a}; }

Color32 label_colour(ColorLabel label) { return label_swatch(label); }

// Scales alpha along with the three colours, so the result fades as a whole and keeps its hue.
// With f between 0 and 1 each channel stays in a byte: 200 at 0.7 gives 140. A factor above 1
// could overflow the cast.
Color32 scaled(Color32 c, float f) {
    const auto s = [f](std::uint8_t x) { return static_cast<std::uint8_t>(std::lround(x * f)); };
    return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

// Into `layer` when given: nothing lies under a cell's fills.
void fill_opaque(kit::Painter& p, kit::OpaqueLayer* layer, Rect r, Color32 colour) {
    if (layer) layer->fill(p, r, colour);
    else p.rect_filled(r, 0, colour);
}

// `outer` filled except for `hole` (inside it), in bands whose edges are the rectangles'
// own, so each pixel is painted once.
void fill_around(kit::Painter& p, kit::OpaqueLayer* layer, Rect outer, Rect hole, Color32 colour) {
    const auto band = [&](Rect r) { fill_opaque(p, layer, r, colour); };
    // The hole is cut to `outer` first, so a picture reaching past the cell cannot push a band
    // outside it. With no overlap left, the whole of `outer` is filled.
    const Rect h = hole.intersect(outer);
    if (!h.is_positive()) return band(outer);
    // Top and bottom bands run the full width, the side bands only the hole's height, so corners
    // are not painted twice. For a 100 by 100 cell with a hole from 20 to 80 both ways, that is
    // 2000 + 2000 + 1200 + 1200 = 6400, the cell less the 3600 of the hole.
    band({outer.min, {outer.max.x, h.min.y}});
    band({{outer.min.x, h.max.y}, outer.max});
    band({{outer.min.x, h.min.y}, {h.min.x, h.max.y}});
    band({{h.max.x, h.min.y}, {outer.max.x, h.max.y}});
}

// An outline of `width` drawn inside `r`.
void outline_inside(kit::Painter& p, Rect r, float width, Color32 colour) {
    // The stroke straddles the edge it is given, hence the half width: a width of 3 shrinks `r` by
    // 1.5 and the line ends flush with the edge of `r`.
    p.rect_stroke(r.shrink(width / 2), 0, {width, colour});
}

// Compares whole keywords, not parts of them. Only A to Z are folded, so accented letters still
// have to match in case.
bool keyword_in(const catalog::model::Photo& photo, std::string_view keyword) {
    const auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    const std::string want = lower(keyword);
    return std::any_of(photo.meta.keywords.begin(), photo.meta.keywords.end(),
                       [&](const std::string& k) { return lower(k) == want; });
}

// Paints the bottom 24 points of `area`: stars then flag from the left, pencil then label dot from
// the right. `state` is 0 for an unselected photo. The two sides are placed independently of each
// other, so a very narrow cell can bring them together.
void badge_strip(const GridScope& scope, kit::Context& ctx, kit::Painter& p, const theme::Tokens& own, const catalog::model::Photo& photo,
                 Rect area, bool square, int state, bool hovered) {
    const Rect strip{{area.min.x, area.max.y - 24}, area.max};
    const float cy = strip.center().y;
    // Painted before the `show` test, so a labelled photo in the justified grid keeps its tinted
    // band even with badges hidden. A square cell carries the label in its card fill instead, see
    // `paint`.
    if (!square && photo.label) p.rect_filled(strip, 0, scaled(label_tinted(own.sunken, *photo.label, 0.22f), 0.7f));
    const auto mode = scope.state.settings.grid_badges;
    // Auto shows the strip for a selected or hovered photo, or one with a rating, flag or label.
    // Edits alone do not bring it up, though the pencil appears once something else has.
    const bool show = mode == state::GridBadges::Always ||
                      (mode == state::GridBadges::Auto && (state != 0 || hovered || photo.rating > 0 ||
                                                           photo.flag != Flag::None || photo.label));
    if (!show) return;
    const bool edited = photo.is_edited();
    // The band darkens the picture only under badges it carries: empty, it was a grey bar
    // across every selected photo.
    const bool badges = photo.rating > 0 || photo.flag != Flag::None || edited || photo.label;
    // In the justified grid a label has already tinted the strip, so the black band is left out
    // there.
    const bool darkened = badges && (state != 0 || hovered) && (square || !photo.label);
    if (darkened) p.rect_filled(strip, 0, black(120));
    // On the black band a light theme's dark marks would not show.
    const theme::Tokens t = darkened ? theme::tokens_on_dark(ctx) : own;
    constexpr float STAR = icons::BAKED_STAR_SIDE;  // one quad each
    for (int k = 0; k < photo.rating; ++k)
        icons::paint_filled_star(p, Rect::from_min_size({area.min.x + 6 + 13.0f * static_cast<float>(k), cy - STAR / 2},
                                                        {STAR, STAR}),
                                 t.star);
    if (photo.flag != Flag::None) {
        // The flag follows the last star: with a rating of 3 the stars start at 6, 19 and 32 and
        // the flag at 10 + 39 = 49. Unrated, it starts at 10.
        const Rect r = Rect::from_min_size({area.min.x + 10 + 13.0f * photo.rating, cy - 7}, {14, 14});
        if (photo.flag == Flag::Pick) icons::paint_with(p, r, icons::Icon::Flag, t.text_strong);
        else icons::paint_with(p, r, icons::Icon::FlagRejected, t.danger);
    }
    if (edited) icons::paint_with(p, Rect::from_min_size({area.max.x - 20, cy - 7}, {14, 14}), icons::Icon::Pencil, t.text_dim);
    if (photo.label) {
        // The dot moves left to make room for the pencil. Edited, its centre is 32 from the right
        // edge and its rim ends at 27, leaving 7 before the pencil at 20; otherwise the centre is
        // 12 from the edge.
        const Pos2 c{(edited ? area.max.x - 20 : area.max.x) - 12, cy};
        p.circle_filled(c, 5, label_colour(*photo.label));
        p.circle_stroke(c, 5, {1, black(120)});
    }
}

// The copy name goes in the top right corner and the preview mark at the bottom left. Either, both
// or neither may appear, and they do not depend on the badge setting.
void pills(kit::Ui& ui, const theme::Tokens& t, const catalog::model::Photo& photo, Rect area, bool square) {
    kit::Painter& p = ui.painter();
    if (photo.copy_name) {
        const Galley name = text(*photo.copy_name, 10.5f, true);
        const float right = area.max.x - (square ? 6 : 5), top = area.min.y + (square ? 6 : 5);
        // The 26 points beside the name are 22 on the left for the page icon and 4 on the right,
        // so a 40 point name makes a 66 point pill. The pill grows leftwards from a fixed right
        // edge.
        const Rect pill{{right - name.size().x - 26, top}, {right, top + 20}};
        p.rect_filled(pill, 10, black(165));
        const float x = pill.min.x + 13, cy = pill.center().y;
        // A page ten points square with its upper right corner cut off; the `fold` line below
        // draws the turned corner inside that cut.
        const Pos2 page[] = {{x - 5, cy - 5}, {x + 1.5f, cy - 5}, {x + 5, cy - 1.5f}, {x + 5, cy + 5}, {x - 5, cy + 5}};
        p.closed_line(page, {1.2f, WHITE});
        const Pos2 fold[] = {{x + 1.5f, cy - 5}, {x + 1.5f, cy - 1.5f}, {x + 5, cy - 1.5f}};
        p.line(fold, {1.2f, WHITE});
        p.galley({pill.min.x + 22, cy - name.size().y / 2}, name, WHITE);
    }
    if (photo.preview_only) {
        const Galley word = text(i18n::tr("Preview"), 9.5f, true);
        // Ends 30 above the bottom of the area, 6 clear of the 24 point badge strip, so the two do
        // not overlap.
        const Rect pill{{area.min.x + 6, area.max.y - 46}, {area.min.x + 6 + word.size().x + 24, area.max.y - 30}};
        p.rect_filled(pill, 8, black(170));
        icons::paint_with(p, Rect::from_center_size({pill.min.x + 9, pill.center().y}, {12, 12}), icons::Icon::Image,
                          t.warning);
        p.galley({pill.min.x + 17, pill.center().y - word.size().y / 2}, word, WHITE);
        widgets::register_widget(ui.ctx(), fmt::format("badge:previewOnly:{}", photo.id.value), pill);
        // The photo's id is part of the widget id, since many cells can show this pill in one
        // frame and each needs its own hover state.
        const kit::Response r = ui.interact(pill, kit::Id::of("preview-only-badge").with(photo.id.value),
                                            kit::Sense::hover());
        ui.on_hover_text(r, std::string(i18n::tr("Preview only — ")) +
                                widgets::preview_only_explanation(*photo.preview_only));
    }
}

// Turns the cell's response into commands. `state` is the selection as it was before this frame's
// click, which the drag branch relies on.
void pointer(const GridScope& scope, kit::Ui& ui, const kit::Response& r, const catalog::model::Photo& photo, int state) {
    const PhotoId id = photo.id;
    // Made only for a command: most frames the pointer does nothing here.
    const auto ids = [&] { return nlohmann::json::array({id.value}); };
    // While a keyword is being painted, clicks toggle it on the photo and nothing else: the early
    // return keeps them from also selecting, opening or dragging.
    if (const auto& keyword = scope.state.runtime.library.keyword_painter) {
        if (r.hovered()) ui.ctx().set_cursor(kit::CursorIcon::Crosshair);
        if (r.clicked() || r.activated()) {
            // The choice is made per photo from its present keywords, ignoring ASCII case, so a
            // second click takes the keyword off again.
            const char* key = keyword_in(photo, *keyword) ? "removeKeywords" : "addKeywords";
            scope.commands.run_for_user("photo.setMeta", {{"ids", ids()}, {key, {*keyword}}});
        }
        return;
    }
    if (r.clicked() || r.activated()) {
        const kit::Modifiers m = r.modifiers();
        // Shift wins when both keys are held, giving "range" and not "toggle".
        const char* mode = m.shift ? "range" : m.command ? "toggle" : "replace";
        scope.commands.run_for_user("library.select", {{"ids", ids()}, {"mode", mode}});
    }
    if (r.double_clicked()) {
        // The selection is sent before the view changes, so that the photo under the pointer is
        // chosen by the time the detail view is asked for.
        scope.commands.run_for_user("library.select", {{"ids", ids()}});
        scope.commands.run_for_user("view.detail", nlohmann::json::object());
    }
    if (r.drag_started()) {
        // Dragging an unselected photo selects it first; dragging a selected one leaves the
        // selection alone and so carries all of it.
        if (state == 0) scope.commands.run_for_user("library.select", {{"ids", ids()}});
        scope.state.runtime.library.dragged.clear();
        // Read from the session after the select command above, not from this photo, so that
        // command must have taken effect by now. The ids are copied, and `drag_feedback` empties
        // the list when the drag ends.
        for (const PhotoId p : scope.session.library.view.selection) scope.state.runtime.library.dragged.push_back(p.value);
    }
}

}  // namespace

namespace {

// The image area of a cell: the whole cell, or in the square grid the part below its
// information line.
Rect image_area(Rect r, bool square) {
    // A 200 by 200 square cell leaves 180 by 166 for the picture.
    return square ? Rect{{r.min.x + 10, r.min.y + 24}, {r.max.x - 10, r.max.y - 10}} : r;
}

// Paints from the back forward: card fill, picture or placeholder, selection outline, information
// line, badges, pills and last the reject veil. Selection and hover come in as arguments; nothing
// here handles input.
void paint(const GridScope& scope, kit::Ui& ui, const catalog::model::Photo& photo, Rect r, bool square, int state,
           bool hovered, CellPixels pixels) {
    kit::OpaqueLayer* pictures = pixels.layer;
    const theme::Tokens t = theme::tokens(ui.ctx());
    kit::Painter& p = ui.painter();
    const PhotoId id = photo.id;
    const Rect area = image_area(r, square);
    const render::Tex* tex = scope.bridge.renderer().thumb(id);
    // Call this only when `tex` is set. The picture is fitted whole and centred: 300 by 200 in an
    // area of 180 by 166 takes the smaller scale, 0.6, and becomes 180 by 120. Sizes are raised to
    // 1 so that an empty texture cannot divide by zero.
    const auto picture_rect = [&] {
        const float tw = static_cast<float>(std::max<std::uint64_t>(tex->width, 1));
        const float th = static_cast<float>(std::max<std::uint64_t>(tex->height, 1));
        const float s = std::min(area.width() / tw, area.height() / th);
        return Rect::from_center_size(area.center(), {tw * s, th * s});
    };
    if (square) {
        // The raised card of a selected photo, unless that is the grid's own background (the
        // Charcoal theme's): then the selection's fill, so the card stays.
        Color32 fill = state == 0 ? t.sunken : t.bar_edge != t.panel ? t.bar_edge : t.selected;
        // The label tints whichever fill was picked, more strongly on a selected card, so
        // selection and label can both be read from it.
        if (photo.label) fill = label_tinted(fill, *photo.label, state != 0 ? 0.32f : 0.22f);
        // What an opaque picture (or the hole) covers needs no fill under it, nor a cell whose
        // ground is its fill already.
        if (fill != pixels.ground) {
            // A picture that is not opaque, or has no texture yet, lets the fill show through, so
            // the whole card is painted. Otherwise only the surround is, and the cut-out must be
            // the very rectangle painted below: the picture's, or the same `area.shrink(20)` as
            // `hole`.
            if (tex && !(tex->texture && tex->texture.opaque())) p.rect_filled(r, 0, fill);
            else fill_around(p, pictures, r, tex ? picture_rect() : area.shrink(20), fill);
        }
    }
    if (tex) {
        const Rect pic = picture_rect();
        if (pictures) pictures->image(p, tex->texture, pic);
        else p.image(tex->texture, pic);
        // In the square grid the rectangle grows by 2 before a 3 point outline is drawn inside it,
        // so the line lies 2 outside the picture and 1 over it. A justified cell has no margin to
        // spare, so the line stays wholly inside.
        if (state == 2) outline_inside(p, square ? pic.expand(2) : pic, 3, WHITE);
        if (state == 1) {
            // The veil goes down before the outline, which would otherwise be tinted by it.
            p.rect_filled(pic, 0, {28, 28, 28, 28});
            outline_inside(p, pic, 3, t.accent);
        }
        damage_mark(scope, ui, id, pic);
    } else {
        // No thumbnail yet: a grey block stands in for the picture, and the selection outlines are
        // drawn on it so that a selected photo can be told before its picture arrives.
        const Rect hole = square ? area.shrink(20) : area;
        fill_opaque(p, pictures, hole, {38, 38, 38, 255});
        if (state == 2) outline_inside(p, hole, 2, WHITE);
        if (state == 1) outline_inside(p, hole, 2, {170, 170, 170, 255});
        failure_mark(scope, ui, id, hole);
    }
    if (square && scope.state.show_filenames) {
        const Galley line = text(info_line(photo, scope.state.grid_info), 10.5f, false);
        p.galley({r.min.x + 8, r.min.y + 12 - line.size().y / 2}, line, t.text_weak);
        const Galley format = text(photo.format, 9, true);
        // The tag ends 6 points short of the area's right edge whatever its text. It is painted
        // after the information line, so where a long line reaches it the tag lies on top.
        const Rect box = Rect::from_min_size({area.max.x - format.size().x - 14, r.min.y + 5},
                                             {format.size().x + 8, format.size().y + 3});
        paint_tag_box(p, box, {26, 26, 26, 255});
        p.galley({box.min.x + 4, box.min.y + 1.5f}, format, t.text_dim);
    }
    badge_strip(scope, ui.ctx(), p, t, photo, area, square, state, hovered);
    pills(ui, t, photo, area, square);
    // Last, so that it dims picture, badges and pills together. In the square grid the information
    // line lies outside `area` and stays bright.
    if (photo.flag == Flag::Reject) p.rect_filled(area, 0, black(110));
}

}  // namespace

// Runs one cell for one frame: sense, register, request the thumbnail, paint, then act. Returns
// false, with nothing sensed or drawn, when the catalog has no such photo, and true otherwise,
// even if the cell was clipped.
bool cell(const GridFrameScope& scope, kit::Ui& ui, PhotoId id, Rect r, bool square, bool in_view, float pixels_per_point,
          CellPixels pixels) {
    const catalog::model::Photo* photo = scope.session.library.catalog.find_photo(id);
    if (!photo) return false;
    kit::Context& ctx = ui.ctx();
    const kit::Response response = ui.interact(r, kit::Id::of("cell").with(id.value), kit::Sense::click_and_drag());
    char digits[24];
    const char* end = fmt::format_to(digits, "{}", id.value);
    // `format_to` writes no terminator, so the length comes from `end`. The buffer has room for
    // any 64-bit number, which needs at most 20 characters.
    widgets::register_widget(ctx, "thumb:", std::string_view(digits, static_cast<std::size_t>(end - digits)), r);
    // Taken once, before `pointer` runs. A click made in this frame therefore shows in the
    // painting of the next one.
    const int state = state_of(scope, id);
    ctx.register_widget({response.id, kit::Role::Selectable, cell_label(scope.session.library.catalog, *photo), std::nullopt,
                         state != 0, true, std::nullopt, r});
    const Rect area = image_area(r, square);
    // The longer side of the image area, not of the cell, decides the size: 180 for a 200 point
    // square cell.
    request_thumb(scope.session, scope.bridge.renderer(), id, requested_size(pixels_per_point, std::max(area.width(), area.height())), in_view ? 10 : 5);
    // Cells of the band around the screen are asked for but cost no drawing while clipped.
    if (r.intersect(ui.painter().clip_rect()).is_positive()) paint(scope, ui, *photo, r, square, state, response.hovered(), pixels);
    pointer(scope, ui, response, *photo, state);
    // The menu is handed the id, not the record, as commands may have run just above.
    ui.context_menu(response, [&](kit::Ui& menu) { context_menu(MenuScope(scope, scope.runner), menu, id); });
    return true;
}

namespace {

// What a drop target said about the dragged photos, for one frame.
struct DragHint {
    // The pass in which the hint was given. It is valid in that pass alone, so a target no longer
    // under the pointer leaves no stale text behind.
    std::uint64_t pass = 0;
    std::string text;
};

}  // namespace

// To be called by a drop target in every frame it wants its text shown, and before `drag_feedback`
// runs in that frame. A later call in the same pass replaces an earlier one.
void drag_hint(kit::Context& ctx, std::string text) {
    ctx.insert_temp(kit::Id::of("drag-photos-hint"), DragHint{ctx.pass(), std::move(text)});
}

// Ends the drag or draws the label beside the pointer. Run it after the drop targets: it reads the
// cursor and hint they set, and on release it empties the list they need to take the photos.
void drag_feedback(const GridScope& scope, kit::Context& ctx) {
    auto& dragged = scope.state.runtime.library.dragged;
    if (dragged.empty()) return;
    const kit::Input& input = ctx.input();
    const bool released = std::any_of(input.pointer_events().begin(), input.pointer_events().end(),
                                      [](const kit::PointerEvent& e) { return !e.pressed; });
    // Both tests are needed: a release followed by a new press within one frame leaves the button
    // down, and a release that never arrived as an event leaves it up.
    if (released || !input.button_down(kit::Button::primary)) {
        dragged.clear();
        return;
    }
    const auto pointer = input.pointer();
    // With no pointer position nothing is drawn, but the drag goes on.
    if (!pointer) return;
    // A drop target refusing the photos says so with its own cursor.
    if (ctx.cursor() != kit::CursorIcon::NotAllowed) ctx.set_cursor(kit::CursorIcon::Grabbing);
    std::string label = fmt::format("{} photo{}", dragged.size(), dragged.size() == 1 ? "" : "s");
    if (const auto* hint = ctx.get_temp<DragHint>(kit::Id::of("drag-photos-hint")); hint && hint->pass == ctx.pass())
        label = hint->text;
    const Galley g = text(label, 12, true);
    const Pos2 at{pointer->x + 14, pointer->y + 10};
    const Rect box = Rect::from_min_size(at, {g.size().x + 18, g.size().y + 6});
    // The foreground list lies over all windows, so the label is not clipped by the panel the drag
    // began in.
    kit::Painter p(ImGui::GetForegroundDrawList());
    p.rect_filled(box, 10, theme::tokens(ctx).accent);
    const Pos2 text_at{box.min.x + 9, box.min.y + 3};
    p.galley(text_at, g, WHITE);
    widgets::register_widget(ctx, "dragPhotos", Rect::from_min_size(text_at, g.size()));
}

namespace {

Galley badge_text(std::size_t position, const catalog::model::Stack& stack) {
    return text(stack_text(position, stack.photos.size(), stack.collapsed), 11, true);
}

// Shared by sensing and painting, so the clickable box is the one seen. Of the 30 points beside
// the text, 24 on the left hold the icon and 6 are right margin. In a square cell the box starts 2
// below the top of the image area.
Rect badge_box(const Galley& label, Rect cell, bool square) {
    const Pos2 at = square ? Pos2{cell.min.x + 10, cell.min.y + 26} : Pos2{cell.min.x + 5, cell.min.y + 5};
    return Rect::from_min_size(at, {label.size().x + 30, 20});
}

}  // namespace

// The first of two steps: the response returned here is handed to `stack_badge`, which paints from
// it and acts on it. Empty when the catalog has no such stack, and then there is no badge to
// paint.
std::optional<kit::Response> sense_stack_badge(const GridScope& scope, kit::Ui& ui, PhotoId id, StackId stack,
                                               std::size_t position, Rect r, bool square) {
    const auto* record = scope.session.library.catalog.stack(stack);
    if (!record) return std::nullopt;
    return ui.interact(badge_box(badge_text(position, *record), r, square), kit::Id::of("stack-badge").with(id.value),
                       kit::Sense::click_only());
}

// Looks the stack up again and gives up quietly if it is gone. Being clipped skips the drawing
// only; the widget, the hover text and the click are still handled.
void stack_badge(const GridScope& scope, kit::Ui& ui, PhotoId id, StackId stack, std::size_t position, Rect r, bool square,
                 const kit::Response& response) {
    const auto* record = scope.session.library.catalog.stack(stack);
    if (!record) return;
    const bool collapsed = record->collapsed;
    const Galley label = badge_text(position, *record);
    const Rect box = badge_box(label, r, square);
    if (kit::Painter& p = ui.painter(); box.intersect(p.clip_rect()).is_positive()) {
        p.rect_filled(box, 10, black(response.hovered() ? 220 : 165));
        // The accent rim marks the first photo of an expanded stack. It is inset by half its width
        // of 1 to stay within the box.
        if (position == 0 && !collapsed) p.rect_stroke(box.shrink(0.5f), 10, {1, theme::tokens(ui.ctx()).accent});
        icons::paint_with(p, Rect::from_min_size({box.min.x + 6, box.min.y + 3}, {14, 14}), icons::Icon::Stack, WHITE);
        p.galley({box.min.x + 24, box.center().y - label.size().y / 2}, label, WHITE);
    }
    widgets::register_widget(ui.ctx(), fmt::format("stack:{}", id.value), box);
    ui.on_hover_text(response, i18n::tr(collapsed ? "Stack — click to expand (S)" : "Stack — click to collapse (S)"));
    if (response.clicked()) scope.commands.run_for_user("stack.toggle", {{"ids", {id.value}}});
}

}  // namespace zorva::ui::panels::grid
