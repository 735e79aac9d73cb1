/*
 * Makes points on the canvas usable from the keyboard: each call of handle adds a focusable
 * square, rings it while focused, and returns arrow keys as a nudge and Enter or Space as an
 * activation. The caller carries out the move. The calls leave their ids in the context's
 * temporary storage, where has_focus and focus_on_handle look them up, so a handle has to be
 * declared in each pass to stay known.
 */
#include "zorva/ui/panels/detail/canvas_keys.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::canvas_keys {

namespace {

using kit::Color32;
using kit::Id;

// The last handle that had the keyboard focus.
Id focused_handle_key() { return Id::of("bn-canvas-handle-focused"); }

// The handles of this pass and of the one before, for a focus that moved after they drew.
struct DrawnHandles {
    std::uint64_t pass = 0;
    std::vector<Id> now, before;
};
Id drawn_handles_key() { return Id::of("bn-canvas-handles-drawn"); }

// Steps are fractions that the caller scales: the crop tool multiplies them by the photo's shown
// size, so at 800 wide an arrow moves 4, or 40 with Shift.
constexpr double STEP = 0.005;
constexpr double SHIFT_STEP = 0.05;

}  // namespace

HandleKeys handle(kit::Ui& ui, std::string_view id, std::string_view label, std::string_view value, kit::Pos2 at) {
    kit::Context& ctx = ui.ctx();
    const Id widget = Id::of("bn-canvas-handle").with(id);
    const kit::Rect square = kit::Rect::from_center_size(at, {14, 14});
    // The tool handles the pointer itself: the square only takes the keyboard focus.
    (void)ui.interact(square, widget, kit::Sense::focus_only());
    auto& drawn = ctx.get_temp_mut_or(drawn_handles_key(), DrawnHandles{});
    // The first handle of a new pass moves the old list to before and starts an empty one; later
    // handles in the same pass only append.
    if (drawn.pass != ctx.pass()) {
        drawn.before = std::exchange(drawn.now, {});
        drawn.pass = ctx.pass();
    }
    drawn.now.push_back(widget);
    ctx.register_widget({widget, kit::Role::Unknown, std::string(label), std::string(value), false, true, std::nullopt,
                         square});
    widgets::register_widget(ctx, "canvasHandle:" + std::string(id), square);

    HandleKeys out;
    if (ctx.focused() != widget) return out;
    out.focused = true;
    ctx.insert_temp(focused_handle_key(), widget);
    kit::Painter& painter = ui.painter();
    painter.circle_stroke(at, 9, {2, theme::tokens(ctx).accent});
    painter.circle_stroke(at, 11, {1, Color32{0, 0, 0, 255}});

    kit::Input& input = ctx.input();
    const bool shift = input.modifiers().shift;
    const double s = shift ? SHIFT_STEP : STEP;
    kit::Modifiers mods;
    mods.shift = shift;
    double dx = 0, dy = 0;
    if (input.consume_key(mods, GLFW_KEY_LEFT)) dx -= s;
    if (input.consume_key(mods, GLFW_KEY_RIGHT)) dx += s;
    if (input.consume_key(mods, GLFW_KEY_UP)) dy -= s;
    if (input.consume_key(mods, GLFW_KEY_DOWN)) dy += s;
    // Opposite arrows pressed together cancel out: both keys are consumed, but no nudge is
    // reported.
    if (dx != 0 || dy != 0) out.nudge = std::array{dx, dy};
    out.activated = input.consume_key({}, GLFW_KEY_ENTER) || input.consume_key({}, GLFW_KEY_KP_ENTER) ||
                    input.consume_key({}, GLFW_KEY_SPACE);
    return out;
}

// True only once the focused handle has itself drawn with the focus; focus_on_handle also
// recognises one that gained it after drawing.
bool has_focus(const kit::Context& ctx) {
    const Id* stored = ctx.get_temp<Id>(focused_handle_key());
    return !ctx.focused().is_none() && stored && *stored == ctx.focused();
}

bool focus_on_handle(const kit::Context& ctx) {
    const Id focused = ctx.focused();
    const auto* drawn = ctx.get_temp<DrawnHandles>(drawn_handles_key());
    if (focused.is_none() || !drawn) return false;
    return std::ranges::find(drawn->now, focused) != drawn->now.end() ||
           std::ranges::find(drawn->before, focused) != drawn->before.end();
}

}  // namespace zorva::ui::canvas_keys
