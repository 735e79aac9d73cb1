// The loupe's answers to the pointer, from the frame's plan: the areas that take presses first,
// wheel, pinch and trackpad zoom, the pointer's shape, click zoom and drag pan, the navigator
// and the canvas menu.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "panels/detail/view_steps.h"
#include "panels/frame_scale.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/chips.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/bars/chips.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/tools.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

using i18n::tr;

// The canvas menu's zoom entries and their commands.
// translated
constexpr std::array<std::string_view, 4> ZOOM_LABELS = {"Fit", "100%", "Zoom In", "Zoom Out"};
// Paired with ZOOM_LABELS by index, so both arrays must keep the same order: index 1 shows "100%"
// and runs view.zoom100.
constexpr std::array<std::string_view, 4> ZOOM_COMMANDS = {"view.zoomFit", "view.zoom100", "view.zoomIn", "view.zoomOut"};
// The zoom of a notched wheel: exp(speed × points scrolled).
constexpr float WHEEL_ZOOM_SPEED = 0.005f;

// Gives nullopt when the filter yields no chips, so an unfiltered library takes no press area from
// the canvas. The rect is measured here, before drawing, because take_pointer needs it for the
// press.
std::optional<FilterPill> filter_pill_of(const ViewScope& scope, Rect canvas) {
    const auto& library = scope.session.library;
    const auto chips = engine::view::filter_chips(library.view.filter, library.catalog);
    if (chips.empty()) return std::nullopt;
    std::string joined;
    // The separator goes in only once something has been joined: chips A and B give "A  ·  B", and
    // a single chip stands alone.
    for (const auto& chip : chips)
        joined += (joined.empty() ? "" : "  ·  ") + chips::display_label(chip, library.view.filter, library.catalog);
    FilterPill pill{std::string(tr("Filtered: ")) + joined, {}};
    const kit::Galley g = kit::Galley::layout(pill.text, {.size = 12});
    // The text's width plus 40, capped at the canvas width less 6, with the cap itself never under
    // 60. Text 300 wide on a canvas of 500 gives min(340, 494) = 340; on a canvas of 200 it gives
    // 194.
    pill.rect = Rect::from_min_size(canvas.min + Vec2{3, 3},
                                    {std::min(g.size().x + 40, std::max(canvas.width() - 6, 60.0f)), 20});
    return pill;
}

// The shape over the canvas: in fullscreen no right panel counts.
void canvas_cursor(const ViewScope& scope, kit::Context& ctx, const kit::Response& response, bool is_zoomed) {
    using state::RightPanel;
    const auto& st = scope.state;
    const RightPanel right = st.fullscreen ? RightPanel::None : st.right;
    const bool tool_panel = right == RightPanel::Crop || right == RightPanel::Remove || right == RightPanel::Masking ||
                            right == RightPanel::RedEye;
    // A drag counts as well as a hover, so the shape holds when the pointer leaves the canvas
    // mid-drag. With one of the four tool panels open the cursor is left untouched here.
    if (!(response.hovered() || response.dragged()) || tool_panel) return;
    if (st.tool == "wbPicker" || st.tool == "pointColor" || st.tool == "colorRange") {
        ctx.set_cursor(kit::CursorIcon::Crosshair);
    } else if (st.tool.starts_with("tat:")) {
        ctx.set_cursor(kit::CursorIcon::ResizeVertical);
    } else if (is_zoomed) {
        ctx.set_cursor(response.dragged() ? kit::CursorIcon::Grabbing : kit::CursorIcon::Grab);
    }
}

// Without a tool: a click zooms (a click from the accessibility list activates the canvas
// instead of clicking it), a drag of a zoomed image pans.
void click_or_pan(const ViewScope& scope, kit::Context& ctx, const LoupePlan& plan, const kit::Response& response,
                  bool is_zoomed) {
    auto& st = scope.state;
    // Activated without a click means no pointer press lies behind it, so click_zoom is passed
    // false for its pointer flag.
    const bool accessible = response.activated() && !response.clicked();
    if (response.clicked() || accessible) {
        const auto click = click_zoom(plan.pane, plan.drawn, st.zoom, st.click_zoom, ctx.input().pointer(), !accessible,
                                      response.double_clicked());
        if (click) {
            st.zoom = click->zoom;
            // Without a pan from click_zoom the old pan stays.
            if (click->pan) st.pan = *click->pan;
            st.runtime.animate_zoom = true;
        }
    } else if (response.dragged() && is_zoomed) {
        // Reached only when this frame brought no click or activation, so one frame never both
        // zooms and pans.
        pan_image(scope, plan.pane, plan.drawn, response.drag_delta());
    }
}

}  // namespace

LoupeInput take_pointer(const ViewScope& scope, kit::Ui& ui, LoupePlan& plan) {
    kit::Context& ctx = ui.ctx();
    const auto& st = scope.state;
    const Rect canvas = plan.canvas();
    LoupeInput in;
    // Fullscreen has no pill, and then pill_response stays empty too.
    in.pill = st.fullscreen ? std::nullopt : filter_pill_of(scope, canvas);
    if (in.pill) in.pill_response = ui.interact(in.pill->rect, kit::Id::of("loupe-filter-pill"), kit::Sense::click_only());
    if (navigator_shown(canvas, plan.drawn, st.navigator, st.fullscreen)) {
        in.nav = navigator_of(canvas, plan.drawn);
        in.nav_response = ui.interact(in.nav->background, kit::Id::of("navigator"), kit::Sense::click_and_drag());
    }
    // Interacts after the pill and the navigator, which lie inside this same rect; moving it ahead
    // of them would change which area gets the press.
    in.canvas = ui.interact(canvas, kit::Id::of("loupe"), kit::Sense::click_and_drag());
    ctx.register_widget(
        {in.canvas.id, kit::Role::Image, std::string(tr("Photo")), std::nullopt, false, true, std::nullopt, canvas});
    // The first pane is tried with its own pane and image rects, since the zoom is worked out
    // relative to the pane it is given.
    in.navigated = navigate_gesture(scope, ui, in.canvas, plan.first_pane(), plan.first_drawn(), plan.out.width);
    // Tried only if the first pane took nothing, so one gesture is not applied twice in a frame.
    if (plan.two() && !in.navigated) in.navigated = navigate_gesture(scope, ui, in.canvas, plan.pane, plan.drawn, plan.out.width);
    // st refers to the live state, so refit reads zoom and pan as they stand after the command.
    // Without it the steps that follow would use the rects from before the gesture.
    if (in.navigated) refit(plan, st);
    return in;
}

void answer_filter_pill(const ViewScope& scope, kit::Ui& ui, const LoupeInput& input) {
    // take_pointer fills pill_response whenever it fills pill, so this one test covers both.
    if (!input.pill) return;
    const kit::Response& r = *input.pill_response;
    ui.on_hover_text(r, tr("Click to clear these filters"));
    if (r.clicked()) scope.commands.run_for_user("library.clearFilter", nlohmann::json::object());
}

void answer_canvas(const LoupeScope& scope, kit::Ui& ui, const LoupePlan& plan, const LoupeInput& input,
                   const pipeline::geometry::Frame& frame, const CanvasMap& map, const catalog::model::Photo& photo,
                   catalog::model::PhotoId id) {
    // Measured on the plan after any refit, so a gesture that has just zoomed in already counts.
    const bool is_zoomed = zoomed(plan.pane, plan.drawn);
    canvas_cursor(scope, ui.ctx(), input.canvas, is_zoomed);
    PointerMaps maps{map, std::nullopt};
    // The caller's map serves the last pane; with two panes the first gets its own, made from
    // where its copy of the image is drawn.
    if (plan.two()) maps.first = {plan.first_pane(), CanvasMap::make(frame, plan.first_drawn())};
    // A frame that moved the image still sets the cursor above, but gives nothing to the tools or
    // to click and drag.
    if (input.navigated) return;
    // A tool that takes the input returns true and shuts out click zoom and pan. photo.develop is
    // dereferenced, so it must be set.
    if (!canvas_tools(scope, ui, input.canvas, {frame, *photo.develop, id, maps, scope.state.fullscreen}))
        click_or_pan(scope, ui.ctx(), plan, input.canvas, is_zoomed);
}

void answer_navigator(const ViewScope& scope, kit::Ui& ui, const LoupeInput& input) {
    if (!input.nav) return;
    kit::Context& ctx = ui.ctx();
    const kit::Response& r = *input.nav_response;
    ctx.register_widget({r.id, kit::Role::Image, std::string(tr("Navigator")), std::nullopt, false, true, std::nullopt,
                         input.nav->background});
    // The pointer can be absent, so it is tested before use. Holding the button and moving keeps
    // updating the pan; the zoom is not touched.
    if ((r.clicked() || r.dragged()) && ctx.input().pointer())
        scope.state.pan = navigator_pan(input.nav->picture, *ctx.input().pointer());
}

void canvas_menu(const grid::MenuScope& scope, kit::Ui& ui, const kit::Response& canvas, catalog::model::PhotoId photo) {
    ui.context_menu(canvas, [&](kit::Ui& menu) {
        // The photo menu's own entry and line: the toolkit's line spans the popup's unbounded
        // region, which widened the menu to the window.
        (void)widgets::menu_button(menu, tr("Zoom"), [&](kit::Ui& zoom) {
            for (std::size_t i = 0; i < ZOOM_LABELS.size(); ++i)
                if (zoom.selectable(false, tr(ZOOM_LABELS[i])).clicked())
                    scope.commands.run_for_user(ZOOM_COMMANDS[i], nlohmann::json::object());
        });
        widgets::menu_separator(menu);
        grid::context_menu(scope, menu, photo);
    });
}

// Turns this frame's scroll and pinch into one view.navigate command and returns whether it sent
// one. z is a zoom factor, where 1 means no change, and t is a scroll distance.
bool navigate_gesture(const ViewScope& scope, kit::Ui& ui, const kit::Response& canvas, Rect pane, Rect image,
                      std::uint64_t output_width) {
    if (!canvas.hovered()) return false;
    kit::Context& ctx = ui.ctx();
    auto& input = ctx.input();
    double z = input.zoom_delta();
    Vec2 t = input.scroll_delta();
    const kit::Id wheel = kit::Id::of("loupe-wheel-zoom");
    const auto& wheels = input.wheel_events();
    // Only wheel events counted in lines and without modifier keys qualify; a wheel turned with a
    // modifier held does not start this zoom.
    const bool notched = std::any_of(wheels.begin(), wheels.end(),
                                     [](const shell::MouseWheel& w) { return w.lines && w.modifiers == shell::Modifiers{}; });
    // The mark outlives the frame, so scroll that arrives in later frames without a new wheel
    // event still zooms instead of panning.
    if (notched) ctx.insert_temp(wheel, true);
    if (ctx.has_temp(wheel)) {
        if (t.y != 0) {
            // Scrolling 20 points multiplies z by exp(0.1), about 1.105, and -20 by about 0.905,
            // so equal turns up and down cancel out. It multiplies, so a pinch in the same frame
            // is kept.
            z *= std::exp(t.y * WHEEL_ZOOM_SPEED);
            // Cleared so the same scroll does not also pan; its sideways part is dropped with it.
            t = {};
        } else {
            // The first frame without vertical scroll ends the wheel zoom, and later trackpad
            // scrolling pans again.
            ctx.remove_temp(wheel);
        }
    }
    const float ppp = pixels_per_point();
    const auto nav = navigate_to(pane, image, output_width, ppp, scope.state.zoom, z, t, input.pointer());
    // Nothing to change: the scroll is left unconsumed and the caller may try the other pane.
    if (!nav) return false;
    // The command takes "fit" or "fill" as a string and other zooms as an object, such as
    // {"percent": 100}.
    nlohmann::json zoom = nav->zoom.kind == state::Zoom::Kind::Fit    ? nlohmann::json("fit")
                          : nav->zoom.kind == state::Zoom::Kind::Fill ? nlohmann::json("fill")
                                                                      : nlohmann::json{{"percent", nav->zoom.percent}};
    scope.commands.run_for_user("view.navigate", {{"zoom", std::move(zoom)}, {"pan", {nav->pan[0], nav->pan[1]}}});
    (void)input.consume_scroll();
    ctx.request_repaint();
    return true;
}

// True in three cases: the pointer is over the canvas and inside rect, a spot pin or shape is
// being dragged, even beyond rect, or the canvas keys have focus.
bool pins_live(const LoupeScope& scope, const kit::Response& response, Rect rect) {
    const auto pointer = scope.kit.input().pointer();
    if (response.hovered() && pointer && rect.contains(*pointer)) return true;
    const auto& held = scope.loupe.gesture;
    if (held && (std::holds_alternative<gesture::SpotPin>(*held) || std::holds_alternative<gesture::ShapeDrag>(*held)))
        return true;
    return canvas_keys::has_focus(scope.kit);
}

void pan_image(const ViewScope& scope, Rect pane, Rect image, Vec2 delta) {
    const auto pan = pan_by(pane, image, delta);
    // Sends a pan and no zoom, unlike the gesture above, which sends both.
    scope.commands.run_for_user("view.navigate", {{"pan", {pan[0], pan[1]}}});
}

}  // namespace zorva::ui::panels::detail
