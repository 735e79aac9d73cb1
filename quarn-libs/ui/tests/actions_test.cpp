// The dock actions as transactions: what each does, what it is refused for, and that a
// refusal leaves the layout as it was.

#include <gtest/gtest.h>

#include "dock_layouts.h"

namespace quarn_dock_test::acts {
namespace {

using namespace quarn::ui::docking::model::actions;

// The values are passed by position into Permissions, so this parameter order must match its
// fields: four bools in a row would compile in the wrong order too.
Permissions none_but(bool movable, bool floatable, bool closable, bool tabbable) {
    return {movable, floatable, closable, tabbable};
}

// One row of a table. `after` decides how it is judged: when set, the action must succeed and
// `error` is not looked at, which is why such rows write `{}` there to reach `permissions`. When
// it is empty, `error` must be given, since a refusal never equals an absent error.
struct Case {
    const char* what;
    L before;
    A action;
    std::optional<L> after;  // none: refused with `error`, the layout unchanged
    std::optional<DockError> error = std::nullopt;
    PermissionFn<Id> permissions = ALL_ALLOWED;
};

// Each row acts on its own copy of `before`, so rows do not depend on their order. A failed ASSERT
// in expect_outcome leaves only that helper, so the remaining rows still run, and `what` tells
// them apart in the output.
void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        L l = c.before;
        expect_outcome(c.what, l.apply_with_permissions(c.action, c.permissions), l, c.before, c.after, c.error);
    }
}

// An open entry without a height of its own. In the rows where `s` leaves a stack it stays behind,
// so the expected layout still holds that stack.
const Entry OPEN_A{"a", true, std::nullopt};

// The rows fix which panel is asked for which permission. The moved panel needs movable, while the
// anchor needs tabbable only when its group is joined. Float needs both movable and floatable, so
// two rows withhold one of them each.
TEST(DockActions, Permissions) {
    // Denies everything to one panel and nothing to the others, so a refusal shows whose
    // permission was asked. Moving `a` under locked("b") can only fail on the anchor.
    const auto locked = [](Id id) {
        return [id](const Id& p) { return p == id ? none_but(false, false, false, false) : Permissions{}; };
    };
    const L two = layout(h(t({"a"}), t({"b"})));
    // In the row with Zone::Top, taking `a` out first collapses the horizontal split to `b`; the
    // new vertical split then has `a` as its first child. The activate row expects `two` itself,
    // because `a` is already the active tab of its group: it proves acceptance, not a change.
    run({
        {"close without closable", two, A{Close<Id>{"a"}}, std::nullopt, DockError::NotPermitted, locked("a")},
        {"activate needs nothing", two, A{Activate<Id>{"a"}}, two, {}, locked("a")},
        {"move without movable", two, A{Move<Id>{"a", "b", tab_before()}}, std::nullopt, DockError::NotPermitted,
         locked("a")},
        {"joining needs a tabbable anchor", two, A{Move<Id>{"a", "b", side(Zone::Center)}}, std::nullopt,
         DockError::NotPermitted, locked("b")},
        {"a side needs nothing of the anchor", two, A{Move<Id>{"a", "b", side(Zone::Top)}},
         layout(v(t({"a"}), t({"b"}))), {}, locked("b")},
        {"float without floatable", two, A{Float<Id>{"a", {0, 0, 50, 50}}}, std::nullopt, DockError::NotPermitted,
         [](const Id&) { return none_but(true, false, true, true); }},
        {"float without movable", two, A{Float<Id>{"a", {0, 0, 50, 50}}}, std::nullopt, DockError::NotPermitted,
         [](const Id&) { return none_but(false, true, true, true); }},
        {"open at an untabbable anchor", two, A{Open<Id>{"c", Id("b")}}, std::nullopt, DockError::NotPermitted,
         locked("b")},
        {"open without anchor needs nothing", L{}, A{Open<Id>{"c", std::nullopt}}, layout(t({"c"})), {},
         [](const Id&) { return none_but(false, false, false, false); }},
        {"move a window without movable", layout(t({"a"}), {win({"w"})}), A{MoveFloating<Id>{"w", {1, 2, 30, 40}}},
         std::nullopt, DockError::NotPermitted, locked("w")},
        {"resize and stack actions need nothing", layout(h(st({OPEN_A}), t({"b"}))),
         A{ResizeSplit<Id>{{}, SplitSize::fixed_first(100)}},
         layout(h(st({OPEN_A}), t({"b"}), SplitSize::fixed_first(100))), {},
         [](const Id&) { return none_but(false, false, false, false); }},
    });
}

// The anchor selects the destination group and `tab_before` the slot in it. Both must agree: with
// anchor `c`, a slot before `b` is refused because `b` belongs to another group.
TEST(DockActions, Move) {
    // Two panels on the left let `a` leave without emptying its group, so the split survives in
    // the expected layouts.
    const L abc = layout(h(t({"a", "b"}), t({"c"})));
    // A stack entry keeps its open state and height only when it lands in another stack; a tab
    // group takes the bare panel. In the side row the new inner split gets ratio 0.5 while the
    // outer one keeps its fixed 300. Appending `a` to {c} gives {c, a} with active index 1, the
    // moved panel.
    run({
        {"onto itself", abc, A{Move<Id>{"a", "a", tab_before()}}, std::nullopt, DockError::UnsupportedPlacement},
        {"before itself in its own group: no change", abc, A{Move<Id>{"a", "b", tab_before("a")}}, abc},
        {"before itself from another group", abc, A{Move<Id>{"a", "c", tab_before("a")}}, std::nullopt,
         DockError::UnsupportedPlacement},
        {"before a panel of another group", abc, A{Move<Id>{"a", "c", tab_before("b")}}, std::nullopt,
         DockError::DestinationMissing},
        {"to an anchor not there", abc, A{Move<Id>{"a", "zz", tab_before()}}, std::nullopt,
         DockError::DestinationMissing},
        {"of a panel not there", abc, A{Move<Id>{"zz", "c", tab_before()}}, std::nullopt, DockError::SourceMissing},
        {"to a side of a window's panel: stays", layout(t({"a", "b"}), {win({"w"})}),
         A{Move<Id>{"a", "w", side(Zone::Left)}}, std::nullopt, DockError::UnsupportedPlacement},
        {"reordering in a group", abc, A{Move<Id>{"b", "a", tab_before("a")}}, layout(h(t({"b", "a"}), t({"c"})))},
        {"into another group becomes active", abc, A{Move<Id>{"a", "c", tab_before()}},
         layout(h(t({"b"}), t({"c", "a"}, 1)))},
        {"a stack entry into a stack keeps its state",
         layout(h(st({{"s", false, 70.0f}, OPEN_A}), st({{"q", true, std::nullopt}}))),
         A{Move<Id>{"s", "q", tab_before()}},
         layout(h(st({OPEN_A}), st({{"q", true, std::nullopt}, {"s", false, 70.0f}})))},
        {"a stack entry into a tab group", layout(h(st({{"s", false, 70.0f}, OPEN_A}), t({"q"}))),
         A{Move<Id>{"s", "q", tab_before()}}, layout(h(st({OPEN_A}), t({"q", "s"}, 1)))},
        {"a stack entry to a side: a group at ratio 0.5",
         layout(h(st({{"s", false, 70.0f}, OPEN_A}), t({"q", "r"}), SplitSize::fixed_first(300))),
         A{Move<Id>{"s", "r", side(Zone::Right)}},
         layout(h(st({OPEN_A}), h(t({"q", "r"}), t({"s"})), SplitSize::fixed_first(300)))},
        {"into a window", layout(t({"a", "b"}), {win({"w"})}), A{Move<Id>{"a", "w", tab_before()}},
         layout(t({"b"}), {win({"w", "a"}, 1)})},
    });
}

TEST(DockActions, FloatCloseActivateAndMoveFloating) {
    // The window starts with `x` active, index 1, so activating `w` is visible as a change to 0.
    const L ab = layout(h(t({"a"}), t({"b"})), {win({"w", "x"}, 1)});
    // Removing the only panel of a split child puts the sibling in the split's place, and removing
    // the last panel of a window removes the window. A floated panel gets a new window after the
    // existing ones, so their order holds. MoveFloating finds its window through a panel in it,
    // here `x`; a docked panel therefore counts as a missing source.
    run({
        {"float: the window is last", ab, A{Float<Id>{"a", {10, 20, 300, 200}}},
         layout(t({"b"}), {win({"w", "x"}, 1), win({"a"}, 0, {10, 20, 300, 200})})},
        {"float with width 0", ab, A{Float<Id>{"a", {0, 0, 0, 100}}}, std::nullopt, DockError::BadGeometry},
        {"float beyond 1,000,000", ab, A{Float<Id>{"a", {1'000'001, 0, 10, 100}}}, std::nullopt,
         DockError::BadGeometry},
        {"float of a panel not there", ab, A{Float<Id>{"q", {0, 0, 10, 10}}}, std::nullopt, DockError::SourceMissing},
        {"float drops the stack state", layout(st({{"s", false, 50.0f}, OPEN_A})), A{Float<Id>{"s", {0, 0, 10, 10}}},
         layout(st({OPEN_A}), {win({"s"}, 0, {0, 0, 10, 10})})},
        {"close the only panel of a split child", ab, A{Close<Id>{"a"}}, layout(t({"b"}), {win({"w", "x"}, 1)})},
        {"close the last panel of a window", layout(t({"a"}), {win({"w"})}), A{Close<Id>{"w"}}, layout(t({"a"}))},
        {"close of a panel not there", ab, A{Close<Id>{"q"}}, std::nullopt, DockError::SourceMissing},
        {"activate a tab", layout(t({"a", "b"}, 1)), A{Activate<Id>{"a"}}, layout(t({"a", "b"}, 0))},
        {"activate expands a stack entry", layout(st({{"s", false, 50.0f}})), A{Activate<Id>{"s"}},
         layout(st({{"s", true, 50.0f}}))},
        {"activate in a window", ab, A{Activate<Id>{"w"}}, layout(h(t({"a"}), t({"b"})), {win({"w", "x"}, 0)})},
        {"activate of a panel not there", ab, A{Activate<Id>{"q"}}, std::nullopt, DockError::SourceMissing},
        {"move a window", ab, A{MoveFloating<Id>{"x", {5, 6, 70, 80}}},
         layout(h(t({"a"}), t({"b"})), {win({"w", "x"}, 1, {5, 6, 70, 80})})},
        {"move a window to a bad rect", ab, A{MoveFloating<Id>{"x", {5, 6, -70, 80}}}, std::nullopt,
         DockError::BadGeometry},
        {"move the window of a docked panel", ab, A{MoveFloating<Id>{"a", {5, 6, 70, 80}}}, std::nullopt,
         DockError::SourceMissing},
    });
}

// Open and OpenAt differ for a panel that is already in the layout. Open activates it where it is,
// so {a, b} keeps its order even with `b` as the anchor, while OpenAt moves it to the given place.
TEST(DockActions, OpenAndOpenAt) {
    const L ab = layout(h(t({"a"}), t({"b"}, 0)), {win({"w"})});
    // Leaving out the anchor works only while the tree is empty, where the panel becomes the root
    // group. With a tree present the same action has no destination. A panel put into a group also
    // becomes active: `c` before `x` in {w, x} gives {w, c, x} with index 1.
    run({
        {"open of a panel there only activates it", layout(t({"a", "b"}, 1)), A{Open<Id>{"a", Id("b")}},
         layout(t({"a", "b"}, 0))},
        {"open without anchor into a tree", ab, A{Open<Id>{"c", std::nullopt}}, std::nullopt,
         DockError::DestinationMissing},
        {"open without anchor into an empty tree", L{},
         A{Open<Id>{"c", std::nullopt}}, layout(t({"c"}))},
        {"open at the end of the anchor's group", ab, A{Open<Id>{"c", Id("b")}},
         layout(h(t({"a"}), t({"b", "c"}, 1)), {win({"w"})})},
        {"open into a window", ab, A{Open<Id>{"c", Id("w")}}, layout(h(t({"a"}), t({"b"})), {win({"w", "c"}, 1)})},
        {"open at an anchor not there", ab, A{Open<Id>{"c", Id("q")}}, std::nullopt, DockError::DestinationMissing},
        {"open at an anchor without a tree", L{}, A{Open<Id>{"c", Id("q")}}, std::nullopt,
         DockError::DestinationMissing},
        {"open-at below the anchor", ab, A{OpenAt<Id>{"c", "b", side(Zone::Bottom)}},
         layout(h(t({"a"}), v(t({"b"}), t({"c"}))), {win({"w"})})},
        {"open-at of a panel there moves it", ab, A{OpenAt<Id>{"a", "b", tab_before()}},
         layout(t({"b", "a"}, 1), {win({"w"})})},
        {"open-at before a panel of another group", ab, A{OpenAt<Id>{"c", "b", tab_before("a")}}, std::nullopt,
         DockError::DestinationMissing},
        {"open-at before a panel of the window", layout(t({"a"}), {win({"w", "x"})}),
         A{OpenAt<Id>{"c", "w", tab_before("x")}}, layout(t({"a"}), {win({"w", "c", "x"}, 1)})},
    });
}

TEST(DockActions, ResizeSplitAndStacks) {
    // A split path has one bool per level, false for the first child and true for the second. Here
    // {true} reaches the vertical split, {false} ends on the tab group of `a`, and {false, true}
    // would have to pass through that group.
    const L tree = layout(h(t({"a"}), v(st({{"s", false, std::nullopt}}), t({"b"}))), {win({"w"})});
    // Sixty-four steps are refused for their length before the layout is consulted: an empty
    // layout gives TooLarge as well, where a short path on it gives DestinationMissing.
    const std::vector<bool> too_long(64, true);
    // The stack actions look only for stack entries in the tree, so a tab or a window's panel is a
    // missing source although it exists. The rows with ratio 1.5 and height -1 name a valid
    // target, so their BadGeometry comes from the value alone.
    run({
        {"the root split", tree, A{ResizeSplit<Id>{{}, SplitSize::fixed_first(280)}},
         layout(h(t({"a"}), v(st({{"s", false, std::nullopt}}), t({"b"})), SplitSize::fixed_first(280)), {win({"w"})})},
        {"a split down the path", tree, A{ResizeSplit<Id>{{true}, SplitSize::fixed_second(20)}},
         layout(h(t({"a"}), v(st({{"s", false, std::nullopt}}), t({"b"}), SplitSize::fixed_second(20))),
                {win({"w"})})},
        {"64 steps", tree, A{ResizeSplit<Id>{too_long, SplitSize::ratio(0.5f)}}, std::nullopt, DockError::TooLarge},
        {"64 steps whatever the layout", L{}, A{ResizeSplit<Id>{too_long, SplitSize::ratio(0.5f)}}, std::nullopt,
         DockError::TooLarge},
        {"through a tab group", tree, A{ResizeSplit<Id>{{false, true}, SplitSize::ratio(0.5f)}}, std::nullopt,
         DockError::DestinationMissing},
        {"to a tab group", tree, A{ResizeSplit<Id>{{false}, SplitSize::ratio(0.5f)}}, std::nullopt,
         DockError::DestinationMissing},
        {"an empty path on a group root", layout(t({"a"})), A{ResizeSplit<Id>{{}, SplitSize::ratio(0.5f)}},
         std::nullopt, DockError::DestinationMissing},
        {"no root", L{}, A{ResizeSplit<Id>{{}, SplitSize::ratio(0.5f)}}, std::nullopt, DockError::DestinationMissing},
        {"ratio 1.5", tree, A{ResizeSplit<Id>{{}, SplitSize::ratio(1.5f)}}, std::nullopt, DockError::BadGeometry},
        {"open a stack entry", tree, A{SetStackOpen<Id>{"s", true}},
         layout(h(t({"a"}), v(st({{"s", true, std::nullopt}}), t({"b"}))), {win({"w"})})},
        {"size a stack entry", tree, A{ResizeStack<Id>{"s", 140.0f}},
         layout(h(t({"a"}), v(st({{"s", false, 140.0f}}), t({"b"}))), {win({"w"})})},
        {"open of a tab", tree, A{SetStackOpen<Id>{"a", true}}, std::nullopt, DockError::SourceMissing},
        {"open of a window's panel", tree, A{SetStackOpen<Id>{"w", true}}, std::nullopt, DockError::SourceMissing},
        {"size of a tab", tree, A{ResizeStack<Id>{"b", 10.0f}}, std::nullopt, DockError::SourceMissing},
        {"size of a window's panel", tree, A{ResizeStack<Id>{"w", 10.0f}}, std::nullopt, DockError::SourceMissing},
        {"a negative height", tree, A{ResizeStack<Id>{"s", -1.0f}}, std::nullopt, DockError::BadGeometry},
        {"no root for a stack", L{}, A{SetStackOpen<Id>{"s", true}}, std::nullopt, DockError::SourceMissing},
    });
    // Starts with a height of 99, because `s` in `tree` has none and clearing it there would
    // change nothing.
    L sized = layout(st({{"s", true, 99.0f}}));
    ASSERT_TRUE(sized.apply_with_permissions(A{ResizeStack<Id>{"s", std::nullopt}}, ALL_ALLOWED));
    EXPECT_EQ(sized, layout(st({{"s", true, std::nullopt}}))) << "an absent height clears it";
}

TEST(DockActions, AnInvalidLayoutGivesItsErrorAndStays) {
    // Active index 3 in a group of one panel breaks the layout before any action is applied.
    const L invalid = layout(h(t({"a"}, 3), t({"b"})));
    // Closing `b` and resizing the root split do not touch the broken group, so their refusal
    // shows that the whole layout is checked and not just the action's target. Activating `a` is
    // refused too, although it names a panel of that very group.
    const A every[] = {A{Activate<Id>{"a"}}, A{Close<Id>{"b"}}, A{ResizeSplit<Id>{{}, SplitSize::ratio(0.2f)}}};
    for (const auto& a : every) {
        L l = invalid;
        EXPECT_EQ(l.apply_with_permissions(a, ALL_ALLOWED).error(), DockError::ActiveOutOfBounds);
        EXPECT_EQ(l, invalid);
    }
}

TEST(DockActions, AFailureAfterAPartialChangeLeavesTheLayout) {
    // The moved panel is taken out of the copy before the insertion fails.
    const L base = layout(t({"a", "b"}), {win({"w"})});
    L l = base;
    EXPECT_EQ(l.apply_with_permissions(A{Move<Id>{"a", "w", side(Zone::Right)}}, ALL_ALLOWED).error(),
              DockError::UnsupportedPlacement);
    // Comparing the whole layout is what proves the rollback, as the error alone would be the same
    // if `a` had been lost.
    EXPECT_EQ(l, base);
    // Without the transaction, the partial change stays.
    L inner = base;
    // The same action through apply_inner fails as well, but works directly on `inner`.
    EXPECT_FALSE(inner.apply_inner(A{Move<Id>{"a", "w", side(Zone::Right)}}));
    // `a` is now in neither the tree nor the window. A caller of apply_inner must therefore work
    // on a copy that it can drop on failure.
    EXPECT_EQ(inner, layout(t({"b"}), {win({"w"})}));
}

}  // namespace
}  // namespace quarn_dock_test::acts
