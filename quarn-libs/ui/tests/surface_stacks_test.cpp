// Stacks and floating windows of the dock surface: how a stack shares its height, its
// dividers and collapse buttons; floating windows drawn back to front, kept on screen and
// resized by their corner.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "dock_frames.h"

namespace quarn_dock_test::surface_stacks {
namespace {

using kit::Role;

// Builds small dock layouts, feeds pointer and key events through a headless surface and checks
// the widgets it records or the actions it returns. `frame` takes the layout as it stands and
// returns the actions, so a const layout can serve several gestures. `run` is used where a test
// reads the changed layout afterwards, since it carries the actions into `l`. Positions to press
// are read from the widgets of an earlier frame, so each gesture starts with at least one frame
// without input. The expected numbers rest on a 640 by 400 surface and headers 26 high, unless a
// case sets its own height.
std::optional<kit::WidgetInfo> find(const DockFrames& f, std::string_view label, Role role) { return f.widget(label, role); }

// Counts by label and role together. A divider belongs to a pair of open entries, so the count
// also tells how many pairs can be resized.
std::size_t dividers(const DockFrames& f) {
    return static_cast<std::size_t>(std::count_if(f.ctx().widgets().begin(), f.ctx().widgets().end(), [](const auto& w) {
        return w.label == "Resize panels" && w.role == Role::Slider;
    }));
}

// The height is a weight relative to the other open entries, not a size in points. Without one an
// entry counts as 40, which is why two such entries weigh 80 together.
Entry open(Id p, std::optional<float> height = std::nullopt) { return {std::move(p), true, height}; }
Entry closed(Id p) { return {std::move(p), false, std::nullopt}; }

TEST(DockStack, TheLayoutOfItsEntries) {
    struct Case {
        const char* what;
        float height;
        std::vector<Entry> entries;
        std::vector<float> header_tops;
        std::vector<bool> bodies;
        std::size_t handles;
    };
    // Headers come off first and the open bodies share the rest by weight. With weights 1 and 3,
    // 400 - 2 * 26 leaves 348, a quarter is 87, so the second header starts at 26 + 87 = 113. With
    // a collapsed entry in the middle, 400 - 78 leaves 322, each body gets 161, and the headers
    // start at 0, 187 and 213. At a height of 60 the three headers shrink to 20 each and no body
    // is left.
    const Case cases[] = {
        {"lower than three headers", 60, {open("a"), open("b"), open("c")}, {0, 20, 40}, {false, false, false}, 0},
        {"all collapsed", 400, {closed("a"), closed("b"), closed("c")}, {0, 26, 52}, {false, false, false}, 0},
        {"two without heights share equally", 400, {open("a"), open("b")}, {0, 200}, {true, true}, 1},
        {"weights 1 and 3", 400, {open("a", 1), open("b", 3)}, {0, 113}, {true, true}, 1},
        {"a weight below 1 counts as 1", 400, {open("a", 0.25f), open("b", 3)}, {0, 113}, {true, true}, 1},
        {"nothing open below the first", 400, {open("a"), closed("b"), closed("c")}, {0, 348, 374}, {true, false, false}, 0},
        {"a collapsed entry between two open ones", 400, {open("a"), closed("b"), open("c")}, {0, 187, 213},
         {true, false, true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DockFrames f(640, c.height);
        const L l = layout(st(c.entries));
        f.frame(l);
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const Id& p = c.entries[i].panel;
            // A header and its collapse button carry the same label, the panel's id, so only the
            // role tells them apart.
            const auto header = find(f, p, Role::Selectable);
            ASSERT_TRUE(header) << p;
            EXPECT_FLOAT_EQ(header->rect.min.y, c.header_tops[i]) << p;
            EXPECT_EQ(header->rect.width(), 640) << p;
            EXPECT_EQ(f.widget(p + " body").has_value(), c.bodies[i]) << p;
            const auto button = find(f, p, Role::CheckBox);
            ASSERT_TRUE(button) << p;
            EXPECT_EQ(button->selected, c.entries[i].open) << p;
            EXPECT_EQ(button->rect.width(), 18) << p;
        }
        // A divider needs an open entry on both sides, though not directly adjacent: open, closed,
        // open gives one, while an open entry with only closed ones below gives none.
        EXPECT_EQ(dividers(f), c.handles);
    }
}

TEST(DockStack, TheCollapseButtonTogglesItsEntry) {
    DockFrames f;
    const L l = layout(st({open("a"), closed("b")}));
    f.frame(l);
    // Both passes start from the same `l`, because `frame` does not write the toggle back. The
    // expected flag is therefore the opposite of what the layout was built with.
    for (const auto& [panel, now] : {std::pair{"a", false}, std::pair{"b", true}}) {
        const kit::Pos2 p = find(f, panel, Role::CheckBox)->rect.center();
        f.frame(l, down(p));
        EXPECT_EQ(f.frame(l, up(p)), (std::vector<A>{A{actions::SetStackOpen<Id>{panel, now}}})) << panel;
    }
}

// The weights of the frame's two ResizeStack actions.
std::pair<float, float> weights(const std::vector<A>& actions) {
    // The size is tested again below because EXPECT does not stop the function, and indexing a
    // shorter vector would be undefined. The {0, 0} returned then fails the caller's sum of 80 as
    // well.
    EXPECT_EQ(actions.size(), 2u);
    if (actions.size() != 2) return {0, 0};
    const auto* upper = std::get_if<actions::ResizeStack<Id>>(&actions[0].value);
    const auto* lower = std::get_if<actions::ResizeStack<Id>>(&actions[1].value);
    EXPECT_TRUE(upper && lower);
    if (!upper || !lower) return {0, 0};
    // The order matters: the entry above the divider comes first, so the callers can read the pair
    // as upper and lower.
    EXPECT_EQ(upper->panel, "a");
    EXPECT_EQ(lower->panel, "b");
    return {upper->height.value_or(0), lower->height.value_or(0)};
}

// Pressed `below` points under the band's middle (on the lower entry's header when positive).
std::vector<A> drag_divider(DockFrames& f, const L& l, float by, float below = -2) {
    // The layout is drawn before the divider is looked up, since its rectangle exists only once a
    // frame has recorded it.
    f.frame(l);
    f.frame(l);
    const kit::Pos2 p = f.widget("Resize panels")->rect.center() + kit::Vec2{0, below};
    f.frame(l, down(p));
    // Only the frame with the move is returned. The resize is reported while the button is still
    // down, so no release is needed.
    return f.frame(l, at({p.x, p.y + by}));
}

// Checks that a drag shifts weight between the two neighbours and that limits in points are
// converted to weights. SizeLimits reads as minimum width, minimum height, maximum width, maximum
// height.
TEST(DockStack, DraggingADividerKeepsThePairsWeight) {
    struct Case {
        const char* what;
        std::map<Id, SizeLimits> sizes;
        float by;
        float upper;  // the upper entry's weight after the drag
        float below = -2;
    };
    // 348 points of bodies for a weight of 80: 4.35 points per unit.
    const Case cases[] = {
        {"30 points down", {}, 30, 40 + 30 / 4.35f},
        {"30 points up", {}, -30, 40 - 30 / 4.35f},
        {"pressed on the edge of the header below it", {}, 30, 40 + 30 / 4.35f, 3},
        {"stopped by the lower minimum", {{"b", {0, 300, 1e6f, 1e6f}}}, 100, 48 / 4.35f},
        {"stopped by the upper maximum", {{"a", {0, 0, 1e6f, 190}}}, 100, 190 / 4.35f},
        // 100 and 500 do not fit in 348: scaled to 58 and 290, the divider goes to 58.
        {"minimums larger than the pair are scaled", {{"a", {0, 100, 1e6f, 1e6f}}, {"b", {0, 500, 1e6f, 1e6f}}}, 30,
         58 / 4.35f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DockFrames f;
        f.sizes = c.sizes;
        const auto [upper, lower] = weights(drag_divider(f, layout(st({open("a"), open("b")})), c.by, c.below));
        EXPECT_NEAR(upper, c.upper, 1e-3);
        EXPECT_NEAR(upper + lower, 80, 1e-3) << "the pair keeps its sum";
    }
}

TEST(DockStack, OtherEntriesKeepTheirWeights) {
    DockFrames f;
    L l = layout(st({open("a", 50), open("b", 30), open("c", 20)}));
    f.run(l);
    // Two dividers share this label here, so the first recorded one is taken, the one between `a`
    // and `b`.
    const auto first = std::find_if(f.ctx().widgets().begin(), f.ctx().widgets().end(),
                                    [](const auto& w) { return w.label == "Resize panels"; });
    ASSERT_NE(first, f.ctx().widgets().end());
    const kit::Pos2 p = first->rect.center() - kit::Vec2{0, 2};
    f.run(l, down(p));
    f.run(l, at({p.x, p.y + 20}));
    f.run(l, up({p.x, p.y + 20}));
    const auto& entries = std::get<Stack<Id>>(l.root->value).entries;
    // Three open entries leave 322 points for a weight of 100, 3.22 per unit. Moving 20 points
    // shifts about 6.2, giving roughly 56.2 and 23.8.
    EXPECT_NEAR(*entries[0].height + *entries[1].height, 80, 1e-3);
    EXPECT_GT(*entries[0].height, 50);
    // Compared exactly, because an entry outside the dragged pair must not even be rescaled.
    EXPECT_EQ(entries[2].height, 20.0f);
}

TEST(DockFloating, DrawnBackToFrontAndTheTopOneTakesTheDrop) {
    DockFrames f;
    // The windows overlap in x 200 to 350 and y 150 to 300. The drop point {300, 280} lies in that
    // overlap, while the click at {150, 200} hits only `under`.
    const L l = layout(t({"docked", "other"}), {win({"under"}, 0, {100, 100, 250, 200}), win({"over"}, 0, {200, 150, 250, 200})});
    // Takes the order of the recorded tabs as the drawing order, so the last name is the window on
    // top.
    const auto order = [&] {
        std::vector<Id> drawn;
        for (const auto& w : f.ctx().widgets())
            if (w.role == Role::Selectable && (w.label == "under" || w.label == "over")) drawn.push_back(w.label);
        return drawn;
    };
    const auto drop_on_overlap = [&] {
        const kit::Pos2 p = find(f, "other", Role::Selectable)->rect.center();
        f.frame(l, down(p));
        f.frame(l, at({p.x + 40, p.y + 40}));
        f.frame(l, at({300, 280}));
        // The release returns the Move but `l` stays as it was, so `other` is still docked when
        // the lambda runs a second time.
        return f.frame(l, up({300, 280}));
    };
    f.frame(l);
    f.frame(l);
    EXPECT_EQ(order(), (std::vector<Id>{"under", "over"}));
    EXPECT_EQ(drop_on_overlap(), (std::vector<A>{A{actions::Move<Id>{"other", "over", side(Zone::Center)}}}));
    // A click raises the lower window.
    f.frame(l, down({150, 200}));
    f.frame(l, up({150, 200}));
    f.frame(l, at({150, 200}));
    // `l` is const, so the raised order has to be remembered between frames outside the layout.
    EXPECT_EQ(order(), (std::vector<Id>{"over", "under"}));
    // The drop point is 20 of 200 points above the bottom of `under`, close enough to count as an
    // edge elsewhere, yet the placement is Center: a floating window is not split.
    EXPECT_EQ(drop_on_overlap(), (std::vector<A>{A{actions::Move<Id>{"other", "under", side(Zone::Center)}}}));
}

TEST(DockFloating, StoredOffScreenOrTooLargeIsPulledIn) {
    struct Case {
        const char* what;
        FloatRect stored;
        Rect shown;
    };
    // FloatRect holds x, y, width and height, while Rect holds two corners. Size is settled before
    // position: 5 by 5 grows to the minimum of 40 by 66, so from {10, 10} the window ends at {50,
    // 76}. A window of 200 by 150 stored at {700, 500} moves back to 640 - 200 = 440 and 400 - 150
    // = 250.
    const Case cases[] = {
        {"inside", {100, 50, 200, 150}, {{100, 50}, {300, 200}}},
        {"beyond the bottom right", {700, 500, 200, 150}, {{440, 250}, {640, 400}}},
        {"beyond the top left", {-300, -300, 200, 150}, {{0, 0}, {200, 150}}},
        {"larger than the window", {-50, 20, 2000, 2000}, {{0, 0}, {640, 400}}},
        {"smaller than its limits", {10, 10, 5, 5}, {{10, 10}, {50, 76}}},
    };
    for (const auto& c : cases) {
        DockFrames f;
        f.frame(layout(t({"docked"}), {win({"w"}, 0, c.stored)}));
        const auto corner = f.widget("Resize panel window");
        ASSERT_TRUE(corner) << c.what;
        // The window has no widget of its own to compare, so its far corner is read from the
        // resize handle and its near corner from the tab, which starts 12 points in.
        EXPECT_EQ(corner->rect.max, c.shown.max) << c.what;
        const auto tab = find(f, "w", Role::Selectable);
        ASSERT_TRUE(tab) << c.what;
        EXPECT_EQ(tab->rect.min, (kit::Pos2{c.shown.min.x + 12, c.shown.min.y})) << c.what << ": after the move grip";
    }
}

TEST(DockFloating, TheCornerStopsAtTheLimits) {
    struct Case {
        const char* what;
        SizeLimits limits;
        FloatRect after;
    };
    // The width stops at the larger of 40 and the panel's minimum. The height is the 26 point
    // strip plus the larger of 40 and the minimum, so a minimum of 10 still gives 66 and one of
    // 100 gives 126.
    const Case cases[] = {
        {"no limits of its own: 40 wide, the strip and 40", {}, {100, 50, 40, 66}},
        {"a wider minimum", {150, 10, 1e6f, 1e6f}, {100, 50, 150, 66}},
        {"a taller minimum", {0, 100, 1e6f, 1e6f}, {100, 50, 40, 126}},
    };
    for (const auto& c : cases) {
        DockFrames f;
        f.sizes["w"] = c.limits;
        L l = layout(t({"docked"}), {win({"w"}, 0, {100, 50, 200, 150})});
        f.run(l);
        const kit::Pos2 p = f.widget("Resize panel window")->rect.center();
        f.run(l, down(p));
        // Five steps ask for 500 points less on each axis, far past zero, so the result shows the
        // clamp. The top left corner must stay at {100, 50} throughout.
        for (int i = 1; i <= 5; ++i) f.run(l, at({p.x - 100.0f * i, p.y - 100.0f * i}));
        f.run(l, up({p.x - 500, p.y - 500}));
        EXPECT_EQ(l.floating[0].rect, c.after) << c.what;
    }
}

TEST(DockFloating, ArrowKeysOnTheFocusedCornerResize) {
    struct Case {
        const char* what;
        int key;
        float max_width;
        FloatRect after;
    };
    // One press moves the edge by 8 points. Under a maximum of 210 the width goes from 200 to 208,
    // and the second press is cut from 216 to 210.
    const Case cases[] = {
        {"three Right presses widen by 24", GLFW_KEY_RIGHT, 1e6f, {100, 50, 224, 150}},
        {"within the maximum width", GLFW_KEY_RIGHT, 210, {100, 50, 210, 150}},
        {"three Down presses", GLFW_KEY_DOWN, 1e6f, {100, 50, 200, 174}},
        {"three Left presses", GLFW_KEY_LEFT, 1e6f, {100, 50, 176, 150}},
    };
    for (const auto& c : cases) {
        DockFrames f;
        f.sizes["w"] = {0, 0, c.max_width, 1e6f};
        L l = layout(t({"docked"}), {win({"w"}, 0, {100, 50, 200, 150})});
        f.run(l);
        const kit::Pos2 p = f.widget("Resize panel window")->rect.center();
        // A press and release without movement focuses the handle and leaves the size alone.
        // Without focus the arrow keys would not reach it.
        f.run(l, down(p));
        f.run(l, up(p));
        for (int i = 0; i < 3; ++i) f.run(l, {kit::testing::key(c.key)});
        EXPECT_EQ(l.floating[0].rect, c.after) << c.what;
    }
}

}  // namespace
}  // namespace quarn_dock_test::surface_stacks
