#pragma once
// Layouts written out in tests: std::string panel ids and short builders.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn/ui/docking/model.h"

namespace quarn_dock_test {

using namespace quarn::ui::docking::model;
using Id = std::string;
using L = Layout<Id>;
using N = Node<Id>;
using A = Action<Id>;
using Loc = Location<Id>;
using Entry = StackEntry<Id>;

inline N t(std::vector<Id> panels, std::size_t active = 0) { return tabs<Id>(std::move(panels), active); }
inline N st(std::vector<Entry> entries) { return stack<Id>(std::move(entries)); }
inline N h(N a, N b, SplitSize size = SplitSize::ratio(0.5f)) {
    return split<Id>(SplitAxis::Horizontal, size, std::move(a), std::move(b));
}
inline N v(N a, N b, SplitSize size = SplitSize::ratio(0.5f)) {
    return split<Id>(SplitAxis::Vertical, size, std::move(a), std::move(b));
}
inline L layout(N root, std::vector<Floating<Id>> floating = {}) {
    L l;
    l.root = std::move(root);
    l.floating = std::move(floating);
    return l;
}
inline Floating<Id> win(std::vector<Id> panels, std::size_t active = 0, FloatRect rect = {10, 10, 200, 150}) {
    return {std::move(panels), active, rect};
}
inline Placement<Id> tab_before(std::optional<Id> before = std::nullopt) { return Placement<Id>::tab(std::move(before)); }
inline Placement<Id> side(Zone z) { return Placement<Id>::split(z); }

// An operation's outcome on `got` (a copy of `before`): the layout `after`, or `error` with
// the layout as it was.
inline void expect_outcome(const char* what, const DockResult<>& r, const L& got, const L& before,
                           const std::optional<L>& after, std::optional<DockError> error) {
    if (after) {
        ASSERT_TRUE(r) << what << ": " << message(r.error());
        EXPECT_EQ(got, *after) << what;
    } else {
        ASSERT_FALSE(r) << what;
        EXPECT_EQ(r.error(), error) << what;
        EXPECT_EQ(got, before) << what;
    }
}

inline const PermissionFn<Id> ALL_ALLOWED = [](const Id&) { return Permissions{}; };

// A right-leaning chain of `depth` nodes: splits down to one tab group.
inline N chain(std::size_t depth, std::size_t& next_panel) {
    if (depth <= 1) return t({"p" + std::to_string(next_panel++)});
    N rest = chain(depth - 1, next_panel);
    return h(t({"p" + std::to_string(next_panel++)}), std::move(rest));
}

// A balanced tree of `leaves` one-panel tab groups (2 × leaves − 1 nodes), panels from `first`.
inline N balanced(std::size_t leaves, std::size_t first = 0) {
    if (leaves == 1) return t({"p" + std::to_string(first)});
    const std::size_t left = leaves / 2;
    return h(balanced(left, first), balanced(leaves - left, first + left));
}

}  // namespace quarn_dock_test
