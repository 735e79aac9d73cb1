/*
 * Works out which pictures a loupe frame needs and asks the renderer for them, from a quick first
 * picture up to full-size regions. request_renders fills one context in a fixed order: the
 * overlay, proof and current texture feed the drag scale, the scale feeds the plan, and the plan
 * sizes the requests. Its result goes on to region_draws, which places finished region textures on
 * the canvas, and to rendering_due, which times the rendering pill. Memory between frames lives in
 * the loupe (held plan, refused region, last regions and their views) and in the toolkit's temp
 * store.
 */
#include "zorva/ui/panels/detail/requests.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "zorva/engine/files/media.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/render.h"
#include "zorva/json/write.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::ui::panels::detail {

namespace {

using catalog::model::PhotoId;
using render::Slot;
namespace vis = pipeline::visualize;

constexpr std::uint64_t DRAG_SALT = 0x9e3779b97f4a7c15ull;
constexpr double HOLD_SECONDS = 0.25;
constexpr double PILL_SECONDS = 0.5;

// The toolkit memory behind the rendering pill.
struct RenderingRecord {
    // An empty entry means nothing is pending in that slot, so a render that finishes changes the
    // array just as a new request does.
    std::array<std::optional<std::uint64_t>, 4> keys;  // Main, Before, Region, RegionBefore
    double since = 0;
    // Once set, it stays set until the record is removed, so the pill does not flicker when one
    // request replaces another.
    bool shown = false;
};

// Rounds up to whole steps of 64: 1000.2 becomes 1001 and then 1024, while 1024 stays 1024. The
// caller clamps to at least 8 first, so no negative number reaches the unsigned cast.
std::uint64_t round_up_64(double v) {
    const auto n = static_cast<std::uint64_t>(std::ceil(v));
    return (n + 63) / 64 * 64;
}

const render::Tex* texture_of(const render::Renderer& r, const Slot& slot, PhotoId photo) {
    return r.current(slot, photo);
}

bool queued(const render::Renderer& r, const Slot& slot) { return r.pending(slot) != nullptr; }

std::uint64_t texture_limit(const render::Renderer& r) {
    const auto side = r.max_texture_side();
    // With no reported limit, 1048576 stands in, so the other caps in the later minimums decide
    // the size.
    return side ? static_cast<std::uint64_t>(*side) : (1ull << 20);
}

// Hidden grading belongs to one photo, and every other photo gets 0. Only the main render and the
// after region carry these bits; hover, before and prefetch jobs are sent without them.
std::uint32_t hidden_bits(const state::UiState& state, PhotoId photo) {
    const auto& h = state.runtime.library.hidden_grading;
    if (!h || h->photo != photo.value) return 0;
    return (h->hidden[0] ? engine::HIDE_SHADOWS : 0) | (h->hidden[1] ? engine::HIDE_MIDTONES : 0) |
           (h->hidden[2] ? engine::HIDE_HIGHLIGHTS : 0);
}

// A slider drag's job: kept out of the shared caches, under a key of its own.
void as_draft(engine::RenderJob& job) {
    job.cache.reset();
    job.deferred_cache.reset();
    // XOR with a non-zero constant always changes the key, so a draft differs from the settled job
    // it came from. Applying it twice would restore the original key, so call this once per job.
    job.key ^= DRAG_SALT;
}

}  // namespace

// Gives width and height with the longer one equal to side: side 1000 gives 1000 x 667 at aspect
// 1.5 and 500 x 1000 at aspect 0.5. Both are at least 8, also when the division or product is not
// finite.
std::pair<std::uint64_t, std::uint64_t> sized(double side, double aspect) {
    const auto at_least_8 = [](double v) {
        return static_cast<std::uint64_t>(std::max(std::isfinite(v) ? std::round(v) : 8.0, 8.0));
    };
    // The threshold sits just below 1 so that a square image with rounding noise in its aspect
    // takes the landscape branch. At 0.99999998 and side 1000 the height is 1000.00002, which
    // still rounds to 1000.
    if (aspect >= 0.99999997) return {at_least_8(side), at_least_8(side / aspect)};
    return {at_least_8(side * aspect), at_least_8(side)};
}

// The first match wins, so order is priority: fullscreen suppresses everything, a point color
// range goes before the HDR range, and all masks go before the selected one. An empty result means
// no overlay.
vis::Overlay overlay_of(const state::UiState& state, const develop::settings::DevelopSettings& settings,
                        std::optional<std::uint32_t> selected_mask) {
    using state::RightPanel;
    if (state.fullscreen) return {};
    switch (state.right) {
        case RightPanel::Edit:
            // The index is checked against the current list, so one left over from a longer list
            // falls through to the HDR test. The cap keeps a large index from wrapping in eight
            // bits: 300 becomes 255, not 44.
            if (state.point_color_visualize && state.flyout_open("pointColor") &&
                state.point_color < settings.point_colors().size())
                return {vis::PointColorRange{static_cast<std::uint8_t>(std::min<std::uint64_t>(state.point_color, 255))}};
            if (state.hdr_visualize && settings.hdr().enabled) return {vis::HdrRange{}};
            return {};
        case RightPanel::Remove:
            if (state.visualize_spots) {
                // A NaN would pass through clamp unchanged and lround has no defined result for
                // it, so it is replaced first. Halves round away from zero: 62.5 becomes 63.
                const float t = std::isfinite(state.spots_threshold) ? state.spots_threshold : 0.0f;
                return {vis::Spots{static_cast<std::uint8_t>(std::lround(std::clamp(t, 0.0f, 100.0f)))}};
            }
            return {};
        case RightPanel::Masking: {
            // A mode string that does not parse falls back to the color view.
            const auto view = vis::parse_mask_view(state.mask_overlay_mode).value_or(vis::MaskView::Color);
            const vis::Rgb8 rgb{state.mask_overlay_color[0], state.mask_overlay_color[1], state.mask_overlay_color[2]};
            const float o = std::isfinite(state.mask_overlay_opacity) ? state.mask_overlay_opacity : 0.0f;
            const auto amount = static_cast<std::uint8_t>(std::lround(std::clamp(o, 0.0f, 100.0f)));
            const auto shown = [](const develop::settings::Mask& m) { return m.visible && !m.components.empty(); };
            // If no mask is both visible and non-empty, this falls through to the selected mask
            // instead of returning an overlay with nothing to draw.
            if (state.mask_overlay_all && std::any_of(settings.masks.begin(), settings.masks.end(), shown))
                return {vis::AllMasks{rgb, amount, view}};
            if (state.mask_overlay && selected_mask) {
                // Looked up by id, not position, so a selection whose mask has been deleted finds
                // nothing and gives no overlay. Unlike the case above, the visible flag is not
                // consulted.
                const auto it = std::find_if(settings.masks.begin(), settings.masks.end(),
                                             [&](const develop::settings::Mask& m) { return m.id == *selected_mask; });
                if (it != settings.masks.end() && !it->components.empty())
                    return {vis::SingleMask{rgb, amount, view, static_cast<std::uint16_t>(std::min<std::uint32_t>(it->id, 65535))}};
            }
            return {};
        }
        default:
            return {};
    }
}

// Point color, HDR and spot overlays need the whole image and so rule regions out. The answer is
// used twice: as an input to the plan, and again before regions are requested, because a held plan
// may predate the overlay.
bool allows_regions(const vis::Overlay& overlay) {
    return std::holds_alternative<vis::NoOverlay>(overlay.kind) || std::holds_alternative<vis::SingleMask>(overlay.kind) ||
           std::holds_alternative<vis::AllMasks>(overlay.kind);
}

// Both callers test for split and two-pane modes first, so this only decides which side a single
// picture shows.
bool before_view(state::BeforeAfter mode, bool backslash) { return mode == state::BeforeAfter::Original || backslash; }

namespace {

// What every step of one frame's requests reads: the photo's settings and overlay, the
// display's limit, the main texture shown now, the drag and the plan (held or not).
struct RenderContext {
    // A reference into the photo record, so the record held by request_renders must outlive the
    // context.
    const develop::settings::DevelopSettings& settings;
    bool apply_crop = true;
    std::uint64_t settings_hash = 0;
    vis::Overlay overlay;
    bool regions_ok = false;
    std::uint64_t limit = 0;
    std::optional<pipeline::output::Proof> proof;
    // Null until a main texture exists for this photo. request_main reads it again after waiting
    // for a draft, so later steps may see a newer one.
    const render::Tex* main_tex = nullptr;
    // Has a value only during a slider drag; dragging is derived from it.
    std::optional<float> scale;
    bool dragging = false;
    region::Plan plan;
    bool holding = false;
};

// The slider drag's render scale: full with a GPU that handles the settings, else smaller.
std::optional<float> drag_scale_of(const ViewScope& scope, const catalog::model::Photo& record, const RenderContext& c) {
    const auto& interaction = scope.session.library.interaction;
    std::optional<region::DragKey> drag;
    if (interaction) drag = region::DragKey{interaction->photo, interaction->label};
    // The overlay and proof go into the question because the GPU has to handle them together with
    // the settings, not the settings alone.
    pipeline::RenderRequest asked;
    asked.overlay = c.overlay;
    asked.proof = c.proof;
    // The drag test comes first, so the GPU is not queried at all outside a drag.
    const bool gpu = drag && gpu::handles(record.develop.handle(), asked) && gpu::ready() && gpu::available();
    return scope.bridge.geometry().drag_scale.scale(drag, gpu, c.main_tex ? std::optional(c.main_tex->key) : std::nullopt);
}

// The plan of this frame, without regions for a photo whose region was refused; while not a
// region, the drag's render times are observed.
region::Plan frame_plan(const LoupeScope& scope, const FrameRequest& f, const RenderContext& c) {
    region::PlanInputs inputs = plan_inputs(f, c.scale, c.limit, c.regions_ok);
    region::Plan plan = region::plan(scope.state.settings, inputs);
    const auto& refused = scope.loupe.loupe_region_refused;
    // A refusal counts only for the same photo, settings and full size. Changing any of the three
    // lets a region be tried again; otherwise the refused job would be built anew every frame.
    if (plan.kind == region::PlanKind::Region && refused &&
        *refused == region::RegionRefused{f.photo, c.settings_hash, plan.full}) {
        inputs.region_allowed = false;
        plan = region::plan(scope.state.settings, inputs);
    }
    if (plan.kind != region::PlanKind::Region && c.main_tex) {
        const std::optional<double> frame_ms = scope.perf.frame_ms > 0 ? std::optional(scope.perf.frame_ms) : std::nullopt;
        scope.bridge.geometry().drag_scale.observe(c.main_tex->key, c.main_tex->render_ms, frame_ms);
    }
    return plan;
}

// The plan held while the user zooms and pans; whether it is held this frame.
bool hold_plan(const LoupeScope& scope, const FrameRequest& f, region::Plan& plan) {
    // Navigation at 10.0 sets the end to 10.25. A frame at 10.1 still gets the old plan and asks
    // for a repaint in 0.15 s; the first frame at or after 10.25 adopts its own plan.
    auto& hold = scope.loupe.loupe_plan_hold;
    if (hold && hold->photo == f.photo) {
        bool held = true;
        if (f.navigated) {
            hold->until = f.now + HOLD_SECONDS;
        } else if (!(f.now < hold->until)) {
            hold->plan = plan;
            held = false;
        }
        // The frame that lets the plan go comes when the hold ends, renders out or not.
        if (held) scope.kit.request_repaint_after(hold->until - f.now);
    } else {
        // For a new photo the plan is taken at once. The end at minus infinity means that, without
        // navigation, the next frame is already free to replace it.
        hold = region::PlanHold{f.photo, plan, -std::numeric_limits<double>::infinity()};
    }
    // Written back to the caller, so every later step works from the held plan and not from the
    // one just computed.
    plan = hold->plan;
    return f.navigated || f.now < hold->until;
}

// The quick first picture while the main render is missing, then the main render (whose decode
// waits for the quick picture on its way), and a short wait for the draft during a drag.
void request_main(const LoupeScope& scope, const FrameRequest& f, RenderContext& c) {
    auto& r = scope.bridge.renderer();
    engine::RenderJobs jobs{scope.session};
    if (!c.main_tex) {
        if (auto job = jobs.quick_view(f.photo, std::max<std::uint64_t>(c.plan.render, 8), c.apply_crop))
            r.request_quick(Slot::preview(), std::move(*job), 110);
    }
    const auto [mw, mh] = sized(static_cast<double>(c.plan.render), f.aspect);
    if (auto job = jobs.loupe(f.photo, mw, mh, c.apply_crop)) {
        if (c.dragging) as_draft(*job);
        if (!c.main_tex)
            if (auto gate = r.quick_gate(Slot::preview())) *job = std::move(*job).with_after_quick(std::move(gate));
        auto ready = std::move(*job).with_overlay(c.overlay).with_proof(c.proof).with_hidden_grading(hidden_bits(scope.state, f.photo));
        r.request(Slot::main(), std::move(ready), 100);
    }
    if (c.dragging && c.plan.kind != region::PlanKind::Region) {
        // The wait is 0.4 of a frame, about 6.7 ms at 60 frames a second. The clamp keeps it
        // between about 1.7 and 13.3 ms, so a stalled or zero frame time cannot stretch or remove
        // it.
        const double frame = std::clamp(f.frame_seconds, 1.0 / 240, 1.0 / 30);
        r.wait_for_draft(scope.kit, scope.session,
                         std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(0.4 * frame)));
        // The wait may have brought in a new draft, so the pointer taken before it could be out of
        // date.
        c.main_tex = texture_of(r, Slot::main(), f.photo);
    }
}

// The two neighbours, read from the list where they lie: no copy of every visible id a frame.
std::array<std::optional<PhotoId>, 2> neighbours_of(engine::Session& session, PhotoId photo) {
    // Slot 0 is the next photo and slot 1 the previous. An entry stays empty at the end of the
    // list, and both do when the photo is not in the visible list.
    std::array<std::optional<PhotoId>, 2> out;
    const auto& visible = session.visible();
    const auto at = std::find(visible.begin(), visible.end(), photo);
    if (at == visible.end()) return out;
    if (at + 1 != visible.end()) out[0] = *(at + 1);
    if (at != visible.begin()) out[1] = *(at - 1);
    return out;
}

// The neighbours at the size they would be shown, within the preview side.
void prefetch_neighbours(const ViewScope& scope, const FrameRequest& f, const RenderContext& c) {
    const auto& st = scope.state;
    const auto neighbours = neighbours_of(scope.session, f.photo);
    const std::uint64_t cap = std::min(std::max(c.limit, region::MIN_TEXTURE_SIDE), region::texture_cap(st.settings.preview_limit));
    for (std::uint8_t k = 0; k < 2; ++k) {
        if (!neighbours[k]) continue;
        const auto other = scope.session.library.catalog.photo(*neighbours[k]);
        if (!other) continue;
        const OutputSize size = output_size(frame_of(*other, *other->develop, c.apply_crop));
        const double aspect = aspect_of(size);
        // The neighbour is laid out with the current zoom and pan in the last pane, as it would
        // appear after a switch. This needs at least one pane.
        const Rect rect = fit_rect(f.panes.back(), st.zoom, size.width, aspect, f.ppp, st.pan[0], st.pan[1]);
        const double shown = std::clamp<double>(f.ppp * std::max(rect.width(), rect.height()), 8, static_cast<double>(cap));
        // Steps of 64 let small zoom changes reuse the same size: 1300 and 1340 both give 1344.
        // The other terms keep the result within the source, the cap and the preview side.
        const std::uint64_t side = std::min<std::uint64_t>(
            {cap, std::max<std::uint64_t>(std::max(size.width, size.height), 8), round_up_64(shown),
             engine::MediaCache::PREVIEW_SIDE});
        const auto [pw, ph] = sized(static_cast<double>(side), aspect);
        if (auto job = engine::RenderJobs{scope.session}.loupe(*neighbours[k], pw, ph, c.apply_crop))
            scope.bridge.renderer().prefetch(Slot::prefetch(k), std::move(*job), 4);
    }
}

// The hover preview and the before render, at the before size; the neighbours once the main
// render is there.
void request_others(const LoupeScope& scope, const FrameRequest& f, const RenderContext& c, Requested& out) {
    auto& r = scope.bridge.renderer();
    const auto& hover = scope.loupe.hover_preview;
    const double before_side = static_cast<double>(
        std::min<std::uint64_t>({c.plan.render, std::max(c.limit, region::MIN_TEXTURE_SIDE), engine::MediaCache::PREVIEW_SIDE}));
    const auto [bw, bh] = sized(before_side, f.aspect);
    // The label is set only when a job was really made. request_renders reads it to skip regions,
    // which would show the photo's own settings over the hovered ones.
    if (hover && !c.dragging) {
        if (auto job = engine::RenderJobs{scope.session}.preview(f.photo, bw, bh, c.apply_crop, *hover->settings)) {
            r.request(Slot::hover(), std::move(*job), 105);
            out.hover_label = hover->label;
        }
    }
    // Prefetching waits until nothing is pending in the main slot, so neighbours do not compete
    // with the photo on screen.
    if (!c.dragging && !queued(r, Slot::main()) && c.main_tex) prefetch_neighbours(scope, f, c);
    if (scope.state.before_after != state::BeforeAfter::Off || f.backslash) {
        if (auto job = engine::RenderJobs{scope.session}.render(f.photo, bw, bh, true, c.apply_crop))
            r.request(Slot::before(), std::move(*job), 90);
    }
}

// The region views of the frame: by mode the before side, the after side or both.
std::vector<WindowView> region_views(const FrameRequest& f, state::BeforeAfter mode) {
    using BA = state::BeforeAfter;
    // With one pane, both sides are clipped to the whole canvas, also in split modes; with two
    // panes, the before side takes the first and the after side the last.
    const bool two = f.panes.size() == 2;
    const WindowView before{Slot::region_before(), f.first_drawn, f.first_target, two ? f.panes.front() : f.canvas, true};
    const WindowView after{Slot::region(), f.drawn, f.target, two ? f.panes.back() : f.canvas, false};
    if (two || mode == BA::Split || mode == BA::SplitTopBottom) return {before, after};
    if (before_view(mode, f.backslash)) return {before};
    return {after};
}

// The whole image a region's window is cut from, and the key its views share this frame.
struct FullImage {
    std::uint64_t width = 0, height = 0;
    std::uint64_t view_key = 0;
    std::uint64_t largest = 0;  // a window's longest side
};
FullImage full_image(const FrameRequest& f, const RenderContext& c) {
    const std::uint64_t proof_part = c.proof ? zorva::json::fnv_hash(*c.proof) : 0;
    const std::uint64_t side = c.plan.full;
    // The longer side is exactly the plan's full size: 6000 at aspect 1.5 gives 6000 x 4000. The
    // shorter side is at least 1, even for extreme aspects.
    const auto [fw, fh] = f.aspect >= 1 ? std::pair{side, std::max<std::uint64_t>(std::llround(side / f.aspect), 1)}
                                        : std::pair{std::max<std::uint64_t>(std::llround(side * f.aspect), 1), side};
    // The key ties a region to its proof, settings and overlay, so a change in one of them marks
    // older regions as stale. The rotation keeps equal bits in the settings hash and overlay key
    // from cancelling under XOR.
    return {fw, fh, proof_part ^ c.settings_hash ^ std::rotl(c.overlay.key(), 17),
            region::window_cap(c.limit)};
}

// The window of the full-size image a view shows, in its pixels.
std::optional<region::Window> window_of(const FrameRequest& f, const WindowView& view, const FullImage& full,
                                        std::uint64_t full_side) {
    const double side = std::max(view.target.width(), view.target.height());
    // Full-image pixels per canvas unit. With a full side of 6000, ppp 2 and a target 1000 long it
    // is 6, so a clip starting 100 units inside the target starts at pixel 600. The floor of 1
    // prevents division by zero for an empty target.
    const double fpp = static_cast<double>(full_side) * f.ppp / std::max(f.ppp * side, 1.0);
    const region::Visible visible{(view.clip.min.x - view.target.min.x) * fpp, (view.clip.min.y - view.target.min.y) * fpp,
                                  (view.clip.max.x - view.target.min.x) * fpp, (view.clip.max.y - view.target.min.y) * fpp};
    return region::window_for(full.width, full.height, visible, full.largest);
}

// One view's region: the last one while the plan is held or its source is still on its way,
// else its window asked for (a refusal remembered).
void request_region(const LoupeScope& scope, const FrameRequest& f, const RenderContext& c, const FullImage& full,
                    const WindowView& view, Requested& out) {
    auto& views = scope.loupe.loupe_region_views;
    const auto reuse = [&] {
        // Still holds the previous frame's region, because let_go_regions updates it only after
        // all views are handled. Index 0 is the after side, 1 the before side.
        const auto& last = scope.loupe.loupe_regions[view.before ? 1 : 0];
        if (last && last->photo == f.photo) out.regions.emplace_back(view, *last);
    };
    if (c.holding) return reuse();
    const auto window = window_of(f, view, full, c.plan.full);
    if (!window) return;
    engine::RenderJobs jobs{scope.session};
    // The source the region job would read, as the render path decides it.
    const auto level = jobs.source_level(f.photo, full.width, full.height, view.before, c.apply_crop);
    // Applies only when a request is already waiting in this slot. Replacing it would gain nothing
    // while the source it needs has not arrived, so the last region stays up.
    if (queued(scope.bridge.renderer(), view.slot) && level && !scope.session.library.sources.has_source(f.photo, *level)) return reuse();
    auto job = jobs.region_of(f.photo, full.width, full.height, {window->x, window->y, window->width, window->height},
                              c.apply_crop, view.before);
    if (!job) {
        // These are the three values frame_plan compares, so the next frame plans the same view
        // without a region.
        scope.loupe.loupe_region_refused = region::RegionRefused{f.photo, c.settings_hash, c.plan.full};
        return;
    }
    if (c.dragging) as_draft(*job);
    engine::RenderJob ready = view.before ? std::move(*job)
                                          : std::move(*job).with_overlay(c.overlay).with_hidden_grading(hidden_bits(scope.state, f.photo)).with_proof(c.proof);
    // Drops views of this side that can no longer be drawn. During a drag, views with older
    // settings stay, because region_draws may still show the last finished draft while the next
    // one renders.
    std::erase_if(views, [&](const auto& entry) {
        const auto& v = entry.second;
        return v.before == view.before && (v.photo != f.photo || v.full_width != full.width || v.full_height != full.height ||
                                           (!c.dragging && v.view_key != full.view_key));
    });
    // The key must be read from the finished job and before the move below. region_draws later
    // finds this entry by the key of the texture that comes back.
    const region::RegionView rv{f.photo, ready.key, full.width, full.height, *window, full.view_key, view.before};
    views[{view.before, ready.key}] = rv;
    scope.bridge.renderer().request(view.slot, std::move(ready), 99);
    out.regions.emplace_back(view, rv);
}

// Sides without a view this frame let go of their region.
void let_go_regions(const LoupeScope& scope, const Requested& out) {
    // Runs every frame, whether or not the plan is a region, so leaving region mode clears the
    // stored region, its views and the renderer slot for both sides.
    for (const bool before : {false, true}) {
        auto& last = scope.loupe.loupe_regions[before ? 1 : 0];
        const auto it = std::find_if(out.regions.begin(), out.regions.end(),
                                     [&](const auto& pair) { return pair.first.before == before; });
        if (it != out.regions.end()) {
            last = it->second;
        } else {
            last.reset();
            std::erase_if(scope.loupe.loupe_region_views, [&](const auto& entry) { return entry.second.before == before; });
            scope.bridge.renderer().release(before ? Slot::region_before() : Slot::region());
        }
    }
}

}  // namespace

// Fills in only what the layout knows. The time, frame duration, navigation flag and backslash
// state are left at their defaults for the caller to set.
FrameRequest frame_request(const LoupePlan& plan, PhotoId photo) {
    return {.photo = photo,
            .output = plan.out,
            .aspect = plan.aspect,
            .display_aspect = plan.shown_aspect,
            .canvas = plan.canvas(),
            .panes = plan.lay.panes,
            .drawn = plan.drawn,
            .target = plan.target,
            .first_drawn = plan.first_drawn(),
            .first_target = plan.first_target(),
            .ppp = plan.ppp,
            .crop_mode = plan.crop_mode};
}

region::PlanInputs plan_inputs(const FrameRequest& f, std::optional<float> drag_scale, std::uint64_t max_texture,
                               bool region_allowed) {
    return {
        .drag_scale = drag_scale,
        .source_long = std::max(f.output.width, f.output.height),
        .max_texture = max_texture,
        .displayed_long = f.ppp * std::max(f.target.width(), f.target.height()),
        .canvas_long = f.ppp * std::max(f.canvas.width(), f.canvas.height()),
        .region_allowed = region_allowed,
    };
}

Requested request_renders(const LoupeScope& scope, const FrameRequest& f) {
    Requested out;
    const auto record = scope.session.library.catalog.photo(f.photo);
    // For a photo not in the catalog nothing is requested and nothing is released; the regions
    // remembered from earlier stay as they are.
    if (!record) return out;
    const auto& st = scope.state;
    RenderContext c{.settings = *record->develop};
    c.apply_crop = !f.crop_mode;
    c.settings_hash = c.settings.hash64();
    c.overlay = overlay_of(st, c.settings, scope.session.library.active_mask);
    c.regions_ok = allows_regions(c.overlay);
    c.limit = texture_limit(scope.bridge.renderer());
    c.main_tex = texture_of(scope.bridge.renderer(), Slot::main(), f.photo);
    c.proof = st.soft_proof ? std::optional(st.proof) : std::nullopt;
    // Reads the overlay, proof and main texture from the context, so those must be set by now;
    // frame_plan in turn needs the scale, limit, region flag and settings hash.
    c.scale = drag_scale_of(scope, *record, c);
    c.dragging = out.dragging = c.scale.has_value();
    c.plan = frame_plan(scope, f, c);
    c.holding = hold_plan(scope, f, c.plan);
    out.plan = c.plan;

    // Goes before request_others, which prefetches only if a main texture is present and no main
    // render is pending.
    request_main(scope, f, c);
    request_others(scope, f, c, out);
    // Regions are sized by the image's aspect but stretched to the drawn rectangle, so the two
    // aspects must agree within 2 percent. Shown at 1.5 for 1.52 is about 1.3 percent off and
    // passes; 1.6 for 1.5 does not.
    if (c.plan.kind == region::PlanKind::Region && !out.hover_label && c.regions_ok &&
        std::abs(f.display_aspect / f.aspect - 1) <= 0.02) {
        const FullImage full = full_image(f, c);
        for (const auto& view : region_views(f, st.before_after)) request_region(scope, f, c, full, view, out);
    }
    let_go_regions(scope, out);
    return out;
}

std::vector<RegionDraw> region_draws(const render::Renderer& renderer,
                                     const std::map<std::pair<bool, std::uint64_t>, region::RegionView>& shown,
                                     const Requested& requested, PhotoId active) {
    std::vector<RegionDraw> out;
    for (const auto& [view, pair] : requested.regions) {
        const render::Tex* tex = texture_of(renderer, view.slot, active);
        if (!tex) continue;
        // The slot's texture may come from an earlier request with another window, so its own key
        // finds the window it was rendered for. Placing it by the newest window would shift the
        // picture.
        const auto it = shown.find({view.before, tex->key});
        if (it == shown.end()) continue;
        const auto& rv = it->second;
        if (rv.photo != active || rv.full_width != pair.full_width || rv.full_height != pair.full_height) continue;
        // Outside a drag the settings, overlay and proof must match exactly. During one, a
        // slightly older draft is accepted so that the region does not vanish between steps.
        if (!requested.dragging && rv.view_key != pair.view_key) continue;
        // Canvas units per full-image pixel. A full width of 6000 drawn 1200 wide gives 0.2, so a
        // window at x 1000 and 500 wide covers 200 to 300 from the left edge.
        const float sx = view.drawn.width() / static_cast<float>(rv.full_width);
        const float sy = view.drawn.height() / static_cast<float>(rv.full_height);
        const Rect rect{{view.drawn.min.x + sx * rv.window.x, view.drawn.min.y + sy * rv.window.y},
                        {view.drawn.min.x + sx * (rv.window.x + rv.window.width),
                         view.drawn.min.y + sy * (rv.window.y + rv.window.height)}};
        out.push_back({view, rect, tex});
    }
    return out;
}

bool rendering_due(const LoupeScope& scope, const Requested& requested, std::string_view source, state::BeforeAfter mode,
                   bool backslash, double now) {
    using BA = state::BeforeAfter;
    const auto& r = scope.bridge.renderer();
    const bool split = mode == BA::Split || mode == BA::SplitTopBottom;
    const bool two = mode == BA::SideBySide || mode == BA::TopBottom;
    std::vector<Slot> slots;
    if (!two && !split && before_view(mode, backslash)) {
        slots = {Slot::before()};
    } else if (two || split) {
        slots = {Slot::main(), Slot::before()};
    } else {
        slots = {Slot::main()};
    }
    // Only slots that feed the picture on screen count. Quick, hover and prefetch renders do not
    // bring up the pill by themselves.
    for (const auto& [view, pair] : requested.regions) slots.push_back(view.slot);
    const bool pending = source != "none" && source != "hover" && std::any_of(slots.begin(), slots.end(), [&](const Slot& s) {
                             return queued(r, s) && !r.retrying(s);
                         });
    const kit::Id id = kit::Id::of("loupe-rendering");
    if (!pending) {
        // Forgetting the record restarts the timer, so the next wait gets its full delay.
        scope.kit.remove_temp(id);
        return false;
    }
    const auto key_of = [&](const Slot& s) -> std::optional<std::uint64_t> {
        const render::Requested* asked = r.pending(s);
        return asked ? std::optional(asked->key) : std::nullopt;
    };
    const std::array<std::optional<std::uint64_t>, 4> keys = {key_of(Slot::main()), key_of(Slot::before()),
                                                              key_of(Slot::region()), key_of(Slot::region_before())};
    RenderingRecord* rec = scope.kit.get_temp<RenderingRecord>(id);
    if (!rec) {
        scope.kit.insert_temp(id, RenderingRecord{keys, now, false});
        // Fetched again so that the changes below reach the stored record and not the temporary
        // passed in.
        rec = scope.kit.get_temp<RenderingRecord>(id);
    } else if (!rec->shown && rec->keys != keys) {
        // While the pill is hidden, every change of requests restarts the delay, so a run of quick
        // renders never shows it. Once it is shown, new keys no longer matter.
        rec->keys = keys;
        rec->since = now;
    }
    // Must be strictly over the delay: requests unchanged since 10.0 are not due at 10.3, which
    // asks for a repaint in 0.2 s, nor at exactly 10.5, which asks for one at once.
    const bool due = now - rec->since > PILL_SECONDS || rec->shown;
    rec->shown = due;
    // The frame that shows the pill comes when it is due, renders out or not.
    if (!due) scope.kit.request_repaint_after(std::max(PILL_SECONDS - (now - rec->since), 0.0));
    return due;
}

}  // namespace zorva::ui::panels::detail
