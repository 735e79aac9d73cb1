// The loupe's drawing, from the frame's plan: the picture by before/after mode with its split
// and zoomed regions, the marks and overlays over it, the navigator and the notices.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "panels/detail/view_steps.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/opaque_layer.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/faces.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/layout/overlay.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

using i18n::tr;
using kit::Color32;
using kit::WHITE;
using render::Slot;
using BA = state::BeforeAfter;

// The soft-proof label's names of the proof spaces, by `OutputSpace`.
constexpr std::array<std::string_view, 5> PROOF_SPACE_NAMES = {"sRGB", "Display P3", "Adobe RGB (1998) compatible",
                                                                "ProPhoto RGB", "Rec. 2020"};

// Where the context has no theme kind, a fixed light grey stands in for the theme's text colour.
Color32 loupe_text_colour(kit::Context& ctx) {
    return theme::kind(ctx) ? theme::tokens(ctx).text : Color32{226, 226, 226, 255};
}
Color32 loupe_faint_colour(kit::Context& ctx) {
    return theme::kind(ctx) ? theme::tokens(ctx).text_weak : Color32{142, 142, 142, 255};
}

// Text centred on a point, on one line.
void centred_text(kit::Painter& painter, Pos2 c, std::string_view text, float size, std::string_view family,
                  Color32 colour) {
    // The text is laid out first to learn its size, then moved back by half of it: 80 by 16
    // centred on (200, 100) is painted from (160, 92).
    const kit::Galley g = kit::Galley::layout(text, {.size = size, .family = family});
    painter.galley({c.x - g.size().x / 2, c.y - g.size().y / 2}, g, colour);
}

// Text left-aligned at x and vertically centred on y.
void left_text(kit::Painter& painter, Pos2 at, std::string_view text, float size, Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, {.size = size});
    painter.galley({at.x, at.y - g.size().y / 2}, g, colour);
}

// "2024-05-01 12:30" from a capture or import time text.
std::string short_date(std::string text) {
    // "2024-05-01T12:30:45" loses its T and is cut after 16 characters, which drops the seconds. A
    // shorter text, such as a date alone, is kept whole.
    if (const auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
    if (text.size() > 16) text.resize(16);
    return text;
}

// The shortest decimal form: 50, 24.5.
std::string shortest(double v) { return fmt::format("{}", v); }

// The information overlay's lines: the file name, then the date and size or the exposure and gear.
std::vector<std::string> info_lines(state::InfoOverlay overlay, const catalog::model::Photo& photo) {
    // The file name is the first line in both forms, and `info_overlay` sets it larger for that
    // reason. Any overlay other than Basic gets the exposure form; Off is kept out by
    // `draw_marks`.
    std::vector<std::string> lines{photo.file_name};
    if (overlay == state::InfoOverlay::Basic) {
        // A photo without a capture time shows its import time.
        lines.push_back(fmt::format("{} · {} × {}", short_date(photo.captured.value_or(photo.imported)), photo.width,
                                    photo.height));
        return lines;
    }
    const auto& m = photo.meta;
    // Values the photo lacks are left out rather than shown empty. A full line reads "1/250 s
    // f/2.8  ISO 100  50 mm"; with no value at all a message takes its place.
    std::vector<std::string> parts;
    if (!m.shutter.empty()) parts.push_back(m.shutter + " s");
    if (m.aperture) parts.push_back(fmt::format("f/{:.1f}", *m.aperture));
    if (m.iso) parts.push_back(fmt::format("ISO {}", *m.iso));
    if (m.focal_mm) parts.push_back(shortest(*m.focal_mm) + " mm");
    std::string joined;
    for (const auto& p : parts) joined += (joined.empty() ? "" : "  ") + p;
    lines.push_back(parts.empty() ? "No exposure information" : joined);
    // The dot is put in when there is a camera before the lens, so either can stand alone. With
    // neither the line is dropped.
    std::string gear = m.camera;
    if (!m.lens.empty()) gear += (gear.empty() ? "" : " · ") + m.lens;
    if (!gear.empty()) lines.push_back(gear);
    return lines;
}

// The lines are stacked from the canvas corner, `at` moving down by the height of each line and 3
// points.
void info_overlay(const LoupeScope& scope, kit::Painter& painter, Rect canvas, const catalog::model::Photo& photo) {
    const auto lines = info_lines(scope.state.info_overlay, photo);
    Pos2 at{canvas.min.x + 14, canvas.min.y + 12};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const kit::Galley g = kit::Galley::layout(
            lines[i], i == 0 ? kit::TextLayout{.size = 15, .family = theme::SEMIBOLD_FAMILY} : kit::TextLayout{.size = 12.5f});
        // A dark copy one point down and right goes under the white text, which keeps it readable
        // over a bright picture.
        painter.galley(at + Vec2{1, 1}, g, Color32{0, 0, 0, 200});
        painter.galley(at, g, WHITE);
        at.y += g.size().y + 3;
    }
    // The last line's 3 points of spacing are taken off again. The width is a fixed 320, whatever
    // the text's length.
    widgets::register_widget(scope.kit, "canvas:infoOverlay", {canvas.min, {canvas.min.x + 320, at.y - 3}});
}

// Paints the pill; its position and text come ready in `f` and its response in `r`. The click is
// answered elsewhere, by `answer_filter_pill`.
void filter_pill(kit::Ui& ui, Rect canvas, const FilterPill& f, const kit::Response& r) {
    const Rect pill = f.rect;
    ui.ctx().register_widget({r.id, kit::Role::Button, std::string(tr("Filters")), std::nullopt, false, true, std::nullopt, pill});
    widgets::register_widget(ui.ctx(), "loupe:filters", pill);
    kit::Painter painter = ui.painter().with_clip_rect(canvas);
    painter.rect_filled(pill, 10, Color32{0, 0, 0, static_cast<std::uint8_t>(r.hovered() ? 225 : 185)});
    // The text's clip ends 24 points before the right edge, so a long text is cut off there and
    // does not run under the cross.
    kit::Painter text_painter = painter.with_clip_rect({pill.min, {pill.max.x - 24, pill.max.y}});
    const kit::Galley g = kit::Galley::layout(f.text, {.size = 12});
    text_painter.galley({pill.min.x + 10, pill.center().y - g.size().y / 2}, g, Color32{225, 225, 225, 255});
    // The cross is centred 13 points from the right edge and reaches 3 points each way, which puts
    // it inside the strip kept free of text.
    const Pos2 x{pill.max.x - 13, pill.center().y};
    const kit::Stroke cross{1.3f, r.hovered() ? WHITE : Color32{190, 190, 190, 255}};
    painter.line_segment(x + Vec2{-3, -3}, x + Vec2{3, 3}, cross);
    painter.line_segment(x + Vec2{-3, 3}, x + Vec2{3, -3}, cross);
}

// The before texture over the part of the image before the split.
void split_before(const ViewScope& scope, kit::Painter& painter, Rect image, Rect canvas, BA mode, Pos2 split,
                  catalog::model::PhotoId photo) {
    // Without a before texture nothing is painted, and the after picture stays visible on both
    // sides of the line.
    const render::Tex* before = scope.bridge.renderer().current(Slot::before(), photo);
    if (!before || !before->texture) return;
    const auto& tex = *before;
    const Rect fitted = texture_rect(image, tex.width, tex.height, NAN);
    if (mode == BA::Split) {
        // The share of the picture that lies before the split. The same share cuts the rectangle
        // and the texture, so the part is not stretched: from x = 100 and 400 wide, a split at 250
        // gives 0.375, and 150 points show the first 0.375 of the texture. The clamp turns a split
        // outside the picture into none or the whole of it.
        const float t = std::clamp((split.x - fitted.min.x) / std::max(fitted.width(), 1.0f), 0.0f, 1.0f);
        painter.with_clip_rect(canvas).image(tex.texture.id(), {fitted.min, {fitted.min.x + fitted.width() * t, fitted.max.y}},
                                             {{0, 0}, {t, 1}});
    } else {
        const float t = std::clamp((split.y - fitted.min.y) / std::max(fitted.height(), 1.0f), 0.0f, 1.0f);
        painter.with_clip_rect(canvas).image(tex.texture.id(), {fitted.min, {fitted.max.x, fitted.min.y + fitted.height() * t}},
                                             {{0, 0}, {1, t}});
    }
}

// Paper under the proofed picture, and the label naming the proof space.
void proof_paper(kit::Painter& painter, Rect canvas, pipeline::output::OutputSpace space) {
    // Fills the whole canvas, so it has to come before the picture.
    painter.rect_filled(canvas, 0, Color32{238, 238, 238, 255});
    // The index is held to the table's last entry, so a value past the end cannot read beyond it.
    // The table must keep the order of `OutputSpace`.
    const std::string text = std::string(tr("Proof Preview · ")) +
                             std::string(PROOF_SPACE_NAMES[std::min<std::size_t>(static_cast<std::size_t>(space), 4)]);
    const kit::Galley g = kit::Galley::layout(text, {.size = 12.5f});
    painter.galley({canvas.max.x - 16 - g.size().x, canvas.min.y + 14 - g.size().y / 2}, g, Color32{60, 60, 60, 255});
}

// The hover preview with its label in the corner.
void hover_picture(kit::Painter& painter, const render::Tex& tex, Rect drawn, float ppp, std::string_view label) {
    painter.image(tex.texture.id(), texture_rect(drawn, tex.width, tex.height, ppp));
    const kit::Galley g = kit::Galley::layout(label, {.size = 12});
    // The box grows with the text, with 8 points at the sides and 4 above and below; the label is
    // painted at the same offset.
    const Rect box = Rect::from_min_size(drawn.min + Vec2{8, 8}, g.size() + Vec2{16, 8});
    painter.rect_filled(box, 4, Color32{0, 0, 0, 160});
    painter.galley(box.min + Vec2{8, 4}, g, WHITE);
}

// The after picture in one pane, with a stand-in's warning or the message where there is none.
std::string_view main_picture(const LoupeScope& scope, kit::Painter& painter, const LoupePlan& plan, catalog::model::PhotoId id) {
    // Returns what `draw_slot` put on screen, and adds a message where that was nothing.
    kit::Context& ctx = scope.kit;
    const std::string_view source = draw_slot(scope, painter, Slot::main(), plan.drawn, plan.canvas(), id, plan.ppp);
    const auto failure = scope.bridge.renderer().failure_of(Slot::main(), id);
    // The warning needs a substitute picture, a recorded failure and no main render pending; while
    // a render is under way it may still replace the substitute.
    if (source != "render" && source != "none" && !scope.bridge.renderer().pending(Slot::main()) && failure)
        stand_in_warning(painter, plan.drawn, *failure);
    if (source != "none") return source;
    // With nothing to show, a failure gives its reason under the heading, and otherwise the
    // picture is taken to be on its way.
    const Pos2 c = plan.canvas().center();
    if (failure) {
        centred_text(painter, {c.x, c.y - 10}, tr("This photo can't be opened"), 14, theme::SEMIBOLD_FAMILY,
                     loupe_text_colour(ctx));
        centred_text(painter, {c.x, c.y + 12}, *failure, 12, theme::PROPORTIONAL, loupe_faint_colour(ctx));
    } else {
        centred_text(painter, c, tr("Rendering…"), 13, theme::PROPORTIONAL, loupe_faint_colour(ctx));
    }
    return source;
}

// Before and after side by side or one above the other, each labelled under its picture.
std::string_view two_pictures(const LoupeScope& scope, kit::Painter& painter, const LoupePlan& plan, catalog::model::PhotoId id) {
    // The before picture's source is dropped and the after picture's returned, so the notices
    // speak of the after side.
    const Rect first = plan.first_pane();
    (void)draw_slot(scope, painter, Slot::before(), plan.first_drawn(), first, id, plan.ppp);
    const std::string_view source = draw_slot(scope, painter, Slot::main(), plan.drawn, plan.pane, id, plan.ppp);
    // The label starts at the picture's left edge, or the pane's when the picture is zoomed past
    // it, and sits 14 points below the higher of the two lower edges. With the picture ending at
    // 500 and the pane at 480, it is at 494.
    const auto label_at = [](Rect p, Rect image) {
        return Pos2{std::max(p.min.x, image.min.x), std::min(p.max.y, image.max.y) + 14};
    };
    left_text(painter, label_at(first, plan.first_drawn()), tr("Before"), 12, loupe_faint_colour(scope.kit));
    left_text(painter, label_at(plan.pane, plan.drawn), tr("After"), 12, loupe_faint_colour(scope.kit));
    return source;
}

// The picture by mode: the before view, the hover preview, the after picture, or both panes.
std::string_view picture_by_mode(const LoupeScope& scope, kit::Painter& painter, const LoupePlan& plan, const Requested& requested,
                                 catalog::model::PhotoId id, bool before_on) {
    // The order decides what wins: two panes first, then the before view, then a hover preview,
    // and the after picture last.
    if (plan.two()) return two_pictures(scope, painter, plan, id);
    if (before_on) {
        const std::string_view source = draw_slot(scope, painter, Slot::before(), plan.drawn, plan.canvas(), id, plan.ppp);
        left_text(painter, {plan.drawn.min.x + 8, plan.drawn.min.y + 14}, tr("Before"), 12, loupe_text_colour(scope.kit));
        return source;
    }
    // Needs both the label of this frame's request and a finished texture. A texture left from an
    // earlier hover is not shown once the label is gone, and until the new one arrives the after
    // picture stays.
    if (const render::Tex* hover = scope.bridge.renderer().current(Slot::hover(), id); requested.hover_label && hover) {
        hover_picture(painter, *hover, plan.drawn, plan.ppp, *requested.hover_label);
        return "hover";
    }
    return main_picture(scope, painter, plan, id);
}

// The part of the canvas a region picture shows in: its pane, or its side of the split.
Rect region_clip(const LoupePlan& plan, const WindowView& view, BA mode, bool split, bool before_on, Pos2 split_at) {
    // A view in two panes brings its own clip. In a split, the before view gets the part left of
    // or above the line and the after view the rest, so neither covers the other.
    const Rect canvas = plan.canvas();
    if (plan.two()) return view.clip;
    if (before_on || !split) return canvas;
    if (mode == BA::Split)
        return view.before ? Rect{canvas.min, {split_at.x, canvas.max.y}} : Rect{{split_at.x, canvas.min.y}, canvas.max};
    return view.before ? Rect{canvas.min, {canvas.max.x, split_at.y}} : Rect{{canvas.min.x, split_at.y}, canvas.max};
}

// The split's before part, the zoomed-region pictures, each clipped to its part, and the line.
void split_and_regions(const LoupeScope& scope, kit::Painter& painter, const LoupePlan& plan, const Requested& requested,
                       catalog::model::PhotoId id, bool before_on) {
    // Also runs in modes without a split; then it just draws the regions over the canvas.
    const BA mode = scope.state.before_after;
    const Rect canvas = plan.canvas(), drawn = plan.drawn;
    const bool split = mode == BA::Split || mode == BA::SplitTopBottom;
    // The split goes through the middle of the visible part, not of the whole picture, so it stays
    // in sight when zoomed in. With the picture from -600 to 1000 and the canvas from 0 to 800,
    // the middle is 400 rather than 200. The picture's own centre serves when none of it is
    // visible.
    Pos2 split_at = drawn.center();
    if (const Rect visible = drawn.intersect(canvas); visible.is_positive()) split_at = visible.center();
    // The before part covers half of the after picture, the regions go over both, and the line
    // comes last so that nothing hides it.
    if (split) split_before(scope, painter, drawn, canvas, mode, split_at, id);
    for (const auto& d : region_draws(scope.bridge.renderer(), scope.loupe.loupe_region_views, requested, id))
        painter.with_clip_rect(region_clip(plan, d.view, mode, split, before_on, split_at)).image(d.tex->texture.id(), d.rect);
    if (mode == BA::Split) painter.line_segment({split_at.x, drawn.min.y}, {split_at.x, drawn.max.y}, {1.5f, WHITE});
    if (mode == BA::SplitTopBottom) painter.line_segment({drawn.min.x, split_at.y}, {drawn.max.x, split_at.y}, {1.5f, WHITE});
}

// Red and blue outlines when the render clips its highlights or shadows.
void clipping_warning(const ViewScope& scope, kit::Painter& painter, Rect drawn, catalog::model::PhotoId id) {
    // Judged from the main render's histogram; before that is there, no outline is drawn.
    const render::Tex* main = scope.bridge.renderer().current(Slot::main(), id);
    if (!main || !main->histogram) return;
    const auto [shadows, highlights] = main->histogram->clipping();
    // Red marks the highlights, blue the shadows. The blue outline is 3 points further out, so
    // both can be seen when both ends clip.
    if (highlights > 0.003f) painter.rect_stroke(drawn, 0, {2, Color32{255, 60, 60, 255}});
    if (shadows > 0.003f) painter.rect_stroke(drawn.expand(3), 0, {2, Color32{60, 120, 255, 255}});
}

// The guide grid of a geometry slider drag: twelve columns and rows as square as they come.
void geometry_guides(kit::Painter& painter, Rect drawn) {
    const kit::Stroke line{1, Color32{70, 70, 70, 70}};
    // Eleven lines make twelve columns; the picture's own edges are not drawn.
    for (int k = 1; k <= 11; ++k) {
        const float x = drawn.min.x + drawn.width() * k / 12;
        painter.line_segment({x, drawn.min.y}, {x, drawn.max.y}, line);
    }
    // The rows are chosen to come close to the columns' width: 900 by 600 gives 8 rows, a column
    // being 75 points wide. A very flat picture, 1200 by 100, would give 1 and is raised to 2, so
    // at least one horizontal line is drawn.
    const int n = std::max(static_cast<int>(std::lround(12.0 * drawn.height() / std::max(drawn.width(), 1.0f))), 2);
    for (int k = 1; k < n; ++k) {
        const float y = drawn.min.y + drawn.height() * k / n;
        painter.line_segment({drawn.min.x, y}, {drawn.max.x, y}, line);
    }
}

// The notice of a photo edited from the camera's embedded JPEG, with its explanation on hover.
void preview_only_notice(kit::Ui& ui, kit::Painter& painter, Rect canvas, const catalog::model::Photo& photo) {
    // Reads `*photo.preview_only`, so the caller must have checked that it is set, as
    // `draw_notices` does.
    kit::Context& ctx = ui.ctx();
    const std::string text = std::string(tr("Preview only — editing the camera's embedded JPEG (")) +
                             widgets::preview_only_variant(*photo.preview_only) + ")";
    const kit::Galley g = kit::Galley::layout(text, {.size = 12});
    // The 40 points hold the icon and margins: the text starts 29 in from the left, which leaves
    // 11 at the right.
    const float w = g.size().x + 40;
    const Rect pill{{canvas.center().x - w / 2, canvas.min.y + 12}, {canvas.center().x + w / 2, canvas.min.y + 38}};
    painter.rect_filled(pill, 13, Color32{0, 0, 0, 185});
    icons::paint_with(painter, Rect::from_center_size({pill.min.x + 16, pill.center().y}, {15, 15}), icons::Icon::Info,
                      theme::kind(ctx) ? theme::tokens(ctx).warning : Color32{227, 168, 60, 255});
    painter.galley({pill.min.x + 29, pill.center().y - g.size().y / 2}, g, WHITE);
    widgets::register_widget(ctx, "notice:previewOnly:loupe", pill);
    // Asks for hover alone, as the pill has nothing to click.
    const kit::Response r = ui.interact(pill, kit::Id::of("preview-only-pill"), kit::Sense::hover());
    ui.on_hover_text(r, widgets::preview_only_explanation(*photo.preview_only));
}

}  // namespace

// Paints the best picture at hand for the slot and returns the name of its source. The order is
// the slot's own render, the preview slot, then the thumbnail. Callers compare the returned names
// as text, in `main_picture` and `draw_notices`, so a changed name has to be changed there too.
std::string_view draw_slot(const ViewScope& scope, kit::Painter& painter, const Slot& slot, Rect image, Rect clip,
                           catalog::model::PhotoId photo, float ppp) {
    const auto& r = scope.bridge.renderer();
    const render::Tex* tex = nullptr;
    std::string_view label = "none";
    if (const render::Tex* t = r.current(slot, photo)) {
        tex = t;
        label = "render";
    } else if (const render::Tex* p = r.current(Slot::preview(), photo)) {
        tex = p;
        // The preview slot can be filled from several places, and the name tells which.
        label = tex->quick == engine::FROM_CACHE ? "cached" : tex->quick == engine::FROM_EMBEDDED ? "embedded" : "preview";
    } else if (const render::Tex* t = r.thumb(photo)) {
        tex = t;
        label = "thumb";
    }
    // A picture that is known but has no texture yet paints nothing and still returns its source.
    // "none" is kept for having no picture at all, which is what brings up the message in
    // `main_picture`.
    if (!tex || !tex->texture) return tex ? label : "none";
    const Rect fitted = texture_rect(image, tex->width, tex->height, ppp);
    // The canvas as `show` recorded it for this frame. Cutting the clip with it keeps the picture
    // inside the canvas even if the caller's clip is larger; where none is recorded, the clip
    // itself is used.
    const Rect canvas = scope.bridge.geometry().canvas_rect ? Rect::from_min_size({scope.bridge.geometry().canvas_rect->x, scope.bridge.geometry().canvas_rect->y},
                                                              {scope.bridge.geometry().canvas_rect->width, scope.bridge.geometry().canvas_rect->height})
                                        : clip;
    // An opaque picture is copied rather than blended: the same pixels, for less of llvmpipe's time.
    kit::Painter clipped = painter.with_clip_rect(clip.intersect(canvas));
    kit::OpaqueLayer layer(clipped.draw_list());
    layer.image(clipped, tex->texture, fitted);
    return label;
}

// Paints from the bottom up: the proof's paper, the picture by mode, the split and regions, then
// the clipping outlines. The result tells the notices what was shown.
PictureShown draw_picture(const LoupeScope& scope, kit::Painter& painter, const LoupePlan& plan, const Requested& requested,
                          catalog::model::PhotoId photo, bool backslash) {
    const auto& st = scope.state;
    if (st.soft_proof && !st.fullscreen) proof_paper(painter, plan.canvas(), st.proof.space);
    PictureShown shown;
    shown.before_on = before_view(st.before_after, backslash);
    shown.source = picture_by_mode(scope, painter, plan, requested, photo, shown.before_on);
    // Leaves the photo and its source in the loupe's state for use beyond this call.
    scope.loupe.loupe_shown = LoupeShown{photo, shown.source};
    split_and_regions(scope, painter, plan, requested, photo, shown.before_on);
    // Left out in the before view, because the outlines are judged from the main render and would
    // not describe the picture on screen.
    if (st.show_clipping && !st.fullscreen && !shown.before_on) clipping_warning(scope, painter, plan.drawn, photo);
    return shown;
}

// These marks go over the picture whatever the mode. The pill's response was made when the pointer
// was taken, and it must be set whenever the pill is, as both are read here without a further
// check.
void draw_marks(const LoupeScope& scope, kit::Ui& ui, kit::Painter& painter, const LoupePlan& plan, const LoupeInput& input,
                const catalog::model::Photo& photo) {
    layout_overlay::draw({scope.state, scope.bridge.renderer(), scope.kit}, painter, plan.drawn);
    widgets::register_widget(ui.ctx(), "canvas:image", plan.drawn);
    if (scope.state.info_overlay != state::InfoOverlay::Off) info_overlay(scope, painter, plan.canvas(), photo);
    if (input.pill) filter_pill(ui, plan.canvas(), *input.pill, *input.pill_response);
}

void draw_overlays(const LoupeScope& scope, kit::Ui& ui, kit::Painter& painter, const LoupePlan& plan, const CanvasMap& map,
                   const catalog::model::Photo& photo) {
    const auto& st = scope.state;
    if (st.face_boxes) face_boxes(face_box_tools(scope, photo.id), ui, painter, map, photo);
    if (st.settings.focus_point && !plan.crop_mode) {
        // Narrowed to the picture, so a focus mark near the edge is not painted outside it.
        kit::Painter visible = painter.with_clip_rect(plan.drawn);
        draw_focus_point(ui.ctx(), visible, plan.drawn, photo, "canvas:focusPoint");
    }
    // The grid is there only while a control whose name starts with "geometry." is being dragged.
    if (st.runtime.dragged_control && st.runtime.dragged_control->starts_with("geometry."))
        geometry_guides(painter, plan.drawn);
}

// Returns the area it covers so that the notices can keep clear of it, or nothing when there is no
// navigator.
std::optional<Rect> draw_navigator(const ViewScope& scope, kit::Ui& ui, kit::Painter& painter, const LoupeInput& input,
                                   catalog::model::PhotoId photo) {
    if (!input.nav) return std::nullopt;
    const Navigator& nav = *input.nav;
    painter.rect_filled(nav.background, 4, Color32{0, 0, 0, 190});
    // The thumbnail is preferred and the main render fills in for a missing one; with no texture a
    // grey field still carries the viewport's frame.
    const render::Tex* pic = scope.bridge.renderer().thumb(photo);
    if (!pic) pic = scope.bridge.renderer().current(Slot::main(), photo);
    if (pic && pic->texture) {
        painter.image(pic->texture.id(), nav.picture);
    } else {
        painter.rect_filled(nav.picture, 0, Color32{40, 40, 40, 255});
    }
    painter.rect_stroke(nav.viewport, 0, {1.5f, WHITE});
    // A dark line just outside the white one keeps the viewport visible over light parts of the
    // picture.
    painter.rect_stroke(nav.viewport.expand(1.5f), 0, {1, Color32{0, 0, 0, 160}});
    widgets::register_widget(ui.ctx(), "canvas:navigator", nav.picture);
    return nav.background;
}

// Shows at most one of three pills, rendering, failed or damaged, and independently of them the
// notice for embedded previews.
void draw_notices(const LoupeScope& scope, kit::Ui& ui, kit::Painter& painter, const LoupePlan& plan, const Requested& requested,
                  const PictureShown& shown, std::optional<Rect> avoid, const catalog::model::Photo& photo,
                  bool backslash) {
    const auto& st = scope.state;
    const Rect canvas = plan.canvas();
    // With two panes the after pane counts, since the notices speak of its picture.
    const Rect visible = plan.drawn.intersect(plan.two() ? plan.pane : canvas);
    // The pill is anchored to the part of the picture in view. Crop mode uses the whole canvas, as
    // does a picture lying wholly outside it.
    const Rect anchor = plan.crop_mode ? canvas : visible.is_positive() ? visible : canvas;
    const std::string_view source = shown.source;
    // A due rendering pill rules out the failed and damaged ones. Those are also skipped in a
    // single before view, where the after picture they concern is not shown.
    if (rendering_due(scope, requested, source, st.before_after, backslash, ui.ctx().input().time())) {
        (void)loupe_pill(ui, canvas, anchor, avoid, "loupe:rendering", tr("Rendering…"), false);
    } else if (plan.two() || !shown.before_on) {
        const bool substitute = source == "cached" || source == "embedded" || source == "small" || source == "preview" ||
                                source == "thumb";
        // A render being retried does not count as waiting, so the failure stays on view during
        // the retry.
        const bool main_waits = scope.bridge.renderer().pending(Slot::main()) && !scope.bridge.renderer().retrying(Slot::main());
        const auto failure = scope.bridge.renderer().failure_of(Slot::main(), photo.id);
        // The failure pill needs a substitute on screen, as an empty canvas already has the
        // message from `main_picture`. Damage is looked up when there is no failure to show, and
        // only if some picture is there.
        if (substitute && !main_waits && failure) failed_pill(ui, scope, photo, canvas, anchor, avoid, "loupe:renderFailed", *failure);
        else if (source != "none")
            if (const auto damage = engine::SourceFacts{scope.session}.damage_of(photo.id)) damaged_pill(ui, canvas, anchor, avoid, *damage);
    }
    if (photo.preview_only && !st.fullscreen) preview_only_notice(ui, painter, canvas, photo);
}

}  // namespace zorva::ui::panels::detail
