// The loupe's frame: its plan, then the requests, the drawing and the answers to the pointer,
// each from the plan (view_plan.cpp, requests.cpp, view_draw.cpp, view_pointer.cpp).

#include <algorithm>

#include <GLFW/glfw3.h>

#include "panels/detail/view_steps.h"
#include "panels/frame_scale.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/kit/animate.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/filmstrip/filmstrip.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::detail {

// Gathers the parts of the app the loupe works on, so the functions here take a scope instead of
// the whole app.
LoupeScope::LoupeScope(ZorvaApp& app)
    : LoupeScope(ViewScope(app), app.panel_state().loupe, app.kit(), app.panel_state().caches,
                 app.panel_state().faces, app.perf()) {}

LoupeFrameScope::LoupeFrameScope(ZorvaApp& app) : LoupeFrameScope(LoupeScope(app), FilmScope(app)) {}

namespace {

using render::Slot;

// The message of a loupe without a photo.
// translated
constexpr std::array<std::string_view, 2> NO_PHOTO = {"No photo selected", "Choose a photo in the grid or filmstrip"};

NamedRect named(const char* name, Rect r) { return {name, r.min.x, r.min.y, r.width(), r.height()}; }

// Backslash is read as a held key: down from its press to its release.
bool backslash_held(kit::Context& ctx) {
    // The state lives in the kit's store under this id, as key events arrive on single frames and
    // the key is held over many. Events are applied in order, so a press and release within one
    // frame leave it up.
    const kit::Id id = kit::Id::of("loupe-backslash");
    bool& held = ctx.get_temp_mut_or<bool>(id, false);
    for (const auto& k : ctx.input().key_events())
        if (k.key == GLFW_KEY_BACKSLASH && !k.repeat) held = k.pressed;
    return held;
}

// The animated image rectangle gliding to `target`.
Rect animated(const LoupeScope& scope, Rect target) {
    kit::Context& ctx = scope.kit;
    // Without the flag the duration is 0 and the rectangle follows its target without a glide.
    const double duration = scope.state.runtime.animate_zoom ? 0.22 : 0.0;
    const kit::Id id = kit::Id::of("loupe_anim");
    // Centre and size are animated apart, four values in all, and put together again at the end.
    const Pos2 c = target.center();
    const float cx = kit::animate_value(ctx, id.with("cx"), c.x, duration);
    const float cy = kit::animate_value(ctx, id.with("cy"), c.y, duration);
    const float w = kit::animate_value(ctx, id.with("w"), target.width(), duration);
    const float h = kit::animate_value(ctx, id.with("h"), target.height(), duration);
    // The glide ends once the centre and the size are within half a point of the target: 0.3 off
    // in x and 0.4 in width is near enough, 0.6 in either is not. Left set, the flag would make
    // later moves of the rectangle glide too.
    if (scope.state.runtime.animate_zoom && std::max(std::abs(cx - c.x), std::abs(cy - c.y)) < 0.5f &&
        std::max(std::abs(w - target.width()), std::abs(h - target.height())) < 0.5f)
        scope.state.runtime.animate_zoom = false;
    return Rect::from_center_size({cx, cy}, {w, h});
}

// The aspect of the main texture shown now, before its first render none.
std::optional<double> texture_aspect(const ViewScope& scope, catalog::model::PhotoId id) {
    // Width over height, so 3000 by 2000 gives 1.5. The height counts as at least 1, which avoids
    // a division by zero.
    const render::Tex* main = scope.bridge.renderer().current(Slot::main(), id);
    if (!main) return std::nullopt;
    return static_cast<double>(main->width) / std::max<std::uint64_t>(main->height, 1);
}

void no_photo(const FilmScope& scope, kit::Ui& ui, Rect canvas) {
    // An empty library gets its own view; otherwise there are photos and the message asks for one
    // to be chosen.
    if (panels::empty_library::shown(scope.session)) {
        panels::empty_library::show({scope, scope.browse}, ui, canvas);
    } else {
        panels::empty_message::show(ui, canvas, NO_PHOTO[0], NO_PHOTO[1]);
    }
}

// The frame's request: the plan's rectangles, whether a gesture moved them, Backslash and the clock.
FrameRequest request_of(const LoupePlan& plan, catalog::model::PhotoId id, const LoupeInput& input, bool backslash,
                        kit::Context& ctx) {
    // The rectangles come from the plan; what the plan doesn't know is added here.
    FrameRequest f = frame_request(plan, id);
    f.navigated = input.navigated;
    f.backslash = backslash;
    f.now = ctx.input().time();
    // A frame without a measured duration counts as a sixtieth of a second, so the value passed on
    // is above zero.
    f.frame_seconds = ctx.input().delta_time() > 0 ? ctx.input().delta_time() : 1.0 / 60;
    return f;
}

}  // namespace

// The loupe reads Backslash itself in `backslash_held`, so the key is entered as claimed while the
// detail view has a photo to show. The catalog is asked as well because the active id alone does
// not prove that the photo is there.
void claim_keys(const ViewScope& scope, const PanelState& panels, shortcuts::ShortcutState& shortcuts) {
    if (scope.state.view != state::ViewMode::Detail || panels.library_problem) return;
    const auto active = scope.session.active();
    if (active && scope.session.library.catalog.find_photo(*active)) shortcuts.claimed.insert("\\");
}

// Runs one frame in a fixed order: layout and plan, pointer, requests, drawing, answers. Later
// steps use the results of earlier ones, so moving a step means checking what it reads.
void show(const LoupeFrameScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    auto& st = scope.state;
    const LoupeLayout layout = loupe_layout(ui.max_rect(), st);
    const Rect canvas = layout.lay.canvas;
    // Set before the drawing, because `draw_slot` reads this rectangle back to limit where it
    // paints.
    scope.bridge.geometry().canvas_rect = named("canvas", canvas);
    // The strip lies under the canvas, also when no photo is active: it is where one is chosen.
    if (layout.lay.filmstrip) filmstrip(scope.film, ui, *layout.lay.filmstrip);
    kit::Painter painter = ui.painter().with_clip_rect(canvas);
    const auto active = scope.session.active();
    const auto photo = active ? scope.session.library.catalog.photo(*active) : nullptr;
    // Null both without an active photo and when the active id is not in the catalog, so the code
    // below can rely on the photo and on `*active`.
    if (!photo) return no_photo(scope.film, ui, canvas);
    const catalog::model::PhotoId id = *active;

    const auto frame = frame_of(*photo, *photo->develop, !layout.crop_mode);
    LoupePlan plan = loupe_plan(layout, st, output_size(frame), texture_aspect(scope, id), pixels_per_point());
    // The plan's target is where the picture is heading, `drawn` where it is now. It is filled in
    // before the pointer is taken, since the steps from here on work with the picture as it is
    // seen.
    plan.drawn = animated(scope, plan.target);
    const LoupeInput input = take_pointer(scope, ui, plan);
    scope.bridge.geometry().image_rect = named("image", plan.drawn);
    // In the Original mode the key has no effect, but it is read first all the same. With the
    // operands swapped, a press or release in that mode would be missed and the held state would
    // be wrong afterwards.
    const bool backslash = backslash_held(ctx) && st.before_after != state::BeforeAfter::Original;
    // `requested` carries the outcome of the requests on to the drawing and the notices, so this
    // has to come before both.
    const Requested requested = request_renders(scope, request_of(plan, id, input, backslash, ctx));

    const PictureShown shown = draw_picture(scope, painter, plan, requested, id, backslash);
    draw_marks(scope, ui, painter, plan, input, *photo);
    answer_filter_pill(scope, ui, input);
    // Built from the drawn rectangle, so marks and tools stay on the picture while it glides.
    const CanvasMap map = CanvasMap::make(frame, plan.drawn);
    draw_overlays(scope, ui, painter, plan, map, *photo);
    answer_canvas(scope, ui, plan, input, frame, map, *photo, id);
    // The navigator's background is handed to the notices as a place to keep clear of, hence this
    // order.
    const std::optional<Rect> avoid = draw_navigator(scope, ui, painter, input, id);
    answer_navigator(scope, ui, input);
    draw_notices(scope, ui, painter, plan, requested, shown, avoid, *photo, backslash);
    canvas_menu(scope.film, ui, input.canvas, id);
}

}  // namespace zorva::ui::panels::detail
