// The dock surface's frame: when it draws nothing, groups with and without a strip, tab
// clicks, the overflow menu, the tab menu, chrome focus, ids that hold across frames and the
// list of the dock's own widgets.

#include <gtest/gtest.h>

#include <limits>

#include "dock_frames.h"
#include "quarn/ui/docking/clamp_float.h"

namespace quarn_dock_test::surface_frame {
namespace {

using kit::Role;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Library | (canvas over tools and presets), the canvas allowing nothing.
L four_panels() {
    // Library is 200 wide, and after a gap of 4 the right column runs from 204 to 640. Of the 396
    // points of height left beside its own gap, canvas takes 0.6, or 237.6, so the lower group
    // starts at 241.6. The pointer positions in the tests below rest on these numbers.
    return layout(h(t({"library"}), v(t({"canvas"}), t({"tools", "presets"}), SplitSize::ratio(0.6f)),
                    SplitSize::fixed_first(200)));
}

std::optional<kit::WidgetInfo> find(const DockFrames& f, std::string_view label, Role role) { return f.widget(label, role); }

// Finds the point to press for a panel's tab. A missing tab is recorded as a failure and gives the
// origin, so the caller goes on without reading an empty optional.
kit::Pos2 tab_of(const DockFrames& f, std::string_view panel) {
    const auto w = find(f, panel, Role::Selectable);
    EXPECT_TRUE(w) << panel;
    return w ? w->rect.center() : kit::Pos2{};
}

// Looks at the dock's own record of a tab drag. The toolkit keeps a separate one, read through
// dragged(), and the two must begin and end together.
bool dragging(DockFrames& f) { return f.ctx().get_temp<surf::Drag<Id>>(surf::ChromeIds{f.area.id}.drag()) != nullptr; }

// A press on the tools tab moved 20 points: a tab drag under way.
void start_drag(DockFrames& f, const L& l) {
    f.frame(l);
    const kit::Pos2 p = tab_of(f, "tools");
    f.frame(l, down(p));
    // Moving 20 points both ways takes the press well beyond a click. The assertions below return
    // from this helper only; the calling test carries on after a failure.
    f.frame(l, at({p.x + 20, p.y + 20}));
    ASSERT_TRUE(dragging(f));
    ASSERT_FALSE(f.ctx().dragged().is_none());
}

TEST(DockSurfaceFrame, WhatDisablesAFrameDrawsNothingAndCancelsTheDrag) {
    struct Case {
        const char* what;
        // Applied while a drag is under way. It may change the layout, the style or the space left
        // for the dock, each of which has to stop the whole frame.
        std::function<void(DockFrames&, L&)> spoil;
    };
    const Case cases[] = {
        {"a layout that fails validation", [](DockFrames&, L& l) { l.floating.push_back(win({"library"})); }},
        {"a strip height of 0", [](DockFrames& f, L&) { f.style.header_height = 0; }},
        {"a gap that is not a number", [](DockFrames& f, L&) { f.style.split_gap = NaN; }},
        {"a font size of 0", [](DockFrames& f, L&) { f.style.font.size = 0; }},
        {"a minimum panel beyond 4,096", [](DockFrames& f, L&) { f.style.min_panel = 5000; }},
        {"a negative stroke", [](DockFrames& f, L&) { f.style.stroke.width = -1; }},
        {"no room left in the parent",
         [](DockFrames& f, L&) { f.before = [](kit::Ui& ui) { ui.allocate_space({640, 400}); }; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DockFrames f;
        L l = four_panels();
        start_drag(f, l);
        c.spoil(f, l);
        // The button is still held in this frame. The drag has to be dropped here and not at the
        // release, which then finds nothing to act on.
        EXPECT_TRUE(f.frame(l, at({300, 300})).empty());
        EXPECT_FALSE(dragging(f));
        EXPECT_TRUE(f.ctx().dragged().is_none()) << "the toolkit's drag of the tab stops too";
        EXPECT_FALSE(find(f, "tools", Role::Selectable));
        EXPECT_FALSE(f.widget("tools body"));
        EXPECT_TRUE(f.frame(l, up({300, 300})).empty());
    }
}

TEST(DockSurfaceFrame, GroupsWithAndWithoutAStrip) {
    DockFrames f;
    L l = four_panels();
    l.root.reset();
    l.floating = {win({"library", "tools"}, 1, {100, 80, 240, 160})};
    f.frame(l);
    EXPECT_TRUE(find(f, "library", Role::Selectable)) << "a layout without a docked root still draws its windows";
    EXPECT_TRUE(find(f, "tools", Role::Selectable));
    EXPECT_TRUE(f.widget("tools body"));

    // The canvas allows nothing: no strip, its body fills its group, and it takes no tabs.
    f.allowed["canvas"] = NONE;
    L docked = four_panels();
    f.frame(docked);
    EXPECT_FALSE(find(f, "canvas", Role::Selectable));
    const auto body = f.widget("canvas body");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->rect.min.y, 0) << "the body starts at the group's top";
    const kit::Pos2 library = tab_of(f, "library");
    // Presses the library tab, moves far enough to start a drag, goes to the target and lets go.
    // Just the actions of the release are returned. The layout is not changed by them, so the tab
    // is in the same place for the second drag.
    const auto drag_to = [&](kit::Pos2 to) {
        f.frame(docked, down(library));
        f.frame(docked, at({library.x + 30, library.y + 30}));
        f.frame(docked, at(to));
        return f.frame(docked, up(to));
    };
    // Its centre refuses the tab: the library floats there instead.
    const auto centre = drag_to({420, 120});
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::Float<Id>>(centre[0].value));
    // Its edge splits beside it.
    const auto edge = drag_to({210, 120});
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_EQ(edge[0], (A{actions::Move<Id>{"library", "canvas", side(Zone::Left)}}));
}

TEST(DockSurfaceFrame, AClickOnATabActivatesIt) {
    DockFrames f;
    const L l = four_panels();
    f.frame(l);
    const kit::Pos2 p = tab_of(f, "presets");
    f.frame(l, down(p));
    // The action belongs to the release. Until then the press could still turn into a drag.
    EXPECT_EQ(f.frame(l, up(p)), (std::vector<A>{A{actions::Activate<Id>{"presets"}}}));
}

TEST(DockSurfaceFrame, TheOverflowMenuListsTheHiddenPanels) {
    DockFrames f(640, 400);
    // Six tabs share a strip of 150 points, too narrow for them all. Index 4 makes echo active, a
    // panel late in the order, so keeping it visible takes more than showing the first few that
    // fit.
    const L l = layout(h(t({"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"}, 4), t({"rest"}),
                         SplitSize::fixed_first(150)));
    f.frame(l);
    // Sorts the panels by whether their tab was drawn. How many fit depends on the font, so the
    // test works out the hidden ones and does not fix their number.
    std::vector<Id> shown, hidden;
    for (const char* p : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"})
        (find(f, p, Role::Selectable) ? shown : hidden).push_back(p);
    ASSERT_FALSE(hidden.empty());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "echo"), shown.end()) << "the active tab stays";
    const auto button = f.widget("Panels");
    ASSERT_TRUE(button);
    f.frame(l, down(button->rect.center()));
    f.frame(l, up(button->rect.center()));
    f.frame(l, at({400, 300}));
    // Visible tabs have the role Selectable and menu entries the role Button, so the role alone
    // tells them apart. The button that opens the menu is left out by its label.
    std::vector<Id> listed;
    for (const auto& w : f.ctx().widgets())
        if (w.role == Role::Button && w.label != "Panels") listed.push_back(w.label);
    EXPECT_EQ(listed, hidden) << "exactly the overflowing panels, in panel order";
    const kit::Pos2 entry = find(f, hidden.back(), Role::Button)->rect.center();
    f.frame(l, down(entry));
    // Picking a hidden panel is the same action as clicking a visible tab.
    EXPECT_EQ(f.frame(l, up(entry)), (std::vector<A>{A{actions::Activate<Id>{hidden.back()}}}));
    f.frame(l, at({400, 300}));
    f.frame(l, at({400, 300}));
    EXPECT_FALSE(find(f, hidden.back(), Role::Button)) << "the choice closed the menu";
}

// The entries of the tab menu of `panel` after a secondary click on its tab.
std::vector<std::string> open_tab_menu(DockFrames& f, const L& l, std::string_view panel) {
    f.frame(l);
    const kit::Pos2 p = tab_of(f, panel);
    f.frame(l, down(p, shell::Button::secondary));
    f.frame(l, up(p, shell::Button::secondary));
    // The click itself takes two frames; the entries are read after this third one, with the
    // pointer a little way from the click.
    f.frame(l, at({p.x + 4, p.y + 4}));
    std::vector<std::string> out;
    for (const char* name : {"Float panel", "Move to group", "Close panel"})
        if (f.widget(name)) out.emplace_back(name);
    return out;
}

TEST(DockSurfaceFrame, TheTabMenuFollowsThePermissions) {
    struct Case {
        const char* what;
        Permissions tools;
        std::vector<std::string> entries;
    };
    // The flags are move, float, close and take tabs. Refusing to move also removes the entry for
    // floating, although that flag is set, so that case is left with closing alone.
    const Case cases[] = {
        {"everything allowed", {}, {"Float panel", "Move to group", "Close panel"}},
        {"may not float", {true, false, true, true}, {"Move to group", "Close panel"}},
        {"may not be moved", {false, true, true, true}, {"Close panel"}},
        {"may not be closed", {true, true, false, true}, {"Float panel", "Move to group"}},
        {"nothing but taking tabs", {false, false, false, true}, {}},
    };
    for (const auto& c : cases) {
        // A new surface for each case, so no menu left open by the previous one can add entries.
        DockFrames f;
        f.allowed["tools"] = c.tools;
        EXPECT_EQ(open_tab_menu(f, four_panels(), "tools"), c.entries) << c.what;
    }
}

TEST(DockSurfaceFrame, MoveToGroupListsOtherPanelsThatTakeTabs) {
    DockFrames f;
    // Refuses only new tabs. Canvas keeps its strip this way, and its absence from the list below
    // comes down to that one flag.
    f.allowed["canvas"] = {true, true, true, false};
    const L l = four_panels();
    ASSERT_EQ(open_tab_menu(f, l, "tools").size(), 3u);
    const kit::Pos2 item = f.widget("Move to group")->rect.center();
    // Hovering the item opens its submenu, with no click. The pointer rests on it for three
    // frames, shifted by a point each time.
    f.frame(l, at(item));
    f.frame(l, at({item.x + 1, item.y}));
    f.frame(l, at({item.x + 2, item.y}));
    std::vector<Id> listed;
    for (const char* p : {"library", "canvas", "tools", "presets"})
        if (find(f, p, Role::Button)) listed.push_back(p);
    EXPECT_EQ(listed, (std::vector<Id>{"library", "presets"})) << "not itself, not the canvas that refuses tabs";
    const kit::Pos2 library = find(f, "library", Role::Button)->rect.center();
    // Goes across at the height of the parent item first and then along the submenu to the entry.
    // A straight jump would skip the frame in which the pointer passes from one menu to the other.
    f.frame(l, at({library.x, item.y}));
    f.frame(l, at(library));
    f.frame(l, down(library));
    // The target is a panel of the group, not the group itself. With no argument, tab_before()
    // names no tab to be placed in front of.
    EXPECT_EQ(f.frame(l, up(library)), (std::vector<A>{A{actions::Move<Id>{"tools", "library", tab_before()}}}));
}

TEST(DockSurfaceFrame, FloatAtTheBottomRightCornerStaysInsideTheWindow) {
    DockFrames f;
    const L l = four_panels();
    ASSERT_EQ(open_tab_menu(f, l, "presets").size(), 3u);
    const kit::Pos2 item = f.widget("Float panel")->rect.center();
    f.frame(l, down(item));
    const auto out = f.frame(l, up(item));
    ASSERT_EQ(out.size(), 1u);
    // Gives null when the action is of another kind, which the assertion catches before the
    // rectangle is read. The pointer refers into out, so out has to outlive it.
    const auto* fl = std::get_if<actions::Float<Id>>(&out[0].value);
    ASSERT_TRUE(fl);
    // The group is the bottom right one, 436 × 158.4 at (204, 241.6): shifted by 24 it would
    // leave the window, so it is pushed back in at its size.
    EXPECT_EQ(fl->rect, (FloatRect{204, 241.6f, 436, 158.4f}));
}

TEST(DockSurfaceFrame, ChromeFocusIsTheDocksOwnWidgetsOnly) {
    struct Case {
        const char* what;
        L layout;
        // Evaluated after the first frames, because most of the points come from widgets that have
        // no position before then.
        std::function<kit::Pos2(DockFrames&)> press;
        bool chrome;
    };
    const L with_field = layout(h(t({"library"}), t({"field-notes"}), SplitSize::fixed_first(200)));
    const L stacked = layout(h(t({"library"}), st({{"tools", true, {}}, {"presets", true, {}}}), SplitSize::fixed_first(200)));
    const L floating = layout(t({"library"}), {win({"tools"}, 0, {300, 100, 200, 150})});
    // The dividers, tabs, buttons and grips belong to the dock. The field belongs to a panel's
    // body and can have focus without the dock claiming it. The last press lands outside the
    // surface. The split divider is hit at x = 202, the middle of the gap from 200 to 204.
    const Case cases[] = {
        {"a split divider", with_field, [](DockFrames&) { return kit::Pos2{202, 300}; }, true},
        {"a tab", with_field, [](DockFrames& f) { return tab_of(f, "library"); }, true},
        {"a stack's collapse button", stacked,
         [](DockFrames& f) { return find(f, "presets", Role::CheckBox)->rect.center(); }, true},
        {"a stack divider", stacked, [](DockFrames& f) { return f.widget("Resize panels")->rect.center() - kit::Vec2{0, 2}; },
         true},
        {"a floating window's resize corner", floating,
         [](DockFrames& f) { return f.widget("Resize panel window")->rect.center(); }, true},
        {"a floating window's move grip", floating,
         [](DockFrames& f) { return find(f, "Move to group", Role::Button)->rect.center(); }, true},
        {"a text field inside a body", with_field, [](DockFrames& f) { return f.widget("text")->rect.center(); }, false},
        {"nothing", with_field, [](DockFrames&) { return kit::Pos2{-50, -50}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DockFrames f;
        f.frame(c.layout);
        f.frame(c.layout);
        const kit::Pos2 p = c.press(f);
        f.frame(c.layout, down(p));
        f.frame(c.layout, up(p));
        // Focus is asked about only after a further frame without input, so the answer has to
        // outlast the click.
        f.frame(c.layout);
        EXPECT_EQ(f.area.chrome_has_focus(f.ctx(), c.layout), c.chrome);
    }
}

TEST(DockSurfaceFrame, ADividerDragHoldsAcrossFrames) {
    DockFrames f;
    L l = four_panels();
    f.run(l);
    kit::Pos2 p{202, 300};
    f.run(l, down(p));
    // Counted to show that the split follows the pointer during the drag and does not jump at the
    // release. The bound is loose, while the final size below is checked exactly.
    std::size_t resizes = 0;
    for (int i = 0; i < 12; ++i) {
        p.x += 5;
        for (const auto& a : f.run(l, at(p))) resizes += std::holds_alternative<actions::ResizeSplit<Id>>(a.value);
    }
    f.run(l, up(p));
    EXPECT_GE(resizes, 10u);
    // Eleven moves of 5 on top of the starting 200 give 255.
    EXPECT_EQ(std::get<Split<Id>>(l.root->value).size, SplitSize::fixed_first(255))
        << "the first move of 5 points is within the click distance, the other eleven drag";
}

TEST(DockSurfaceFrame, TheListOfOwnWidgetsStopsAtItsLimit) {
    surf::OwnedIds owned;
    // Adds more ids than the list holds. The first 32,768 are kept, numbers 0 to 32,767, and later
    // ones are dropped without pushing out earlier ones, as the two lookups at the boundary show.
    for (std::uint64_t i = 0; i < 40'000; ++i) owned.add(kit::Id::of(i));
    // A repeat of an id already in the full list; the size must stay at the limit.
    owned.add(kit::Id::of(std::uint64_t{5}));
    EXPECT_EQ(owned.ids().size(), surf::MAX_OWNED);
    EXPECT_TRUE(owned.contains(kit::Id::of(std::uint64_t{32'767})));
    EXPECT_FALSE(owned.contains(kit::Id::of(std::uint64_t{32'768})));
}

TEST(DockSurfaceFrame, IdsDependOnTheWholePath) {
    const surf::ChromeIds ids{kit::Id::of("dock")};
    // Each bool picks a side at one split on the way down from the root. The set holds the empty
    // path, paths that begin with one another, such as {false} and {false, true}, and two with the
    // same steps in a different order. An id made from the depth or the last step alone would
    // collide.
    const std::vector<std::vector<bool>> paths = {{}, {false}, {true}, {false, false}, {false, true}, {true, false}};
    for (std::size_t i = 0; i < paths.size(); ++i)
        for (std::size_t j = i + 1; j < paths.size(); ++j) EXPECT_NE(ids.split(paths[i]), ids.split(paths[j])) << i << " " << j;
    // The same panel has to give the same id in each frame, or a press and its release would not
    // meet on one widget. The kind of widget counts as well, since a panel may have both a tab and
    // an overflow entry.
    EXPECT_EQ(ids.tab(Id("tools")), ids.tab(Id("tools")));
    EXPECT_NE(ids.tab(Id("tools")), ids.overflow(Id("tools")));
}

}  // namespace
}  // namespace quarn_dock_test::surface_frame
