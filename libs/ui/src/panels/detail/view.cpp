// The loupe's frame: layout and image rectangles, requests, the picture by before/after
// mode, region pictures, overlays, click zoom and drag pan, the navigator and the pills.

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/frame_scale.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/view/chips.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/animate.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/opaque_layer.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/bars/chips.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/faces.h"
#include "zorva/ui/panels/detail/requests.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/panels/filmstrip/filmstrip.h"
#include "zorva/ui/panels/layout/overlay.h"
#include "zorva/ui/panels/detail/tools.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

using i18n::tr;
using kit::Color32;
using render::Slot;
using BA = state::BeforeAfter;

using kit::WHITE;
// The canvas menu's zoom entries and their commands.
// translated
constexpr std::array<std::string_view, 4> ZOOM_LABELS = {"Fit", "100%", "Zoom In", "Zoom Out"};
constexpr std::array<std::string_view, 4> ZOOM_COMMANDS = {"view.zoomFit", "view.zoom100", "view.zoomIn", "view.zoomOut"};
// The message of a loupe without a photo.
// translated
constexpr std::array<std::string_view, 2> NO_PHOTO = {"No photo selected", "Choose a photo in the grid or filmstrip"};
// The soft-proof label's names of the proof spaces, by `OutputSpace`.
constexpr std::array<std::string_view, 5> PROOF_SPACE_NAMES = {"sRGB", "Display P3", "Adobe RGB (1998) compatible",
                                                                "ProPhoto RGB", "Rec. 2020"};
// The zoom of a notched wheel: exp(speed × points scrolled).
constexpr float WHEEL_ZOOM_SPEED = 0.005f;

Color32 text_colour(kit::Context& ctx) { return theme::kind(ctx) ? theme::tokens(ctx).text : Color32{226, 226, 226, 255}; }
Color32 faint_colour(kit::Context& ctx) {
    return theme::kind(ctx) ? theme::tokens(ctx).text_weak : Color32{142, 142, 142, 255};
}

NamedRect named(const char* name, Rect r) { return {name, r.min.x, r.min.y, r.width(), r.height()}; }

// Text centred on a point, on one line.
void centred_text(kit::Painter& painter, Pos2 c, std::string_view text, float size, std::string_view family,
                  Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, {.size = size, .family = family});
    painter.galley({c.x - g.size().x / 2, c.y - g.size().y / 2}, g, colour);
}

// Text left-aligned at x and vertically centred on y.
void left_text(kit::Painter& painter, Pos2 at, std::string_view text, float size, Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, {.size = size});
    painter.galley({at.x, at.y - g.size().y / 2}, g, colour);
}

// Backslash is read as a held key: down from its press to its release.
bool backslash_held(kit::Context& ctx) {
    const kit::Id id = kit::Id::of("loupe-backslash");
    bool& held = ctx.get_temp_mut_or<bool>(id, false);
    for (const auto& k : ctx.input().key_events())
        if (k.key == GLFW_KEY_BACKSLASH && !k.repeat) held = k.pressed;
    return held;
}

// The animated image rectangle gliding to `target`.
Rect animated(ZorvaApp& app, Rect target) {
    kit::Context& ctx = *app.kit;
    const double duration = app.state.runtime.animate_zoom ? 0.22 : 0.0;
    const kit::Id id = kit::Id::of("loupe_anim");
    const Pos2 c = target.center();
    const float cx = kit::animate_value(ctx, id.with("cx"), c.x, duration);
    const float cy = kit::animate_value(ctx, id.with("cy"), c.y, duration);
    const float w = kit::animate_value(ctx, id.with("w"), target.width(), duration);
    const float h = kit::animate_value(ctx, id.with("h"), target.height(), duration);
    if (app.state.runtime.animate_zoom && std::max(std::abs(cx - c.x), std::abs(cy - c.y)) < 0.5f &&
        std::max(std::abs(w - target.width()), std::abs(h - target.height())) < 0.5f)
        app.state.runtime.animate_zoom = false;
    return Rect::from_center_size({cx, cy}, {w, h});
}

Rect shifted(Rect r, Vec2 by) { return {r.min + by, r.max + by}; }

// "2024-05-01 12:30" from a capture or import time text.
std::string short_date(std::string text) {
    if (const auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
    if (text.size() > 16) text.resize(16);
    return text;
}

// The shortest decimal form: 50, 24.5.
std::string shortest(double v) { return fmt::format("{}", v); }

void info_overlay(ZorvaApp& app, kit::Painter& painter, Rect canvas, const catalog::model::Photo& photo) {
    std::vector<std::string> lines{photo.file_name};
    if (app.state.info_overlay == state::InfoOverlay::Basic) {
        lines.push_back(fmt::format("{} · {} × {}", short_date(photo.captured.value_or(photo.imported)), photo.width,
                                    photo.height));
    } else {
        const auto& m = photo.meta;
        std::vector<std::string> parts;
        if (!m.shutter.empty()) parts.push_back(m.shutter + " s");
        if (m.aperture) parts.push_back(fmt::format("f/{:.1f}", *m.aperture));
        if (m.iso) parts.push_back(fmt::format("ISO {}", *m.iso));
        if (m.focal_mm) parts.push_back(shortest(*m.focal_mm) + " mm");
        std::string joined;
        for (const auto& p : parts) joined += (joined.empty() ? "" : "  ") + p;
        lines.push_back(parts.empty() ? "No exposure information" : joined);
        std::string gear = m.camera;
        if (!m.lens.empty()) gear += (gear.empty() ? "" : " · ") + m.lens;
        if (!gear.empty()) lines.push_back(gear);
    }
    Pos2 at{canvas.min.x + 14, canvas.min.y + 12};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const kit::Galley g = kit::Galley::layout(
            lines[i], i == 0 ? kit::TextLayout{.size = 15, .family = theme::SEMIBOLD_FAMILY} : kit::TextLayout{.size = 12.5f});
        painter.galley(at + Vec2{1, 1}, g, Color32{0, 0, 0, 200});
        painter.galley(at, g, WHITE);
        at.y += g.size().y + 3;
    }
    widgets::register_widget(*app.kit, "canvas:infoOverlay", {canvas.min, {canvas.min.x + 320, at.y - 3}});
}

// The filter pill's text and place, when a filter is set.
struct FilterPill {
    std::string text;
    Rect rect;
};
std::optional<FilterPill> filter_pill_of(ZorvaApp& app, Rect canvas) {
    const auto chips = engine::view::filter_chips(app.session.library.view.filter, app.session.library.catalog);
    if (chips.empty()) return std::nullopt;
    std::string joined;
    for (const auto& chip : chips)
        joined += (joined.empty() ? "" : "  ·  ") + chips::display_label(chip, app.session.library.view.filter, app.session.library.catalog);
    FilterPill pill{std::string(tr("Filtered: ")) + joined, {}};
    const kit::Galley g = kit::Galley::layout(pill.text, {.size = 12});
    pill.rect = Rect::from_min_size(canvas.min + Vec2{3, 3}, {std::min(g.size().x + 40, std::max(canvas.width() - 6, 60.0f)), 20});
    return pill;
}

void filter_pill(ZorvaApp& app, kit::Ui& ui, Rect canvas, const FilterPill& f, const kit::Response& r) {
    const Rect pill = f.rect;
    ui.ctx().register_widget({r.id, kit::Role::Button, std::string(tr("Filters")), std::nullopt, false, true, std::nullopt, pill});
    widgets::register_widget(ui.ctx(), "loupe:filters", pill);
    kit::Painter painter = ui.painter().with_clip_rect(canvas);
    painter.rect_filled(pill, 10, Color32{0, 0, 0, static_cast<std::uint8_t>(r.hovered() ? 225 : 185)});
    kit::Painter text_painter = painter.with_clip_rect({pill.min, {pill.max.x - 24, pill.max.y}});
    const kit::Galley g = kit::Galley::layout(f.text, {.size = 12});
    text_painter.galley({pill.min.x + 10, pill.center().y - g.size().y / 2}, g, Color32{225, 225, 225, 255});
    const Pos2 x{pill.max.x - 13, pill.center().y};
    const kit::Stroke cross{1.3f, r.hovered() ? WHITE : Color32{190, 190, 190, 255}};
    painter.line_segment(x + Vec2{-3, -3}, x + Vec2{3, 3}, cross);
    painter.line_segment(x + Vec2{-3, 3}, x + Vec2{3, -3}, cross);
    ui.on_hover_text(r, tr("Click to clear these filters"));
    if (r.clicked()) app.run_for_user("library.clearFilter", nlohmann::json::object());
}

// The before texture over the part of the image before the split.
void split_before(ZorvaApp& app, kit::Painter& painter, Rect image, Rect canvas, BA mode, Pos2 split,
                  catalog::model::PhotoId photo) {
    const render::Tex* before = app.renderer.current(Slot::before(), photo);
    if (!before || !before->texture) return;
    const auto& tex = *before;
    const Rect fitted = texture_rect(image, tex.width, tex.height, NAN);
    if (mode == BA::Split) {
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
    painter.rect_filled(canvas, 0, Color32{238, 238, 238, 255});
    const std::string text = std::string(tr("Proof Preview · ")) +
                             std::string(PROOF_SPACE_NAMES[std::min<std::size_t>(static_cast<std::size_t>(space), 4)]);
    const kit::Galley g = kit::Galley::layout(text, {.size = 12.5f});
    painter.galley({canvas.max.x - 16 - g.size().x, canvas.min.y + 14 - g.size().y / 2}, g, Color32{60, 60, 60, 255});
}

}  // namespace

std::string_view draw_slot(ZorvaApp& app, kit::Painter& painter, const Slot& slot, Rect image, Rect clip,
                           catalog::model::PhotoId photo, float ppp) {
    const auto& r = app.renderer;
    const render::Tex* tex = nullptr;
    std::string_view label = "none";
    if (const render::Tex* t = r.current(slot, photo)) {
        tex = t;
        label = "render";
    } else if (const render::Tex* p = r.current(Slot::preview(), photo)) {
        tex = p;
        label = tex->quick == engine::FROM_CACHE ? "cached" : tex->quick == engine::FROM_EMBEDDED ? "embedded" : "preview";
    } else if (const render::Tex* t = r.thumb(photo)) {
        tex = t;
        label = "thumb";
    }
    if (!tex || !tex->texture) return tex ? label : "none";
    const Rect fitted = texture_rect(image, tex->width, tex->height, ppp);
    const Rect canvas = app.canvas_rect ? Rect::from_min_size({app.canvas_rect->x, app.canvas_rect->y},
                                                              {app.canvas_rect->width, app.canvas_rect->height})
                                        : clip;
    // An opaque picture is copied rather than blended: the same pixels, for less of llvmpipe's time.
    kit::Painter clipped = painter.with_clip_rect(clip.intersect(canvas));
    kit::OpaqueLayer layer(clipped.draw_list());
    layer.image(clipped, tex->texture, fitted);
    return label;
}

bool navigate_gesture(ZorvaApp& app, kit::Ui& ui, const kit::Response& canvas, Rect pane, Rect image,
                      std::uint64_t output_width) {
    if (!canvas.hovered()) return false;
    kit::Context& ctx = ui.ctx();
    auto& input = ctx.input();
    double z = input.zoom_delta();
    Vec2 t = input.scroll_delta();
    const kit::Id wheel = kit::Id::of("loupe-wheel-zoom");
    const auto& wheels = input.wheel_events();
    const bool notched = std::any_of(wheels.begin(), wheels.end(),
                                     [](const shell::MouseWheel& w) { return w.lines && w.modifiers == shell::Modifiers{}; });
    if (notched) ctx.insert_temp(wheel, true);
    if (ctx.has_temp(wheel)) {
        if (t.y != 0) {
            z *= std::exp(t.y * WHEEL_ZOOM_SPEED);
            t = {};
        } else {
            ctx.remove_temp(wheel);
        }
    }
    const float ppp = pixels_per_point();
    const auto nav = navigate_to(pane, image, output_width, ppp, app.state.zoom, z, t, input.pointer());
    if (!nav) return false;
    nlohmann::json zoom = nav->zoom.kind == state::Zoom::Kind::Fit    ? nlohmann::json("fit")
                          : nav->zoom.kind == state::Zoom::Kind::Fill ? nlohmann::json("fill")
                                                                      : nlohmann::json{{"percent", nav->zoom.percent}};
    app.run_for_user("view.navigate", {{"zoom", std::move(zoom)}, {"pan", {nav->pan[0], nav->pan[1]}}});
    (void)input.consume_scroll();
    ctx.request_repaint();
    return true;
}

bool pins_live(const ZorvaApp& app, const kit::Response& response, Rect rect) {
    const auto pointer = app.kit->input().pointer();
    if (response.hovered() && pointer && rect.contains(*pointer)) return true;
    if (app.library_view.gesture && (std::holds_alternative<gesture::SpotPin>(*app.library_view.gesture) ||
                        std::holds_alternative<gesture::ShapeDrag>(*app.library_view.gesture)))
        return true;
    return canvas_keys::has_focus(*app.kit);
}

void pan_image(ZorvaApp& app, Rect pane, Rect image, Vec2 delta) {
    const auto pan = pan_by(pane, image, delta);
    app.run_for_user("view.navigate", {{"pan", {pan[0], pan[1]}}});
}

void claim_keys(ZorvaApp& app) {
    if (app.state.view != state::ViewMode::Detail || app.library_problem) return;
    const auto active = app.session.active();
    if (active && app.session.library.catalog.find_photo(*active)) app.claimed_shortcuts.insert("\\");
}

void show(ZorvaApp& app, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    auto& st = app.state;
    const bool crop_mode = st.right == state::RightPanel::Crop && !st.fullscreen;
    const CanvasLayout lay = layout(ui.max_rect(), st.filmstrip, st.fullscreen, crop_mode, st.before_after);
    const Rect canvas = lay.canvas;
    app.canvas_rect = named("canvas", canvas);
    // The strip lies under the canvas, also when no photo is active: it is where one is chosen.
    if (lay.filmstrip) filmstrip(app, ui, *lay.filmstrip);
    kit::Painter painter = ui.painter().with_clip_rect(canvas);

    const auto active = app.session.active();
    const auto photo = active ? app.session.library.catalog.photo(*active) : nullptr;
    if (!photo) {
        if (panels::empty_library::shown(app.session)) {
            panels::empty_library::show(app, ui, canvas);
        } else {
            panels::empty_message::show(ui, canvas, NO_PHOTO[0], NO_PHOTO[1]);
        }
        return;
    }
    const catalog::model::PhotoId id = *active;
    const float ppp = pixels_per_point();
    const double now = ctx.input().time();

    // 1. Layout, frame, output size, panes, image rectangles, animation and gestures.
    const auto frame = frame_of(*photo, *photo->develop, !crop_mode);
    const OutputSize out = output_size(frame);
    const double aspect = aspect_of(out);
    std::optional<double> texture_aspect;
    if (const render::Tex* main = app.renderer.current(Slot::main(), id))
        texture_aspect = static_cast<double>(main->width) / std::max<std::uint64_t>(main->height, 1);
    const double shown_aspect = display_aspect(out, texture_aspect, crop_mode);
    const Rect pane = lay.panes.back();
    const bool two = lay.two_panes();
    const Vec2 first_shift = lay.panes.front().center() - pane.center();
    Rect target = fit_rect(pane, st.zoom, out.width, shown_aspect, ppp, st.pan[0], st.pan[1]);
    Rect drawn = animated(app, target);

    // The areas over the canvas that answer the pointer themselves take its presses first.
    const auto pill = st.fullscreen ? std::nullopt : filter_pill_of(app, canvas);
    std::optional<kit::Response> pill_response;
    if (pill) pill_response = ui.interact(pill->rect, kit::Id::of("loupe-filter-pill"), kit::Sense::click_only());
    std::optional<Navigator> nav;
    std::optional<kit::Response> nav_response;
    if (navigator_shown(canvas, drawn, st.navigator, st.fullscreen)) {
        nav = navigator_of(canvas, drawn);
        nav_response = ui.interact(nav->background, kit::Id::of("navigator"), kit::Sense::click_and_drag());
    }
    const kit::Response response = ui.interact(canvas, kit::Id::of("loupe"), kit::Sense::click_and_drag());
    ctx.register_widget({response.id, kit::Role::Image, std::string(tr("Photo")), std::nullopt, false, true, std::nullopt, canvas});
    bool navigated = navigate_gesture(app, ui, response, lay.panes.front(), shifted(drawn, first_shift), out.width);
    if (two && !navigated) navigated = navigate_gesture(app, ui, response, pane, drawn, out.width);
    if (navigated) {
        target = fit_rect(pane, st.zoom, out.width, shown_aspect, ppp, st.pan[0], st.pan[1]);
        drawn = target;
    }
    app.image_rect = named("image", drawn);
    const Rect first_drawn = two ? shifted(drawn, first_shift) : drawn;
    const Rect first_target = two ? shifted(target, first_shift) : target;

    // 2. Requests.
    const bool backslash = backslash_held(ctx) && st.before_after != BA::Original;
    const FrameRequest request{.photo = id,
                               .output = out,
                               .aspect = aspect,
                               .display_aspect = shown_aspect,
                               .canvas = canvas,
                               .panes = lay.panes,
                               .drawn = drawn,
                               .target = target,
                               .first_drawn = first_drawn,
                               .first_target = first_target,
                               .ppp = ppp,
                               .crop_mode = crop_mode,
                               .navigated = navigated,
                               .backslash = backslash,
                               .now = now,
                               .frame_seconds = ctx.input().delta_time() > 0 ? ctx.input().delta_time() : 1.0 / 60};
    const Requested requested = request_renders(app, request);

    // 4. Paper and label of the soft proof.
    if (st.soft_proof && !st.fullscreen) proof_paper(painter, canvas, st.proof.space);

    // 5. The picture by mode.
    const BA mode = st.before_after;
    const bool before_on = before_view(mode, backslash);
    std::string_view source = "none";
    if (!two && before_on) {
        source = draw_slot(app, painter, Slot::before(), drawn, canvas, id, ppp);
        left_text(painter, {drawn.min.x + 8, drawn.min.y + 14}, tr("Before"), 12, text_colour(ctx));
    } else if (const render::Tex* hover = app.renderer.current(Slot::hover(), id); !two && requested.hover_label && hover) {
        const auto& tex = *hover;
        painter.image(tex.texture.id(), texture_rect(drawn, tex.width, tex.height, ppp));
        const kit::Galley g = kit::Galley::layout(*requested.hover_label, {.size = 12});
        const Rect box = Rect::from_min_size(drawn.min + Vec2{8, 8}, g.size() + Vec2{16, 8});
        painter.rect_filled(box, 4, Color32{0, 0, 0, 160});
        painter.galley(box.min + Vec2{8, 4}, g, WHITE);
        source = "hover";
    } else if (!two) {
        source = draw_slot(app, painter, Slot::main(), drawn, canvas, id, ppp);
        const auto failure = app.renderer.failure_of(Slot::main(), id);
        if (source != "render" && source != "none" && !app.renderer.pending(Slot::main()) && failure)
            stand_in_warning(painter, drawn, *failure);
        if (source == "none") {
            const Pos2 c = canvas.center();
            if (failure) {
                centred_text(painter, {c.x, c.y - 10}, tr("This photo can't be opened"), 14, theme::SEMIBOLD_FAMILY,
                             text_colour(ctx));
                centred_text(painter, {c.x, c.y + 12}, *failure, 12, theme::PROPORTIONAL, faint_colour(ctx));
            } else {
                centred_text(painter, c, tr("Rendering…"), 13, theme::PROPORTIONAL, faint_colour(ctx));
            }
        }
    } else {
        const Rect first = lay.panes.front();
        (void)draw_slot(app, painter, Slot::before(), first_drawn, first, id, ppp);
        source = draw_slot(app, painter, Slot::main(), drawn, pane, id, ppp);
        const auto label_at = [&](Rect p, Rect image) {
            return Pos2{std::max(p.min.x, image.min.x), std::min(p.max.y, image.max.y) + 14};
        };
        left_text(painter, label_at(first, first_drawn), tr("Before"), 12, faint_colour(ctx));
        left_text(painter, label_at(pane, drawn), tr("After"), 12, faint_colour(ctx));
    }

    app.library_view.loupe_shown = LoupeShown{id, source};

    // 6. The split modes.
    const bool split = mode == BA::Split || mode == BA::SplitTopBottom;
    Pos2 split_at = drawn.center();
    if (const Rect visible = drawn.intersect(canvas); visible.is_positive()) split_at = visible.center();
    if (split) split_before(app, painter, drawn, canvas, mode, split_at, id);

    // 7. Zoomed-region pictures over the picture, each clipped to its part.
    for (const auto& d : region_draws(app, requested, id)) {
        Rect clip = two ? d.view.clip : canvas;
        if (!two && !before_on && split) {
            if (mode == BA::Split) {
                clip = d.view.before ? Rect{canvas.min, {split_at.x, canvas.max.y}} : Rect{{split_at.x, canvas.min.y}, canvas.max};
            } else {
                clip = d.view.before ? Rect{canvas.min, {canvas.max.x, split_at.y}} : Rect{{canvas.min.x, split_at.y}, canvas.max};
            }
        }
        painter.with_clip_rect(clip).image(d.tex->texture.id(), d.rect);
    }

    // 8. The split line.
    if (mode == BA::Split) painter.line_segment({split_at.x, drawn.min.y}, {split_at.x, drawn.max.y}, {1.5f, WHITE});
    if (mode == BA::SplitTopBottom) painter.line_segment({drawn.min.x, split_at.y}, {drawn.max.x, split_at.y}, {1.5f, WHITE});

    // 9. Clipping warning.
    if (st.show_clipping && !st.fullscreen && !before_on) {
        const render::Tex* main = app.renderer.current(Slot::main(), id);
        if (main && main->histogram) {
            const auto [shadows, highlights] = main->histogram->clipping();
            if (highlights > 0.003f) painter.rect_stroke(drawn, 0, {2, Color32{255, 60, 60, 255}});
            if (shadows > 0.003f) painter.rect_stroke(drawn.expand(3), 0, {2, Color32{60, 120, 255, 255}});
        }
    }

    // 10. The layout image.
    layout_overlay::draw(app, painter, drawn);

    // 11–13. The image's registry entry, the information overlay and the filter pill.
    widgets::register_widget(ctx, "canvas:image", drawn);
    if (st.info_overlay != state::InfoOverlay::Off) info_overlay(app, painter, canvas, *photo);
    if (pill) filter_pill(app, ui, canvas, *pill, *pill_response);

    // 14. Face boxes.
    const CanvasMap map = CanvasMap::make(frame, drawn);
    if (st.face_boxes) face_boxes(app, ui, painter, map, *photo);

    // 15. Focus point.
    if (st.settings.focus_point && !crop_mode) {
        kit::Painter visible = painter.with_clip_rect(drawn);
        draw_focus_point(ctx, visible, drawn, *photo, "canvas:focusPoint");
    }

    // 16. The guide grid of a geometry slider drag.
    if (st.runtime.dragged_control && st.runtime.dragged_control->starts_with("geometry.")) {
        const kit::Stroke line{1, Color32{70, 70, 70, 70}};
        for (int k = 1; k <= 11; ++k) {
            const float x = drawn.min.x + drawn.width() * k / 12;
            painter.line_segment({x, drawn.min.y}, {x, drawn.max.y}, line);
        }
        const int n = std::max(static_cast<int>(std::lround(12.0 * drawn.height() / std::max(drawn.width(), 1.0f))), 2);
        for (int k = 1; k < n; ++k) {
            const float y = drawn.min.y + drawn.height() * k / n;
            painter.line_segment({drawn.min.x, y}, {drawn.max.x, y}, line);
        }
    }

    // 17. Cursor. In fullscreen no right panel counts.
    using state::RightPanel;
    const RightPanel right = st.fullscreen ? RightPanel::None : st.right;
    const bool tool_panel = right == RightPanel::Crop || right == RightPanel::Remove || right == RightPanel::Masking ||
                            right == RightPanel::RedEye;
    const bool picker = st.tool == "wbPicker" || st.tool == "pointColor" || st.tool == "colorRange";
    const bool targeted = st.tool.starts_with("tat:");
    const bool is_zoomed = zoomed(pane, drawn);
    if ((response.hovered() || response.dragged()) && !tool_panel) {
        if (picker) {
            ctx.set_cursor(kit::CursorIcon::Crosshair);
        } else if (targeted) {
            ctx.set_cursor(kit::CursorIcon::ResizeVertical);
        } else if (is_zoomed) {
            ctx.set_cursor(response.dragged() ? kit::CursorIcon::Grabbing : kit::CursorIcon::Grab);
        }
    }

    // 18. The tool of the right panel or the UI state's "tool", else click zoom and drag pan.
    PointerMaps maps{map, std::nullopt};
    if (two) maps.first = {lay.panes.front(), CanvasMap::make(frame, first_drawn)};
    if (!navigated && !canvas_tools(app, ui, response, {frame, *photo->develop, id, maps, st.fullscreen})) {
        // A click from the accessibility list activates the canvas instead of clicking it.
        const bool accessible = response.activated() && !response.clicked();
        if (response.clicked() || accessible) {
            const auto click = click_zoom(pane, drawn, st.zoom, st.click_zoom, ctx.input().pointer(), !accessible,
                                          response.double_clicked());
            if (click) {
                st.zoom = click->zoom;
                if (click->pan) st.pan = *click->pan;
                st.runtime.animate_zoom = true;
            }
        } else if (response.dragged() && is_zoomed) {
            pan_image(app, pane, drawn, response.drag_delta());
        }
    }

    // 19. Navigator.
    std::optional<Rect> avoid;
    if (nav) {
        painter.rect_filled(nav->background, 4, Color32{0, 0, 0, 190});
        const render::Tex* pic = app.renderer.thumb(id);
        if (!pic) pic = app.renderer.current(Slot::main(), id);
        if (pic && pic->texture) {
            painter.image(pic->texture.id(), nav->picture);
        } else {
            painter.rect_filled(nav->picture, 0, Color32{40, 40, 40, 255});
        }
        painter.rect_stroke(nav->viewport, 0, {1.5f, WHITE});
        painter.rect_stroke(nav->viewport.expand(1.5f), 0, {1, Color32{0, 0, 0, 160}});
        widgets::register_widget(ctx, "canvas:navigator", nav->picture);
        const kit::Response& r = *nav_response;
        ctx.register_widget({r.id, kit::Role::Image, std::string(tr("Navigator")), std::nullopt, false, true, std::nullopt,
                             nav->background});
        if ((r.clicked() || r.dragged()) && ctx.input().pointer()) st.pan = navigator_pan(nav->picture, *ctx.input().pointer());
        avoid = nav->background;
    }

    // 20. Render-state pills.
    const Rect visible = drawn.intersect(two ? pane : canvas);
    const Rect anchor = crop_mode ? canvas : visible.is_positive() ? visible : canvas;
    if (rendering_due(app, requested, source, mode, backslash, now)) {
        (void)loupe_pill(ui, canvas, anchor, avoid, "loupe:rendering", tr("Rendering…"), false);
    } else if (two || !before_on) {
        const bool substitute = source == "cached" || source == "embedded" || source == "small" || source == "preview" ||
                                source == "thumb";
        const bool main_waits = app.renderer.pending(Slot::main()) && !app.renderer.retrying(Slot::main());
        const auto failure = app.renderer.failure_of(Slot::main(), id);
        if (substitute && !main_waits && failure) failed_pill(ui, app, *photo, canvas, anchor, avoid, "loupe:renderFailed", *failure);
        else if (source != "none")
            if (const auto damage = engine::SourceFacts{app.session}.damage_of(id)) damaged_pill(ui, canvas, anchor, avoid, *damage);
    }

    // 21. The preview-only notice.
    if (photo->preview_only && !st.fullscreen) {
        const std::string text = std::string(tr("Preview only — editing the camera's embedded JPEG (")) +
                                 widgets::preview_only_variant(*photo->preview_only) + ")";
        const kit::Galley g = kit::Galley::layout(text, {.size = 12});
        const float w = g.size().x + 40;
        const Rect pill{{canvas.center().x - w / 2, canvas.min.y + 12}, {canvas.center().x + w / 2, canvas.min.y + 38}};
        painter.rect_filled(pill, 13, Color32{0, 0, 0, 185});
        icons::paint_with(painter, Rect::from_center_size({pill.min.x + 16, pill.center().y}, {15, 15}), icons::Icon::Info,
                          theme::kind(ctx) ? theme::tokens(ctx).warning : Color32{227, 168, 60, 255});
        painter.galley({pill.min.x + 29, pill.center().y - g.size().y / 2}, g, WHITE);
        widgets::register_widget(ctx, "notice:previewOnly:loupe", pill);
        const kit::Response r = ui.interact(pill, kit::Id::of("preview-only-pill"), kit::Sense::hover());
        ui.on_hover_text(r, widgets::preview_only_explanation(*photo->preview_only));
    }

    // 22. The canvas's context menu: the zoom commands, then the photo's own menu.
    ui.context_menu(response, [&](kit::Ui& menu) {
        // The photo menu's own entry and line: the toolkit's line spans the popup's unbounded
        // region, which widened the menu to the window.
        (void)widgets::menu_button(menu, tr("Zoom"), [&](kit::Ui& zoom) {
            for (std::size_t i = 0; i < ZOOM_LABELS.size(); ++i)
                if (zoom.selectable(false, tr(ZOOM_LABELS[i])).clicked())
                    app.run_for_user(ZOOM_COMMANDS[i], nlohmann::json::object());
        });
        widgets::menu_separator(menu);
        grid::context_menu(app, menu, id);
    });
}

}  // namespace zorva::ui::panels::detail
