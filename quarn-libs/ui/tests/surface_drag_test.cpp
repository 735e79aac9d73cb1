// Dragging tabs and floating windows on the dock surface: scripted pointer gestures and the
// actions each produces.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <imgui.h>

#include "dock_frames.h"

namespace quarn_dock_test::surface_drag {
namespace {

using kit::Role;

// (a, b over g) | (c, e over d); the a, b group is 320 × 180 at the top left.
L docked() {
    return layout(h(v(t({"a", "b"}), t({"g"}), SplitSize::fixed_first(180)), v(t({"c", "e"}), t({"d"})),
                    SplitSize::fixed_first(320)));
}
// The tree of docked() with b, at index 1, as the active tab of its group.
L b_in_front() {
    L l = docked();
    l.root = h(v(t({"a", "b"}, 1), t({"g"}), SplitSize::fixed_first(180)), v(t({"c", "e"}), t({"d"})),
               SplitSize::fixed_first(320));
    return l;
}
// One floating window with its corner at (300, 150). Its front panel is f, the panel that the
// expected window moves name.
L with_window() { return layout(t({"docked"}), {win({"f", "w"}, 0, {300, 150, 200, 150})}); }

// One frame of a gesture after the press. The named helpers below build the steps; the test loop
// turns them into events.
struct Step {
    enum Kind { Move, Release, Escape, Blur } kind;
    // Tab drags aim at fixed places in the layout and use absolute points. Window drags use
    // offsets from the grab point, since what counts there is how far the window moved.
    kit::Vec2 to;          // from the grab point, or from the window's corner when `absolute`
    bool absolute = true;  // where the pointer goes
};
Step move_to(float x, float y) { return {Step::Move, {x, y}}; }
Step release_at(float x, float y) { return {Step::Release, {x, y}}; }
Step move_by(float x, float y) { return {Step::Move, {x, y}, false}; }
Step release_by(float x, float y) { return {Step::Release, {x, y}, false}; }
Step escape() { return {Step::Escape, {}, false}; }
// The pointer still moves in this step, but the frame runs without window focus. The drag should
// end by cancelling and not follow the pointer.
Step blur_by(float x, float y) { return {Step::Blur, {x, y}, false}; }

struct Case {
    const char* what;
    L layout;
    std::map<Id, Permissions> allowed;
    bool grip;  // the window's move grip, else the b tab
    std::vector<Step> steps;
    // A function of the grab point, because the rectangle of a floated panel depends on where in
    // the tab the pointer took hold, and that is known only once the first frame is laid out.
    std::function<std::vector<A>(kit::Pos2 grab)> expected;
    bool preview_before_release = false;
};

std::vector<A> none(kit::Pos2) { return {}; }
// The dragged panel is b in each docked script, so only the target varies.
A move(Id anchor, Placement<Id> placement) { return {actions::Move<Id>{"b", std::move(anchor), std::move(placement)}}; }
A moved_window(float x, float y) { return {actions::MoveFloating<Id>{"f", {x, y, 200, 150}}}; }

std::optional<kit::WidgetInfo> find(const DockFrames& f, std::string_view label, Role role) { return f.widget(label, role); }

TEST(DockDragAndDrop, PointerScriptsAndTheirActions) {
    // The flags stand for moving, floating, closing and taking tabs, in that order. So no_tabs
    // refuses just the last, and fixed just the first.
    const Permissions no_tabs{true, true, true, false};
    const Permissions fixed{false, true, true, true};
    // Wraps an action that does not depend on the grab point.
    const auto single = [](A a) { return [a](kit::Pos2) { return std::vector<A>{a}; }; };
    // A window reports its position while it is dragged, so a cancelled drag gives two actions:
    // the move to (320, 160) and then the one back to (300, 150). A tab drag reports nothing until
    // it is dropped, so cancelling it leaves no action at all.
    const Case cases[] = {
        {"a press moved less than 2 points", docked(), {}, false, {release_by(1, 0)},
         single(A{actions::Activate<Id>{"b"}})},
        {"reordered within its own strip", docked(), {}, false, {move_to(200, 100), move_to(3, 13), release_at(3, 13)},
         single(move("a", tab_before("a"))), true},
        {"released over its own group's body", docked(), {}, false,
         {move_to(200, 120), move_to(160, 110), release_at(160, 110)}, none},
        {"the left edge of another group", docked(), {}, false, {move_to(200, 120), move_to(330, 300), release_at(330, 300)},
         single(move("d", side(Zone::Left)))},
        {"the right edge of another group", docked(), {}, false,
         {move_to(200, 120), move_to(634, 300), release_at(634, 300)}, single(move("d", side(Zone::Right)))},
        {"the top edge of another group, below its strip", docked(), {}, false,
         {move_to(200, 120), move_to(480, 235), release_at(480, 235)}, single(move("d", side(Zone::Top)))},
        {"the bottom edge of another group", docked(), {}, false,
         {move_to(200, 120), move_to(480, 394), release_at(480, 394)}, single(move("d", side(Zone::Bottom)))},
        {"another group's strip", docked(), {}, false, {move_to(200, 120), move_to(600, 13), release_at(600, 13)},
         single(move("c", tab_before()))},
        {"outside any target floats it, keeping the grab offset", docked(), {}, false,
         {move_to(200, 120), move_to(322, 100), release_at(322, 100)},
         [](kit::Pos2 grab) {
             // The group sits at the origin, so the grab point is also the offset into the group.
             // Subtracting it from the release point keeps the pointer over the same spot of the
             // new window, which takes the group's size of 320 × 180. The release at x = 322 falls
             // in the gap between the two columns.
             return std::vector<A>{A{actions::Float<Id>{"b", {322 - grab.x, 100 - grab.y, 320, 180}}}};
         }},
        {"a group that refuses tabs floats it, pushed inside the window", docked(), {{"d", no_tabs}}, false,
         {move_to(200, 120), move_to(482, 301), release_at(482, 301)},
         [](kit::Pos2 grab) {
             // At its full height of 180 the window can start no lower than 400 - 180 = 220, and
             // at its width of 320 no further right than 640 - 320 = 320. A drop near y = 301 is
             // past the first limit, hence the fixed 220.
             return std::vector<A>{A{actions::Float<Id>{"b", {std::min(482 - grab.x, 320.0f), 220, 320, 180}}}};
         }},
        {"outside any target, a panel that may not float", docked(), {{"b", {true, false, true, true}}}, false,
         {move_to(200, 120), move_to(322, 100), release_at(322, 100)}, none},
        // Dragged from the front of its group, b would join a, which takes no tabs.
        {"a drop the permissions forbid shows its preview only", b_in_front(), {{"a", no_tabs}}, false,
         {move_to(200, 120), move_to(300, 13), release_at(300, 13)}, none, true},
        {"Escape during a tab drag", docked(), {}, false, {move_to(200, 120), escape(), release_at(330, 300)}, none},
        {"focus lost during a tab drag", docked(), {}, false, {move_to(200, 120), blur_by(0, 0), release_at(330, 300)},
         none},
        {"a window dragged by its grip stays where it was let go", with_window(), {}, true,
         {move_by(20, 10), release_by(20, 10)}, single(moved_window(320, 160))},
        {"Escape during a window drag puts it back", with_window(), {}, true,
         {move_by(20, 10), escape(), release_by(20, 10)},
         [](kit::Pos2) { return std::vector<A>{moved_window(320, 160), moved_window(300, 150)}; }},
        {"focus lost during a window drag puts it back", with_window(), {}, true,
         {move_by(20, 10), blur_by(50, 30), release_by(50, 30)},
         [](kit::Pos2) { return std::vector<A>{moved_window(320, 160), moved_window(300, 150)}; }},
        {"a window with a panel that may not move", with_window(), {{"w", fixed}}, true,
         {move_by(20, 10), release_by(20, 10)}, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DockFrames f;
        f.allowed = c.allowed;
        // Widgets have positions only after a frame has been drawn, so the grab point is looked up
        // after this one.
        f.frame(c.layout);
        const auto grab_widget = c.grip ? find(f, "Move to group", Role::Button) : find(f, "b", Role::Selectable);
        ASSERT_TRUE(grab_widget);
        const kit::Pos2 grab = grab_widget->rect.center();
        // Actions are gathered from the press onwards. One that came too early would make the
        // final comparison fail as surely as a wrong one.
        std::vector<A> got = f.frame(c.layout, down(grab));
        bool previewed = false;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const kit::Pos2 p = s.absolute ? kit::Pos2{s.to.x, s.to.y} : grab + s.to;
            std::vector<shell::Event> events;
            // Set anew for each step, so focus is missing in the Blur frame and back in the next.
            // The release that follows must still find no drag to finish.
            f.focused = s.kind != Step::Blur;
            switch (s.kind) {
                case Step::Move:
                case Step::Blur: events = at(p); break;
                case Step::Release: events = up(p); break;
                case Step::Escape: events = {kit::testing::key(GLFW_KEY_ESCAPE)}; break;
            }
            const auto out = f.frame(c.layout, events);
            got.insert(got.end(), out.begin(), out.end());
            // True at the step before the last, while the button is still down. The preview is
            // recognised by vertices in the foreground draw list. A script of one step does not
            // get here, as 0 + 2 is not 1.
            if (i + 2 == c.steps.size()) previewed = ImGui::GetForegroundDrawList()->VtxBuffer.Size > 0;
        }
        EXPECT_EQ(got, c.expected(grab));
        if (c.preview_before_release) EXPECT_TRUE(previewed);
        // Whether dropped, cancelled or refused, the gesture must clear its stored state, or the
        // next frame would carry on with a drag that is over.
        EXPECT_EQ(f.ctx().get_temp<surf::Drag<Id>>(surf::ChromeIds{f.area.id}.drag()), nullptr) << "no drag is left";
        EXPECT_EQ(f.ctx().get_temp<surf::GroupDrag<Id>>(surf::ChromeIds{f.area.id}.group_drag()), nullptr);
    }
}

TEST(DockDragAndDrop, ADraggedTabFollowsAcrossManyFramesAsTheLayoutChanges) {
    DockFrames f;
    L l = docked();
    // Here and in the window test below, run takes the layout by a reference it may change, and
    // the layout is checked after the gesture; the scripts above replay frames on a fixed one.
    f.run(l);
    const kit::Pos2 grab = find(f, "b", Role::Selectable)->rect.center();
    f.run(l, down(grab));
    const kit::Pos2 end{482, 301};
    // Twenty equal parts of the way from the grab point to the target; at i = 20, k is 1 and the
    // pointer is exactly at end. No frame on the way may produce an action.
    for (int i = 1; i <= 20; ++i) {
        const float k = static_cast<float>(i) / 20;
        EXPECT_TRUE(f.run(l, at({grab.x + (end.x - grab.x) * k, grab.y + (end.y - grab.y) * k})).empty()) << i;
    }
    EXPECT_EQ(f.run(l, up(end)), (std::vector<A>{move("d", side(Zone::Center))}));
    // Dropped on the centre of d's group, b joins it as the tab after d and is therefore last in
    // the order of the tree.
    EXPECT_EQ(l.panels(), (std::vector<Id>{"a", "g", "c", "e", "d", "b"}));
}

TEST(DockDragAndDrop, AWindowFollowsItsGripAcrossFrames) {
    DockFrames f;
    L l = with_window();
    f.run(l);
    kit::Pos2 p = find(f, "Move to group", Role::Button)->rect.center();
    f.run(l, down(p));
    for (int i = 0; i < 10; ++i) {
        // The steps add up from the original corner: 300 + 10 × 10 = 400 and 150 + 10 × 5 = 200. A
        // window that lagged by a frame or counted a step twice would end elsewhere.
        p = p + kit::Vec2{10, 5};
        f.run(l, at(p));
    }
    f.run(l, up(p));
    EXPECT_EQ(l.floating[0].rect, (FloatRect{400, 200, 200, 150})) << "ten moves of 10 by 5";
}

}  // namespace
}  // namespace quarn_dock_test::surface_drag
