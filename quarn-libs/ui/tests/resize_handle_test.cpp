// The resize handle in scripted frames: drags, arrow keys, accessibility requests, zoom, and
// the settings that disable it.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <limits>

#include "headless_frames.h"
#include "quarn/ui/layout/resize.h"

namespace quarn_dock_test::resize_frames {
namespace {

using namespace quarn::ui::layout::resize;
using quarn::ui::layout::geometry::SplitAxis;
using zorva::ui::kit::testing::key;
using zorva::ui::kit::testing::move;
using zorva::ui::kit::testing::press;
using zorva::ui::kit::testing::release;
namespace kit = zorva::ui::kit;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Builds the enabled handle the tests start from and then alter. Its numbers recur in the
// expectations: the value stands at 120 in 50 to 300, an arrow key is worth 8, and the margin of 3
// on both sides of the 4-wide divider makes 117 to 127 the span that takes the pointer.
ResizeHandle handle(SplitAxis axis = SplitAxis::Horizontal) {
    ResizeHandle h;
    h.value = SliderValue{120, 50, 300};
    // The tests address focus and accessibility requests to this id, so it has to be the same in
    // every frame of a run.
    h.id = kit::Id::of("split").with("handle");
    h.label = "Resize panels";
    // A vertical divider 4 wide for a horizontal split, a horizontal one for a vertical split.
    h.rect = axis == SplitAxis::Horizontal ? kit::Rect{{120, 0}, {124, 300}} : kit::Rect{{0, 120}, {300, 124}};
    h.hover_color = h.drag_color = h.focus_color = kit::Color32{1, 101, 221, 255};
    h.hit_margin = 3;
    h.step = 8;
    h.axis = axis;
    return h;
}

// Runs one handle through successive frames and keeps what each frame reported, so that a test can
// look at a single frame by index or at the whole gesture.
struct Frames {
    HeadlessFrames frames;
    std::vector<ResizeOutcome> outcomes;
    // One entry a frame: whether an Up press was still there to be read after the handle had run.
    // It is also false when no Up was sent, so false tells something only in a case that sends Up.
    std::vector<bool> up_left_unconsumed;

    void frame(const ResizeHandle& h, std::vector<zorva::ui::shell::Event> events = {}) {
        frames.frame(events, [&](kit::Ui& ui) {
            // The handle has to run before the Up key is looked at; the other way round, the entry
            // could not show whether the handle had taken the key.
            outcomes.push_back(h.show(ui));
            up_left_unconsumed.push_back(ui.ctx().input().key_pressed(GLFW_KEY_UP));
        });
    }
    // A delta covers one frame, not the distance since the press, so the sum over all frames is
    // what the whole gesture moved the split by.
    float total() const {
        float sum = 0;
        for (const auto& o : outcomes) sum += o.delta;
        return sum;
    }
};

TEST(DockResizeHandle, DraggingReportsThePointersMovement) {
    struct Case {
        const char* what;
        SplitAxis axis;
        float zoom;
        kit::Pos2 start;
        // Most cases move across the divider and along it at once. Only the part across may count:
        // (30, 17) on a horizontal split gives 30, and (40, 25) on a vertical one gives 25.
        kit::Vec2 moved;
        float expected;
    };
    // The margin case presses at x = 118, which is left of the divider's edge at 120 but inside
    // the widened span from 117. At zoom 2 the pointer's 10 points are worth 10 / 2 = 5.
    const Case cases[] = {
        {"along x", SplitAxis::Horizontal, 1, {122, 150}, {30, 17}, 30},
        {"within the hit margin", SplitAxis::Horizontal, 1, {118, 150}, {-20, 0}, -20},
        {"along y", SplitAxis::Vertical, 1, {150, 122}, {40, 25}, 25},
        {"zoom 2 halves the delta", SplitAxis::Horizontal, 2, {122, 150}, {10, 0}, 5},
    };
    for (const auto& c : cases) {
        Frames run;
        ResizeHandle h = handle(c.axis);
        h.zoom = c.zoom;
        const kit::Pos2 end{c.start.x + c.moved.x, c.start.y + c.moved.y};
        // Press, movement and release each get a frame of their own, which makes outcomes[1] the
        // frame of the movement alone.
        run.frame(h, {move(c.start.x, c.start.y), press(c.start.x, c.start.y)});
        run.frame(h, {move(end.x, end.y)});
        run.frame(h, {release(end.x, end.y)});
        EXPECT_FLOAT_EQ(run.total(), c.expected) << c.what;
        EXPECT_TRUE(run.outcomes[1].response.dragged()) << c.what;
        EXPECT_TRUE(run.outcomes[1].response.changed()) << c.what;
        EXPECT_EQ(run.frames.ctx().focused(), h.id) << c.what << ": a drag takes keyboard focus";
    }
}

TEST(DockResizeHandle, KeysAndAccessibilityRequests) {
    struct Case {
        const char* what;
        SplitAxis axis;
        std::vector<zorva::ui::shell::Event> events;
        std::optional<kit::Action> action;
        std::optional<double> value;
        float expected;
        // True just for the case where Up goes to a handle that moves along x and must stay
        // readable for other code.
        bool up_unconsumed;
    };
    // A set-value request is clamped to the range first and then reported as a difference from the
    // current value: 1,000 becomes 300, and 300 - 120 = 180; -40 becomes 50, and 50 - 120 = -70.
    // Left and Right in one frame add up to -8 + 8 = 0.
    const Case cases[] = {
        {"Left", SplitAxis::Horizontal, {key(GLFW_KEY_LEFT)}, {}, {}, -8, false},
        {"Right", SplitAxis::Horizontal, {key(GLFW_KEY_RIGHT)}, {}, {}, 8, false},
        {"Left and Right in one frame", SplitAxis::Horizontal, {key(GLFW_KEY_LEFT), key(GLFW_KEY_RIGHT)}, {}, {}, 0, false},
        {"Up on a horizontal handle: ignored, left for others", SplitAxis::Horizontal, {key(GLFW_KEY_UP)}, {}, {}, 0, true},
        {"Left with Shift is not its key", SplitAxis::Horizontal, {key(GLFW_KEY_LEFT, true, {.shift = true})}, {}, {}, 0,
         false},
        {"Down on a vertical handle", SplitAxis::Vertical, {key(GLFW_KEY_DOWN)}, {}, {}, 8, false},
        {"Up on a vertical handle", SplitAxis::Vertical, {key(GLFW_KEY_UP)}, {}, {}, -8, false},
        {"Increment", SplitAxis::Horizontal, {}, kit::Action::Increment, {}, 8, false},
        {"Decrement", SplitAxis::Horizontal, {}, kit::Action::Decrement, {}, -8, false},
        {"set-value 1,000 in 50..300 at 120", SplitAxis::Horizontal, {}, {}, 1000.0, 180, false},
        {"set-value below the range", SplitAxis::Horizontal, {}, {}, -40.0, -70, false},
        {"set-value not finite", SplitAxis::Horizontal, {}, {}, double(NaN), 0, false},
    };
    for (const auto& c : cases) {
        Frames run;
        const ResizeHandle h = handle(c.axis);
        // This frame shows the handle once before focus and requests are sent to its id. The next
        // frame answers them, which is why the checks read the last outcome.
        run.frame(h);
        run.frames.ctx().request_focus(h.id);
        if (c.action) run.frames.ctx().accessibility_action(h.id, *c.action);
        if (c.value) run.frames.ctx().accessibility_action(h.id, *c.value);
        run.frame(h, c.events);
        EXPECT_FLOAT_EQ(run.outcomes.back().delta, c.expected) << c.what;
        // A change is reported exactly when the delta is not zero, so two keys that cancel out
        // count as no change.
        EXPECT_EQ(run.outcomes.back().response.changed(), c.expected != 0) << c.what;
        EXPECT_EQ(run.up_left_unconsumed.back(), c.up_unconsumed) << c.what;
    }
    // Without focus the arrows belong to others.
    Frames unfocused;
    unfocused.frame(handle(), {key(GLFW_KEY_LEFT)});
    EXPECT_EQ(unfocused.outcomes.back().delta, 0);
    // Without a value a set-value request does nothing.
    Frames plain;
    ResizeHandle no_value = handle();
    no_value.value.reset();
    plain.frame(no_value);
    // 200 lies inside the range the handle had before the reset, where the same request would have
    // meant a delta of 80. The 0 below therefore comes from the missing value and not from
    // clamping.
    plain.frames.ctx().accessibility_action(no_value.id, 200.0);
    plain.frame(no_value);
    EXPECT_EQ(plain.outcomes.back().delta, 0);
}

TEST(DockResizeHandle, BadSettingsDisableIt) {
    struct Case {
        const char* what;
        // Spoils one setting of an otherwise working handle, so a failure points at that setting.
        std::function<void(ResizeHandle&)> change;
    };
    const Case cases[] = {
        {"zero width", [](ResizeHandle& h) { h.rect.max.x = h.rect.min.x; }},
        {"inverted range", [](ResizeHandle& h) { h.value = SliderValue{120, 300, 50}; }},
        {"a value not finite", [](ResizeHandle& h) { h.value->current = NaN; }},
        {"a negative hit margin", [](ResizeHandle& h) { h.hit_margin = -1; }},
        {"a hit margin beyond 4,096", [](ResizeHandle& h) { h.hit_margin = 4097; }},
        {"a zero step", [](ResizeHandle& h) { h.step = 0; }},
        {"a step not finite", [](ResizeHandle& h) { h.step = NaN; }},
        {"a rect not finite", [](ResizeHandle& h) { h.rect.min.y = -std::numeric_limits<float>::infinity(); }},
    };
    for (const auto& c : cases) {
        Frames run;
        ResizeHandle h = handle();
        c.change(h);
        EXPECT_FALSE(h.enabled()) << c.what;
        // From here the script tries every way of moving a handle that the other tests use: a
        // pointer drag from 122 to 160, the Right key under requested focus, an Increment and a
        // set-value. Were one of them to get through, the total would no longer be 0.
        run.frame(h, {move(122, 150), press(122, 150)});
        run.frames.ctx().request_focus(h.id);
        run.frames.ctx().accessibility_action(h.id, kit::Action::Increment);
        run.frames.ctx().accessibility_action(h.id, 1000.0);
        run.frame(h, {move(160, 150), key(GLFW_KEY_RIGHT)});
        run.frame(h, {release(160, 150)});
        // This also catches a NaN that leaks from a setting into a delta, since NaN compares
        // unequal to 0.
        EXPECT_EQ(run.total(), 0) << c.what;
        for (const auto& o : run.outcomes) {
            EXPECT_FALSE(o.response.dragged()) << c.what;
            EXPECT_EQ(o.response.rect.width(), 0) << c.what << ": a zero-size interaction";
        }
    }
}

TEST(DockResizeHandle, PresentsItselfAsASliderAndShowsTheResizeCursor) {
    Frames run;
    const ResizeHandle h = handle();
    run.frame(h, {move(122, 150)});
    const kit::WidgetInfo* w = run.frames.ctx().widget("Resize panels");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->role, kit::Role::Slider);
    EXPECT_EQ(w->value, std::optional<std::string>("120"));
    // The third number is the step, so assistive technology is told the same 8 that an arrow key
    // moves by.
    EXPECT_EQ(w->range, (kit::WidgetRange{50, 300, 8}));
    // The margin widens the rectangle across the divider only: 120 - 3 = 117 and 124 + 3 = 127,
    // while y keeps its 0 to 300.
    EXPECT_EQ(w->rect, (kit::Rect{{117, 0}, {127, 300}})) << "widened by the hit margin";
    EXPECT_TRUE(run.outcomes.back().response.hovered());
    EXPECT_EQ(run.frames.ctx().cursor(), kit::CursorIcon::ResizeHorizontal);
    // The same run now shows a vertical handle under the same id. The point (150, 122) lies on its
    // divider, which spans y from 120 to 124, so the cursor has to follow the axis of the current
    // frame.
    run.frame(handle(SplitAxis::Vertical), {move(150, 122)});
    EXPECT_EQ(run.frames.ctx().cursor(), kit::CursorIcon::ResizeVertical);
    run.frame(h, {move(400, 150)});
    EXPECT_EQ(run.frames.ctx().cursor(), kit::CursorIcon::Default) << "away from it";
}

}  // namespace
}  // namespace quarn_dock_test::resize_frames
