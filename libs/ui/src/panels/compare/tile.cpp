// One photo tile of the culling views: the render and thumbnail it asks for, a sharper render
// of only the visible window when zoomed in, the picture with its shading, outline, focus
// point and render-state pills, and the label band with name, stars and flag.

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "panels/frame_scale.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/files/media.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::ui::panels::compare {

namespace {

using i18n::tr;
using kit::Color32;
using kit::Pos2;
using kit::Rect;
using kit::Vec2;
using render::Slot;
using state::ViewMode;

// Height in points kept free under the picture. photo_tile takes it off the tile to get the
// picture area, and label_band centres its text on half of it, so both must go on using the same
// value.
constexpr float BAND = 26;
constexpr double HOLD_SECONDS = 0.25;
constexpr double PILL_SECONDS = 0.5;
constexpr std::uint32_t MAIN_PRIORITY = 60, REGION_PRIORITY = 58, THUMB_PRIORITY = 30;

// The toolkit memory behind a tile's rendering pill.
struct PillRecord {
    PhotoId photo;
    // Keys of the textures seen when the record was last updated, empty where the slot had none. A
    // difference from the current keys means that a new render has arrived, which restarts the
    // wait in pill_due.
    std::optional<std::uint64_t> main_key, region_key;
    double since = 0;
    bool shown = false;
};

struct Colours {
    Color32 label, active_label, name, star_on, star_off, pick, reject, outline;
};

Colours colours_of(kit::Context& ctx) {
    // Without a theme kind a fixed palette stands in, so the token lookup below is reached only
    // when a kind is set.
    if (!theme::kind(ctx))
        return {{188, 188, 188, 255}, {226, 226, 226, 255}, {142, 142, 142, 255}, {216, 216, 216, 255},
                {92, 92, 92, 153},    {240, 240, 240, 255}, {224, 74, 74, 255},   {255, 255, 255, 255}};
    const theme::Tokens t = theme::tokens(ctx);
    // Scales all four channels, alpha included, so an unset star fades as well as darkens: an
    // alpha of 255 becomes 153, the same as in the fixed palette above.
    const auto dimmed = [](Color32 c) {
        const auto f = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0, std::round(v * 0.6))); };
        return Color32{f(c.r), f(c.g), f(c.b), f(c.a)};
    };
    return {t.text_dim, t.text, t.text_weak, t.star, dimmed(t.icon), t.text_strong, t.danger, {255, 255, 255, 255}};
}

const render::Tex* texture_of(const render::Renderer& r, const Slot& slot, PhotoId photo) {
    return r.current(slot, photo);
}

double aspect_of_texture(const render::Tex& t) {
    // A side of zero counts as 1, which keeps the division defined; an empty texture gets an
    // aspect of 1.
    return static_cast<double>(std::max<std::uint64_t>(t.width, 1)) / static_cast<double>(std::max<std::uint64_t>(t.height, 1));
}

// Whole-number sides of a long side at an aspect, each at least 8.
std::pair<std::uint64_t, std::uint64_t> sides(double side, double aspect) {
    // The finite check comes before the cast because converting NaN or infinity to an integer is
    // undefined. Such values, and anything below 8, end up as 8.
    const auto whole = [](double v) { return static_cast<std::uint64_t>(std::max(std::isfinite(v) ? std::floor(v) : 8.0, 8.0)); };
    // The threshold just under 1 lets a square with a little rounding error count as landscape, so
    // the long side stays the width. Side 1000 at aspect 1.5 gives 1000 by 666; at aspect 0.5 the
    // last line gives 500 by 1000.
    if (aspect >= 0.99999997) return {whole(side), whole(side / aspect)};
    return {whole(aspect * side), whole(side)};
}

std::uint64_t texture_limit(const render::Renderer& r) {
    const auto side = r.max_texture_side();
    // With no reported limit a very large side is returned, so the callers' own caps decide: 6144
    // for a region window and the preview side for the main render.
    return side ? static_cast<std::uint64_t>(*side) : (1ull << 20);
}

bool interaction_on(const ViewScope& scope, PhotoId photo) {
    // The interaction must belong to this photo and the photo must still be the active one. While
    // this holds, new windows wait, an outdated window may stay on screen and the main render does
    // not raise the pill.
    return scope.session.library.interaction && scope.session.library.interaction->photo == photo && scope.session.active() == photo;
}

void drop_region(const panels::detail::LoupeScope& scope, std::uint8_t k) {
    // The record, the placement entries and the texture go together. A texture left without its
    // entry could not be placed, and an entry left behind would describe a render that has been
    // released. The caller keeps k below 2, as it indexes the records directly.
    scope.loupe.compare_regions[k].reset();
    std::erase_if(scope.loupe.compare_region_views, [&](const auto& entry) { return entry.first.first == k; });
    scope.bridge.renderer().release(Slot::compare_region(k));
}

struct Placed {
    // The area is the tile without its label band. The image is the whole picture as placed by
    // zoom and pan, so it can reach far outside the area when zoomed in.
    Rect area, image;
    detail::OutputSize out;
    double aspect = 1;
    float ppp = 1;
};

// The window of the full-size render to ask for, or none; see the region hold.
void request_window(const panels::detail::LoupeScope& scope, PhotoId photo, std::uint8_t k, const Slot& slot, const Placed& p, std::uint64_t main_long,
                    double now) {
    auto& r = scope.bridge.renderer();
    const render::Tex* tex = texture_of(r, slot, photo);
    // The window is placed by the current frame, but the main texture may still have the shape
    // from before a crop. A texture of aspect 1.5 against a frame of 1.25 is 20% off, well over
    // the 2% allowed, so no sharp window is laid over it.
    if (tex && std::abs(aspect_of_texture(*tex) / p.aspect - 1) > 0.02) return drop_region(scope, k);
    const double image_long = std::max(p.image.width(), p.image.height());
    // The long side of the full render follows the picture's size in screen pixels but never
    // exceeds the photo's own output. A picture 4000 points long at 2 pixels per point needs 8000,
    // yet a 6000 by 4000 output limits it to 6000.
    double wanted = std::min({static_cast<double>(std::max({p.out.width, p.out.height, std::uint64_t{8}})),
                              std::clamp(p.ppp * image_long, 8.0, 65536.0), 65536.0});
    if (!std::isfinite(wanted)) wanted = 8;
    // A window is worth rendering only when it is more than a quarter larger in scale than the
    // main render. With a main side of 2000, anything up to 2500 keeps the main texture alone.
    if (wanted <= 1.25 * static_cast<double>(main_long)) return drop_region(scope, k);
    // During a zoom, a pan or an edit no new window is asked for. One already requested for this
    // photo stays, since region_rect places it relative to the moving image; a window of another
    // photo is dropped.
    if (now < scope.loupe.compare_hold_until || interaction_on(scope, photo)) {
        if (scope.loupe.compare_regions[k] && scope.loupe.compare_regions[k]->photo == photo) return;
        return drop_region(scope, k);
    }
    const auto W = static_cast<std::uint64_t>(wanted);
    const auto at_least_1 = [](double v) { return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::llround(v)), 1); };
    // W is the long side, and the short side is rounded but kept at 1 or more: 6000 at aspect 1.5
    // gives 6000 by 4000.
    const auto [fw, fh] = p.aspect >= 0.99999997 ? std::pair{W, at_least_1(static_cast<double>(W) / p.aspect)}
                                                 : std::pair{at_least_1(p.aspect * static_cast<double>(W)), W};
    // Converts screen points into pixels of the full render. With W at 6000 and the picture 4000
    // points long the factor is 1.5, so an area starting 1000 points into the picture starts at
    // pixel 1500. The edges are not clamped here and turn negative where the picture begins inside
    // the area.
    const double s = p.ppp * static_cast<double>(W) / std::max(p.ppp * image_long, 1.0);
    const region::Visible visible{(p.area.min.x - p.image.min.x) * s, (p.area.min.y - p.image.min.y) * s,
                                  (p.area.max.x - p.image.min.x) * s, (p.area.max.y - p.image.min.y) * s};
    // The largest window side is rounded down to a multiple of 256, with 256 as the floor. A
    // texture limit of 5000 gives 4864, while 6144 is already a multiple.
    const std::uint64_t largest = std::max<std::uint64_t>(std::min<std::uint64_t>(texture_limit(r), 6144) / 256 * 256, 256);
    const auto window = region::window_for(fw, fh, visible, largest);
    if (!window) return drop_region(scope, k);
    auto job = engine::RenderJobs{scope.session}.region_of(photo, fw, fh, {window->x, window->y, window->width, window->height}, true, false);
    if (!job) return drop_region(scope, k);
    engine::RenderJob ready = r.job_for(Slot::compare_region(k), std::move(*job));
    const std::uint64_t hash = ready.settings ? ready.settings->hash64() : 0;
    // Entries for another photo, full size or settings hash are out of date and go. Those that
    // remain describe other windows of the same render, so the texture on screen can still be
    // placed while the new one is under way.
    std::erase_if(scope.loupe.compare_region_views, [&](const auto& entry) {
        const auto& v = entry.second;
        return entry.first.first == k && (v.photo != photo || v.full_width != fw || v.full_height != fh || v.view_key != hash);
    });
    // The key is copied into the view before the job is moved into the request below. The entry is
    // stored under that key because region_rect later finds it through the key of the texture it
    // is given.
    const region::RegionView view{photo, ready.key, fw, fh, *window, hash, false};
    scope.loupe.compare_region_views[{k, ready.key}] = view;
    r.request(Slot::compare_region(k), std::move(ready), REGION_PRIORITY);
    scope.loupe.compare_regions[k] = view;
}

// The region texture and where it lies over the image, when it may be drawn.
std::optional<Rect> region_rect(const panels::detail::LoupeScope& scope, const catalog::model::Photo& photo, std::uint8_t k, Rect image) {
    const auto& record = scope.loupe.compare_regions[k];
    if (!record || record->photo != photo.id) return std::nullopt;
    const render::Tex* tex = texture_of(scope.bridge.renderer(), Slot::compare_region(k), photo.id);
    if (!tex || !tex->texture) return std::nullopt;
    // The lookup goes by the key of the texture actually held, not by the last request, because
    // the two differ until the newest window has been rendered.
    const auto it = scope.loupe.compare_region_views.find({k, tex->key});
    if (it == scope.loupe.compare_region_views.end() || it->second.photo != photo.id) return std::nullopt;
    const auto& v = it->second;
    // Old settings are not shown, except the active photo's during its own edit.
    if (v.view_key != photo.develop->hash64() && !interaction_on(scope, photo.id)) return std::nullopt;
    // Maps render pixels back to screen points, the reverse of the scaling in request_window. For
    // a full width of 6000 shown over 4000 points, a window starting at pixel 1536 is drawn 1024
    // points from the picture's left edge.
    const float sx = image.width() / static_cast<float>(std::max<std::uint64_t>(v.full_width, 1));
    const float sy = image.height() / static_cast<float>(std::max<std::uint64_t>(v.full_height, 1));
    return Rect{{image.min.x + sx * static_cast<float>(v.window.x), image.min.y + sy * static_cast<float>(v.window.y)},
                {image.min.x + sx * static_cast<float>(v.window.x + v.window.width),
                 image.min.y + sy * static_cast<float>(v.window.y + v.window.height)}};
}

// Whether the rendering pill shows: 0.5 s after the tile's textures last changed while busy.
bool pill_due(const ViewScope& scope, kit::Context& ctx, PhotoId photo, std::uint8_t k, const Slot& slot, bool busy,
              double now) {
    // The id names the slot and not the photo, so the record has to carry the photo. When the tile
    // changes photo, the check below starts the wait afresh.
    const kit::Id id = kit::Id::of("compare-rendering").with(std::uint64_t{k});
    if (!busy) {
        // Forgetting the record when the work ends makes the next busy spell wait its full half
        // second again.
        ctx.remove_temp(id);
        return false;
    }
    const auto key_of = [&](const Slot& s) -> std::optional<std::uint64_t> {
        const render::Tex* t = texture_of(scope.bridge.renderer(), s, photo);
        return t ? std::optional(t->key) : std::nullopt;
    };
    const auto main_key = key_of(slot);
    const auto region_key = k < 2 ? key_of(Slot::compare_region(k)) : std::nullopt;
    PillRecord* rec = ctx.get_temp<PillRecord>(id);
    if (!rec || rec->photo != photo) {
        ctx.insert_temp(id, PillRecord{photo, main_key, region_key, now, false});
        // Fetched again because the earlier pointer was null or belonged to the record of the
        // previous photo.
        rec = ctx.get_temp<PillRecord>(id);
    } else if (rec->main_key != main_key || rec->region_key != region_key) {
        rec->main_key = main_key;
        rec->region_key = region_key;
        rec->since = now;
    }
    // Once shown, the pill stays until the work ends or the photo changes, even if a new texture
    // resets the time. With a start at 10.0 it is still hidden at 10.3 and appears at 10.5.
    rec->shown = rec->shown || now - rec->since >= PILL_SECONDS;
    // Asks for a later frame, since the pill depends on time passing and not on any input.
    if (!rec->shown) ctx.request_repaint_after(PILL_SECONDS);
    return rec->shown;
}

void label_band(kit::Context& ctx, kit::Painter& painter, const catalog::model::Photo& photo, Rect tile, Rect area,
                Rect image, std::string_view label, bool active) {
    const Colours c = colours_of(ctx);
    // The band follows the picture, 2 points below it, but starts no lower than the area's bottom.
    // A picture enlarged past the area therefore still leaves the label inside the reserved strip.
    const float top = std::min(image.max.y + 2, area.max.y);
    const float mid = top + BAND / 2;
    float x = std::max(image.min.x, area.min.x) + 4;
    if (!label.empty()) {
        const kit::Galley g = kit::Galley::layout(tr(label), {.size = 12, .family = theme::SEMIBOLD_FAMILY});
        painter.galley({x, mid - g.size().y / 2}, g, active ? c.active_label : c.label);
        x += g.size().x + 10;
    }
    std::string name = photo.file_name;
    if (photo.copy_name) name += " (" + *photo.copy_name + ")";
    const kit::Galley g = kit::Galley::layout(name, {.size = 11.5f});
    // Measured from x after the label has moved it, so a long label leaves less room for the name,
    // stars and flag.
    const BandFit fit = band_fit(x, g.size().x, tile.max.x);
    if (fit.name) painter.galley({x, mid - g.size().y / 2}, g, c.name);
    for (int i = 0; i < fit.stars; ++i) {
        const Rect star = Rect::from_min_size({fit.stars_x + 13.0f * static_cast<float>(i), mid - 6}, {12, 12});
        const bool on = i < photo.rating;
        icons::paint_with(painter, star, on ? icons::Icon::StarFilled : icons::Icon::Star, on ? c.star_on : c.star_off);
    }
    using catalog::model::Flag;
    if (photo.flag != Flag::None && fit.flag)
        icons::paint_with(painter, Rect::from_min_size({fit.stars_x + 69, mid - 7}, {14, 14}),
                          photo.flag == Flag::Pick ? icons::Icon::Flag : icons::Icon::FlagRejected,
                          photo.flag == Flag::Pick ? c.pick : c.reject);
}

}  // namespace

// The 110 points cover a 10 point gap plus the stars and flag, whose far end lies 83 points after
// the stars begin, so a shown name always leaves room for both. With x 100, a name 150 wide and a
// right edge of 400, the stars start at 260. With a right edge of 340 the name is dropped and they
// start at 100. From x 10 to a right edge of 50 only three stars fit, and no flag.
BandFit band_fit(float x, float name_width, float right) {
    BandFit fit;
    fit.name = x + name_width + 110 < right;
    fit.stars_x = fit.name ? x + name_width + 10 : x;
    // Stars from the left while each fits; a later one never fits when an earlier does not.
    while (fit.stars < 5 && fit.stars_x + 13.0f * static_cast<float>(fit.stars) + 12 < right) ++fit.stars;
    fit.flag = fit.stars_x + 69 + 14 < right;
    return fit;
}

kit::Response photo_tile(const panels::detail::LoupeScope& scope, kit::Ui& ui, PhotoId id, const Slot& slot, Rect rect, std::string_view label,
                         const state::Zoom& zoom) {
    kit::Context& ctx = ui.ctx();
    // Limited to 255 before narrowing, as a slot value of 256 would otherwise wrap round to 0 and
    // share the state of the first tile.
    const auto k = static_cast<std::uint8_t>(std::min<std::uint64_t>(slot.value(), 255));
    const kit::Id tile_id = kit::Id::of("cull-tile").with(std::uint64_t{k}).with(id.value);
    const auto photo = scope.session.library.catalog.photo(id);
    kit::Response response = ui.interact(rect, tile_id, kit::Sense::click_and_drag());
    if (!photo) return response;
    ctx.register_widget({response.id, kit::Role::Image, photo->file_name, std::nullopt, false, true, std::nullopt, rect});

    // Geometry.
    const ViewMode mode = scope.state.view;
    const bool paired = mode == ViewMode::Compare || mode == ViewMode::Reference;
    Placed p;
    // In a tile shorter than the band the area gets zero height instead of a bottom edge above its
    // top.
    p.area = Rect{rect.min, {rect.max.x, std::max(rect.min.y, rect.max.y - BAND)}};
    const auto frame = detail::frame_of(*photo, *photo->develop, true);
    p.out = detail::output_size(frame);
    p.aspect = detail::aspect_of(p.out);
    p.ppp = pixels_per_point();
    // Reads the pan from the shared state on each call, so calling it again after a gesture gives
    // the new position.
    const auto place = [&](const state::Zoom& z) {
        return detail::fit_rect(p.area, z, p.out.width, p.aspect, p.ppp, scope.state.pan[0], scope.state.pan[1]);
    };
    state::Zoom used = zoom;
    p.image = place(used);
    const double now = ctx.input().time();
    if (paired) {
        // A zoom or pan holds new region windows back until it rests for a moment.
        bool moved = false;
        // The gesture changes the shared zoom, while the zoom passed in is the one from before it.
        // Both the zoom and the placement are therefore taken again, so that this frame already
        // draws the result.
        if (detail::navigate_gesture(scope, ui, response, p.area, p.image, p.out.width)) {
            used = scope.state.zoom;
            p.image = place(used);
            moved = true;
        } else if (response.dragged() && response.drag_delta() != Vec2{}) {
            detail::pan_image(scope, p.area, p.image, response.drag_delta());
            moved = true;
        }
        if (moved) {
            // Each movement pushes the hold forward, and the repaint request brings a frame once
            // it has run out, so request_window can then ask for the sharp window without further
            // input.
            scope.loupe.compare_hold_until = now + HOLD_SECONDS;
            ctx.request_repaint_after(HOLD_SECONDS);
        }
    }

    // Main render and thumbnail.
    auto& r = scope.bridge.renderer();
    const double area_long = std::max(p.area.width(), p.area.height());
    const double image_long = std::max(p.image.width(), p.image.height());
    const double cap = static_cast<double>(std::min<std::uint64_t>(texture_limit(r), engine::MediaCache::PREVIEW_SIDE));
    // The main render follows the picture's size on screen only up to four times the area's long
    // side. An 800 point area with a 6000 point picture at 2 pixels per point asks for 6400 before
    // the cap, not 12000; request_window supplies the detail beyond that.
    const auto main_long = static_cast<std::uint64_t>(std::max(0.0, std::min(p.ppp * std::min(image_long, 4 * area_long), cap)));
    const auto [mw, mh] = sides(static_cast<double>(main_long), p.aspect);
    if (auto job = engine::RenderJobs{scope.session}.render(id, mw, mh, false, true)) r.request(slot, std::move(*job), MAIN_PRIORITY);
    if (auto job = engine::RenderJobs{scope.session}.thumb(id, 256)) r.request(Slot::thumb(id), std::move(*job), THUMB_PRIORITY);
    if (paired && k < 2) request_window(scope, id, k, slot, p, main_long, now);

    // Drawing, clipped to the area.
    kit::Painter painter = ui.painter().with_clip_rect(p.area);
    Rect drawn = p.image;
    // Uses the texture's own aspect, so a render or thumbnail made before a crop keeps its
    // proportions instead of being stretched to the new frame.
    const auto fitted = [&](const render::Tex& t) {
        return detail::fit_rect(p.area, used, p.out.width, aspect_of_texture(t), p.ppp, scope.state.pan[0], scope.state.pan[1]);
    };
    const render::Tex* main_tex = texture_of(r, slot, id);
    if (main_tex && main_tex->texture) {
        drawn = detail::texture_rect(fitted(*main_tex), main_tex->width, main_tex->height, p.ppp);
        painter.image(main_tex->texture.id(), drawn);
    } else if (const render::Tex* thumb = r.thumb(id); thumb && thumb->texture) {
        drawn = fitted(*thumb);
        painter.image(thumb->texture.id(), drawn);
    } else {
        painter.rect_filled(p.image, 0, Color32{38, 38, 38, 255});
    }
    if (paired && k < 2) {
        if (const auto over = region_rect(scope, *photo, k, p.image))
            painter.image(r.current(Slot::compare_region(k))->texture.id(), *over);
    }
    // Painted after the sharp window, so that the window and the picture around it are darkened
    // alike.
    if (photo->flag == catalog::model::Flag::Reject) painter.rect_filled(drawn, 0, Color32{0, 0, 0, 110});
    if (scope.state.settings.focus_point)
        detail::draw_focus_point(ctx, painter, drawn, *photo, "compare:focusPoint:" + std::to_string(id.value));
    const bool active = scope.session.active() == id;
    if (active) {
        // Pulled to 1 point inside the area and then expanded by 1, so the outline of an enlarged
        // picture runs along the area's edge instead of being clipped away. In an area from 0 to
        // 800, a picture from -500 to 1500 is outlined from 0 to 800.
        const Rect outline{Pos2{std::max(p.image.min.x, p.area.min.x + 1), std::max(p.image.min.y, p.area.min.y + 1)},
                           Pos2{std::min(p.image.max.x, p.area.max.x - 1), std::min(p.image.max.y, p.area.max.y - 1)}};
        painter.rect_stroke(outline.expand(1), 0, {2, colours_of(ctx).outline});
    }

    // Pills.
    if (paired) {
        const bool main_busy = r.pending(slot) && !r.retrying(slot) && !interaction_on(scope, id);
        const bool region_busy = k < 2 && scope.loupe.compare_regions[k] && r.pending(Slot::compare_region(k)) &&
                                 !r.retrying(Slot::compare_region(k));
        const bool shown = pill_due(scope, ctx, id, k, slot, main_busy || region_busy, now);
        // The pills are centred on what can be seen of the picture; if it has been panned out of
        // view altogether, the whole area is used instead.
        Rect visible = p.image.intersect(p.area);
        if (!visible.is_positive()) visible = p.area;
        // Not while the failed job is retried: only once the retries stopped.
        const auto failure = r.failure_of(slot, id);
        if (!shown && !main_tex && !r.pending(slot) && failure) {
            detail::failed_pill(ui, scope, *photo, visible, visible, std::nullopt, "compare:renderFailed:" + std::to_string(k),
                                *failure);
        } else if (shown) {
            (void)detail::loupe_pill(ui, visible, visible, std::nullopt, "compare:rendering:" + std::to_string(k),
                                     tr("Rendering…"), false);
        }
    }

    // The picture's painter is clipped to the area above the band and would cut the label off, so
    // the band gets one clipped to the whole tile.
    kit::Painter band = ui.painter().with_clip_rect(rect);
    label_band(ctx, band, *photo, rect, p.area, p.image, label, active);
    widgets::register_widget(ctx, "cull:" + std::to_string(id.value), p.image);
    // Callers read the picture's placement from this rectangle, for the reported image geometry
    // and for the survey's remove button. It is the whole picture, including parts outside the
    // tile.
    response.rect = p.image;
    return response;
}

}  // namespace zorva::ui::panels::compare
