// Taking, inserting and restoring panels, and where a panel is: the cases that decide where a
// panel goes and what is left behind.

#include <gtest/gtest.h>

#include "dock_layouts.h"

namespace quarn_dock_test::tree {
namespace {

TEST(DockTree, AnEmptyLayout) {
    L l;
    EXPECT_TRUE(l.validate());
    EXPECT_TRUE(l.panels().empty());
    EXPECT_FALSE(l.take("a"));
    // An insert needs an anchor that is in the layout, and an empty layout has none to offer.
    EXPECT_EQ(l.insert({"a", true, std::nullopt}, "b", tab_before()).error(), DockError::DestinationMissing);
    // A location without an anchor is accepted here because there is no tree: the panel becomes
    // the root group. With a tree present the same location is refused as DestinationMissing.
    ASSERT_TRUE(l.restore("a", Loc{}));
    EXPECT_EQ(l, layout(t({"a"})));
}

TEST(DockTree, TakingATabKeepsOrMovesTheActiveTab) {
    struct Case {
        N group;
        Id taken;
        N left;
    };
    // Taking a tab in front of the active one moves the active index down by one: with c active at
    // 2, taking a leaves c active at 1. Taking one behind it changes nothing. When the active tab
    // itself goes, the index stays and so names the next tab, unless it was the last, where 2
    // becomes 1.
    const Case cases[] = {
        {t({"a", "b", "c"}, 1), "b", t({"a", "c"}, 1)},  // the active middle: c active
        {t({"a", "b", "c"}, 2), "c", t({"a", "b"}, 1)},  // the active last: the one before
        {t({"a", "b", "c"}, 2), "a", t({"b", "c"}, 1)},  // an inactive one: c stays active
        {t({"a", "b", "c"}, 0), "c", t({"a", "b"}, 0)},
        {t({"a", "b", "c"}, 7), "a", t({"b", "c"}, 0)},  // active out of range: the index taken
    };
    for (const auto& c : cases) {
        L l = layout(c.group);
        const auto e = l.take(c.taken);
        ASSERT_TRUE(e);
        // A tab group stores bare panel names, so the entry that comes out is filled in as open
        // and without a height.
        EXPECT_EQ(*e, (Entry{c.taken, true, std::nullopt}));
        EXPECT_EQ(l, layout(c.left)) << c.taken;
    }
}

TEST(DockTree, TakingCollapsesSplitsAndPrunesEmptyGroups) {
    L l = layout(h(t({"a"}), v(t({"b"}), t({"c"})), SplitSize::fixed_first(200)));
    ASSERT_TRUE(l.take("a"));
    EXPECT_EQ(l, layout(v(t({"b"}), t({"c"})))) << "the other child takes the split's place, its size dropped";

    // Traced from the inside: the innermost split loses its empty group and becomes the group with
    // a, the split above loses its empty stack, and the root loses its empty group. The group that
    // b leaves is not itself empty, so pruning does not depend on the take having emptied
    // something.
    L pruned = layout(h(t({}), v(st({}), h(t({"a", "b"}), t({})))));
    ASSERT_TRUE(pruned.take("b"));
    EXPECT_EQ(pruned, layout(t({"a"}))) << "every empty group and stack on the way is removed";

    L stacked = layout(h(st({{"a", false, 120.0f}, {"b", true, std::nullopt}}), t({"c"})));
    EXPECT_EQ(stacked.take("a"), (Entry{"a", false, 120.0f})) << "a stack entry comes out as it was";
    EXPECT_EQ(stacked, layout(h(st({{"b", true, std::nullopt}}), t({"c"}))));

    // The first take collapses the split to b's group, which is then the root. The second empties
    // that root, and the tree has to become absent instead of staying as an empty group.
    L last = layout(h(t({"a"}), t({"b"})));
    ASSERT_TRUE(last.take("a"));
    ASSERT_TRUE(last.take("b"));
    EXPECT_FALSE(last.root) << "taking the last panel empties the tree";
}

TEST(DockTree, TakingFromAFloatingWindow) {
    // The active index is 1 and names c, so taking c must bring it down to 0; an index left at 1
    // would be out of bounds for the one remaining tab. The other window must stay untouched.
    L l = layout(t({"a"}), {win({"b", "c"}, 1), win({"d"})});
    ASSERT_TRUE(l.take("c"));
    EXPECT_EQ(l, layout(t({"a"}), {win({"b"}, 0), win({"d"})}));
    ASSERT_TRUE(l.take("b"));
    EXPECT_EQ(l, layout(t({"a"}), {win({"d"})})) << "its last panel taken, the window goes";
    EXPECT_FALSE(l.take("zz"));
}

TEST(DockTree, InsertPlacesByPlacement) {
    struct Case {
        const char* what;
        L before;
        Entry entry;
        Id anchor;
        Placement<Id> placement;
        std::optional<L> after;  // none: DestinationMissing or UnsupportedPlacement below
        std::optional<DockError> error;
    };
    // Closed and with a height, so each row shows whether the entry's stack state survives. Going
    // into a stack it is kept whole; going into a tab group or a window only the name remains.
    const Entry x{"x", false, 90.0f};
    // The new panel becomes the active tab of a group or window it joins. A tab placement without
    // a "before" goes to the end, not next to the anchor: x with anchor a in {a, b} lands at index
    // 2, while the center placement puts it at 1. A side placement splits off the anchor's whole
    // group, which keeps its active tab; left puts the new group first, right and bottom put it
    // second. A window holds a flat list of panels, so it has no side to split.
    const Case cases[] = {
        {"tab at the end", layout(t({"a", "b"})), x, "a", tab_before(), layout(t({"a", "b", "x"}, 2)), {}},
        {"tab before b", layout(t({"a", "b"})), x, "a", tab_before("b"), layout(t({"a", "x", "b"}, 1)), {}},
        {"before a panel not in the group appends", layout(h(t({"a"}), t({"b"}))), x, "a", tab_before("b"),
         layout(h(t({"a", "x"}, 1), t({"b"}))), {}},
        {"center: right after the anchor", layout(t({"a", "b"})), x, "a", side(Zone::Center),
         layout(t({"a", "x", "b"}, 1)), {}},
        {"left of the whole group", layout(t({"a", "b"}, 1)), x, "b", side(Zone::Left),
         layout(h(t({"x"}), t({"a", "b"}, 1))), {}},
        {"below the whole group", layout(t({"a"})), x, "a", side(Zone::Bottom), layout(v(t({"a"}), t({"x"}))), {}},
        {"into a stack keeps the entry", layout(st({{"a", true, std::nullopt}})), x, "a", tab_before(),
         layout(st({{"a", true, std::nullopt}, x})), {}},
        {"a side of a stack: a new tab group", layout(st({{"a", true, std::nullopt}})), x, "a", side(Zone::Right),
         layout(h(st({{"a", true, std::nullopt}}), t({"x"}))), {}},
        {"into a window", layout(t({"a"}), {win({"b", "c"})}), x, "c", tab_before("c"),
         layout(t({"a"}), {win({"b", "x", "c"}, 1)}), {}},
        {"center in a window", layout(t({"a"}), {win({"b", "c"})}), x, "b", side(Zone::Center),
         layout(t({"a"}), {win({"b", "x", "c"}, 1)}), {}},
        {"a side in a window", layout(t({"a"}), {win({"b"})}), x, "b", side(Zone::Top), std::nullopt,
         DockError::UnsupportedPlacement},
        {"an anchor not there", layout(t({"a"})), x, "q", tab_before(), std::nullopt, DockError::DestinationMissing},
    };
    for (const auto& c : cases) {
        // The insert works in place, so it gets a copy and `c.before` stays as it was for the
        // comparison.
        L l = c.before;
        expect_outcome(c.what, l.insert(c.entry, c.anchor, c.placement), l, c.before, c.after, c.error);
    }
}

TEST(DockTree, LocationsOfPanels) {
    struct Case {
        const char* what;
        N root;
        Id panel;
        Loc expected;
    };
    // A tab's location names a neighbour as anchor and the tab that followed it: b in {a, b, c} is
    // anchored at a and goes before c. For the first tab, a in {a, b}, both are b.
    Loc in_tabs;
    in_tabs.anchor = "a";
    in_tabs.placement = tab_before("c");
    Loc first_of_tabs;
    first_of_tabs.anchor = "b";
    first_of_tabs.placement = tab_before("b");
    // A panel alone in its group leaves no group to return to, so its location describes the
    // split: which side it was on, the split's size, and all panels of the other child in order.
    // The anchor is the first of those panels.
    Loc lone_left;
    lone_left.anchor = "b";
    lone_left.placement = side(Zone::Left);
    lone_left.size = SplitSize::fixed_first(260);
    lone_left.sibling = {"b", "c", "d"};
    Loc lone_bottom;
    lone_bottom.anchor = "a";
    lone_bottom.placement = side(Zone::Bottom);
    lone_bottom.size = SplitSize::ratio(0.25f);
    lone_bottom.sibling = {"a"};
    // The last entry has nothing after it, so no "before" is given. The open state and height are
    // kept in the location, since the layout no longer holds them once the entry is taken.
    Loc stacked;
    stacked.anchor = "a";
    stacked.placement = tab_before();
    stacked.stack = StackState{false, 240.0f};
    // p shares its split with an empty group, which offers no panel to anchor at. The outer split
    // has z on its other side and p within its second child, hence right of z with the outer ratio
    // of 0.7.
    Loc lone_over_empty;  // the sibling holds no panel: the split above decides
    lone_over_empty.anchor = "z";
    lone_over_empty.placement = side(Zone::Right);
    lone_over_empty.size = SplitSize::ratio(0.7f);
    lone_over_empty.sibling = {"z"};
    const Case cases[] = {
        {"in a tab group", t({"a", "b", "c"}), "b", in_tabs},
        {"first of a group", t({"a", "b"}), "a", first_of_tabs},
        {"alone left of a subtree", h(t({"a"}), v(t({"b", "c"}), t({"d"})), SplitSize::fixed_first(260)), "a", lone_left},
        {"alone below", v(t({"a"}), t({"x"}), SplitSize::ratio(0.25f)), "x", lone_bottom},
        {"in a stack", st({{"a", true, std::nullopt}, {"s", false, 240.0f}}), "s", stacked},
        {"beside an empty group", h(t({"z"}), h(t({}), t({"p"})), SplitSize::ratio(0.7f)), "p", lone_over_empty},
    };
    for (const auto& c : cases) {
        const auto loc = node_location(c.root, c.panel);
        ASSERT_TRUE(loc) << c.what;
        EXPECT_EQ(*loc, c.expected) << c.what;
    }
    EXPECT_FALSE(node_location(t({"a"}), Id("q")));
    Loc alone;
    alone.placement = tab_before();
    EXPECT_EQ(node_location(t({"a"}), Id("a")), alone) << "a lone root panel has no anchor";
}

TEST(DockTree, TakeThenRestoreGivesBackTheTree) {
    struct Case {
        const char* what;
        N root;
        Id panel;
        N restored;
    };
    // The restored panel becomes the active tab, so the row with the middle tab expects 1 where it
    // began with 0. A stack entry that was alone comes back as a stack and not as a tab group,
    // because its location carries stack state. In the deep row the sibling list is just {c}, so
    // the split is made around c again and not around a larger subtree.
    const Case cases[] = {
        {"lone on the left of a split", h(t({"a"}), v(t({"b", "c"}), t({"d"})), SplitSize::fixed_first(260)), "a",
         h(t({"a"}), v(t({"b", "c"}), t({"d"})), SplitSize::fixed_first(260))},
        {"a middle tab comes back active", t({"a", "b", "c"}, 0), "b", t({"a", "b", "c"}, 1)},
        {"a collapsed sized stack entry", h(st({{"a", true, std::nullopt}, {"s", false, 240.0f}}), t({"q"})), "s",
         h(st({{"a", true, std::nullopt}, {"s", false, 240.0f}}), t({"q"}))},
        {"a lone stack entry beside a subtree", v(t({"a"}), st({{"s", false, 80.0f}}), SplitSize::fixed_second(90)), "s",
         v(t({"a"}), st({{"s", false, 80.0f}}), SplitSize::fixed_second(90))},
        {"deep on the right", h(t({"a"}), h(t({"b"}), v(t({"c"}), t({"d"}), SplitSize::ratio(0.3f)))), "d",
         h(t({"a"}), h(t({"b"}), v(t({"c"}), t({"d"}), SplitSize::ratio(0.3f))))},
    };
    for (const auto& c : cases) {
        L l = layout(c.root);
        // The location has to be read before the take. Afterwards the panel is gone and the split
        // it sat in may have collapsed.
        const auto loc = node_location(*l.root, c.panel);
        ASSERT_TRUE(loc) << c.what;
        ASSERT_TRUE(l.take(c.panel));
        // Only the name is passed along, so a stack entry's open state and height can come back
        // through `loc` alone.
        const auto r = l.restore(c.panel, *loc);
        ASSERT_TRUE(r) << c.what << ": " << message(r.error());
        EXPECT_EQ(l, layout(c.restored)) << c.what;
    }
}

TEST(DockTree, RestoreRefusesAndLeavesTheLayout) {
    const L base = layout(h(t({"a", "b"}), t({"c"})), {win({"w"})});
    struct Case {
        const char* what;
        Id panel;
        Loc loc;
        DockError expected;
    };
    Loc to_c;
    to_c.anchor = "c";
    to_c.placement = tab_before();
    Loc gone = to_c;
    gone.anchor = "gone";
    Loc repeated;
    repeated.anchor = "c";
    repeated.placement = side(Zone::Left);
    repeated.sibling = {"c", "c"};
    // {a, b} is a real subtree of the layout, but the anchor c is not in it, so the location
    // contradicts itself.
    Loc without_anchor = repeated;
    without_anchor.sibling = {"a", "b"};
    // This list does contain the anchor, yet the subtrees of `base` hold {a, b}, {c} or all three
    // panels, never c with a alone.
    Loc no_subtree = repeated;
    no_subtree.sibling = {"c", "a"};
    // The placement is a tab and splits nothing, but the size is checked all the same. The same
    // goes for the height in the next location, although c sits in a tab group.
    Loc bad_size = to_c;
    bad_size.size = SplitSize::ratio(2);
    Loc bad_height = to_c;
    bad_height.stack = StackState{true, -5.0f};
    Loc bad_rect;
    bad_rect.floating = FloatRect{0, 0, 0, 10};
    Loc floating_gone;
    floating_gone.floating = FloatRect{0, 0, 100, 100};
    floating_gone.anchor = "c";  // docked, not floating
    Loc anchorless;
    const Case cases[] = {
        {"still in the layout", "a", to_c, DockError::DuplicatePanel},
        {"still in a window", "w", to_c, DockError::DuplicatePanel},
        {"an anchor that is gone", "x", gone, DockError::DestinationMissing},
        {"a repeated sibling", "x", repeated, DockError::UnsupportedPlacement},
        {"siblings without the anchor", "x", without_anchor, DockError::UnsupportedPlacement},
        {"no subtree of those siblings", "x", no_subtree, DockError::DestinationMissing},
        {"a bad size", "x", bad_size, DockError::BadGeometry},
        {"a bad stack height", "x", bad_height, DockError::BadGeometry},
        {"a bad window rect", "x", bad_rect, DockError::BadGeometry},
        {"a floating anchor not in a window", "x", floating_gone, DockError::DestinationMissing},
        {"no anchor with a tree", "x", anchorless, DockError::DestinationMissing},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so that the comparison with `base` afterwards shows the
        // refused restore changed nothing.
        L l = base;
        const auto r = l.restore(c.panel, c.loc);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.expected) << c.what;
        EXPECT_EQ(l, base) << c.what;
    }
    // On a valid layout with a tree this location gives DestinationMissing. Getting the active
    // tab's error instead shows that the layout itself is validated before the anchor is looked
    // for.
    L invalid = layout(t({"a"}, 4));
    EXPECT_EQ(invalid.restore("x", anchorless).error(), DockError::ActiveOutOfBounds);
}

TEST(DockTree, RestoreIntoWindows) {
    L l = layout(t({"a"}), {win({"w", "v"}, 0, {5, 5, 300, 200})});
    // A floating location needs no anchor even when the layout has a tree: it opens a new window
    // with the given rect.
    Loc alone;
    alone.floating = FloatRect{40, 50, 320, 240};
    ASSERT_TRUE(l.restore("x", alone));
    EXPECT_EQ(l.floating.back(), win({"x"}, 0, {40, 50, 320, 240})) << "a new window at the end";
    // With an anchor the panel joins the window that holds it, and the location's own rect is not
    // used.
    Loc beside_w;
    beside_w.floating = FloatRect{0, 0, 10, 10};
    beside_w.anchor = "w";
    beside_w.placement = tab_before("v");
    ASSERT_TRUE(l.restore("y", beside_w));
    EXPECT_EQ(l.floating.front(), win({"w", "y", "v"}, 1, {5, 5, 300, 200})) << "the window keeps its own rect";
}

TEST(DockTree, SameGroupAndSubtreeFunctions) {
    const L l = layout(h(t({"a", "b"}), st({{"c", true, std::nullopt}, {"d", true, std::nullopt}})), {win({"e", "f"})});
    EXPECT_TRUE(l.same_group("a", "b"));
    EXPECT_TRUE(l.same_group("d", "c"));
    EXPECT_TRUE(l.same_group("e", "f"));
    EXPECT_FALSE(l.same_group("b", "c"));
    EXPECT_FALSE(l.same_group("a", "e"));
    // The tree's panels come first, from first child to second, and then those of the windows in
    // their order.
    EXPECT_EQ(l.panels(), (std::vector<Id>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(first_panel(*l.root), Id("a"));
    EXPECT_FALSE(first_panel(h(t({}), st({}))));
    EXPECT_EQ(first_panel(h(t({}), st({{"z", true, std::nullopt}}))), Id("z"));
    std::vector<Id> members;
    node_members(*l.root, members);
    EXPECT_EQ(members, (std::vector<Id>{"a", "b", "c", "d"}));
    // `stack_entry_mut` hands out a pointer for writing into the tree, so it gets a copy that is
    // not const.
    N root = *l.root;
    ASSERT_TRUE(stack_entry_mut(root, Id("d")));
    EXPECT_FALSE(stack_entry_mut(root, Id("a"))) << "tab groups hold no stack entries";
}

TEST(DockTree, CopiesAreValuesWhateverChangesEitherOne) {
    using namespace quarn::ui::docking::model::actions;
    const L original = layout(h(v(t({"a", "b"}, 1), st({{"s", false, 30.0f}, {"u", true, std::nullopt}})),
                                h(t({"c"}), t({"d", "e"}))),
                              {win({"w"})});
    // The changes reach tab groups, stack entries, splits and the window, so that data shared
    // between copies would show wherever it lay. Both children of the root are splits, so the
    // one-step path of ResizeSplit lands on a split.
    const A changes[] = {
        A{Move<Id>{"a", "d", tab_before()}},           A{Close<Id>{"c"}},
        A{Activate<Id>{"a"}},                          A{SetStackOpen<Id>{"s", true}},
        A{ResizeStack<Id>{"u", 99.0f}},                A{ResizeSplit<Id>{{true}, SplitSize::fixed_first(10)}},
        A{OpenAt<Id>{"x", "e", side(Zone::Left)}},     A{Float<Id>{"b", {0, 0, 50, 50}}},
        A{Move<Id>{"s", "w", tab_before()}},
    };
    for (const auto& change : changes) {
        // Changing the copy leaves the original, and changing the original leaves the copy.
        L copy = original;
        ASSERT_TRUE(copy.apply_with_permissions(change, ALL_ALLOWED));
        // Without this check a change that did nothing would pass the whole loop.
        EXPECT_NE(copy, original);
        L again = original;
        // Here the copy is the one left alone and the layout it was made from is changed, the
        // reverse of the steps above.
        const L kept = again;
        ASSERT_TRUE(again.apply_with_permissions(change, ALL_ALLOWED));
        EXPECT_EQ(kept, original);
        EXPECT_EQ(again, copy) << "the same change gives the same layout";
    }
    // The take alters the right branch, while u sits in the left one. The write through the
    // pointer then has to reach `taken` alone, even in a part of the tree that the take had no
    // cause to touch.
    L taken = original;
    const L before_take = taken;
    ASSERT_TRUE(taken.take("e"));
    StackEntry<Id>* e = stack_entry_mut(*taken.root, Id("u"));
    ASSERT_TRUE(e);
    e->height = 5.0f;
    EXPECT_EQ(before_take, original) << "writing through an entry of one copy leaves the other";
}

}  // namespace
}  // namespace quarn_dock_test::tree
