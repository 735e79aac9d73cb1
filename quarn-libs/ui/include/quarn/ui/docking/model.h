#pragma once
// The dock layout: a tree of splits, tab groups and collapsible stacks, the floating panel
// windows beside it, where a removed panel was, the limits a layout is kept in, the tree
// operations and the user's actions applied as transactions. Generic over the panel id: a
// small copyable value with equality and std::hash.
//
// The workings are in model_workings.h; this library compiles them for std::string ids
// (extern templates below). A program with ids of its own includes model_workings.h in one
// unit and instantiates `Layout<Id>` and `Tree<Id>` there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "quarn/ui/docking/owned.h"
#include "quarn/ui/layout/geometry.h"

namespace quarn::ui::docking::model {

using layout::geometry::SizeKind;
using layout::geometry::SplitAxis;
using layout::geometry::SplitSize;

// The limits every valid layout keeps.
inline constexpr std::size_t MAX_WINDOWS = 4096;
inline constexpr std::size_t MAX_NODES = 8192;
inline constexpr std::size_t MAX_DEPTH = 64;
inline constexpr std::size_t MAX_GROUP_PANELS = 4096;
inline constexpr std::size_t MAX_PANELS = 4096;
inline constexpr std::size_t MAX_PATH_STEPS = 63;
inline constexpr float MAX_EXTENT = layout::geometry::MAX_EXTENT;

enum class Zone : std::uint8_t { Center, Left, Right, Top, Bottom };

enum class DockError : std::uint8_t {
    TooLarge, DuplicatePanel, SourceMissing, DestinationMissing, ActiveOutOfBounds, BadGeometry,
    UnsupportedPlacement, NotPermitted
};
// Its display text, which is also its string form.
std::string_view message(DockError e);

template <class T = void>
using DockResult = std::expected<T, DockError>;

// x, y, width, height in points.
using FloatRect = std::array<float, 4>;

template <class P>
struct StackEntry {
    P panel{};
    bool open = true;
    std::optional<float> height;  // absent: the surface's default height
    friend bool operator==(const StackEntry&, const StackEntry&) = default;
};

template <class P>
struct Node;

template <class P>
struct Split {
    SplitAxis axis = SplitAxis::Horizontal;
    SplitSize size;
    Owned<Node<P>> first, second;
    friend bool operator==(const Split&, const Split&) = default;
};

template <class P>
struct Tabs {
    std::vector<P> panels;
    std::size_t active = 0;
    friend bool operator==(const Tabs&, const Tabs&) = default;
};

template <class P>
struct Stack {
    std::vector<StackEntry<P>> entries;  // top to bottom
    friend bool operator==(const Stack&, const Stack&) = default;
};

// A new node is an empty tab group (a default split would own default children without end).
template <class P>
struct Node {
    std::variant<Tabs<P>, Stack<P>, Split<P>> value;
    friend bool operator==(const Node&, const Node&) = default;
};

template <class P>
struct Floating {
    std::vector<P> panels;  // the window's tabs
    std::size_t active = 0;
    FloatRect rect{};
    friend bool operator==(const Floating&, const Floating&) = default;
};

template <class P>
struct Layout;

// Joining the anchor's group in front of `before` (at the end when it is absent or not there).
template <class P>
struct TabPlacement {
    std::optional<P> before;
    friend bool operator==(const TabPlacement&, const TabPlacement&) = default;
};

template <class P>
struct Placement {
    // `Zone`: `Center` joins the anchor's group right after the anchor; a side puts the panel
    // into a new group beside the anchor's whole group.
    std::variant<TabPlacement<P>, Zone> value;

    static Placement tab(std::optional<P> before = std::nullopt) { return {TabPlacement<P>{std::move(before)}}; }
    static Placement split(Zone zone) { return {zone}; }
    const TabPlacement<P>* as_tab() const { return std::get_if<TabPlacement<P>>(&value); }
    const Zone* as_split() const { return std::get_if<Zone>(&value); }
    friend bool operator==(const Placement&, const Placement&) = default;
};

// A stack entry's open state and height.
using StackState = std::pair<bool, std::optional<float>>;

// Where a removed panel was.
template <class P>
struct Location {
    std::optional<FloatRect> floating;  // it was in a floating window with this rectangle
    std::optional<P> anchor;            // a panel next to it
    Placement<P> placement;             // relative to the anchor
    std::optional<SplitSize> size;      // of the split that separated its group from `sibling`
    std::optional<StackState> stack;    // it was a stack entry in that state
    std::vector<P> sibling;             // the panels on the other side of that split
    friend bool operator==(const Location&, const Location&) = default;
};

struct Permissions {
    bool movable = true;    // may be moved, and its floating window moved
    bool floatable = true;  // may be put into a floating window
    bool closable = true;
    bool tabbable = true;  // other panels may join its group
    friend constexpr bool operator==(const Permissions&, const Permissions&) = default;
};

template <class P>
using PermissionFn = std::function<Permissions(const P&)>;

// ---- actions ------------------------------------------------------------------------------

namespace actions {

template <class P>
struct Move {
    P panel{}, anchor{};
    Placement<P> placement;
    friend bool operator==(const Move&, const Move&) = default;
};
template <class P>
struct Float {
    P panel{};
    FloatRect rect{};
    friend bool operator==(const Float&, const Float&) = default;
};
template <class P>
struct Close {
    P panel{};
    friend bool operator==(const Close&, const Close&) = default;
};
template <class P>
struct Activate {
    P panel{};
    friend bool operator==(const Activate&, const Activate&) = default;
};
template <class P>
struct Open {
    P panel{};
    std::optional<P> anchor;
    friend bool operator==(const Open&, const Open&) = default;
};
template <class P>
struct OpenAt {
    P panel{}, anchor{};
    Placement<P> placement;
    friend bool operator==(const OpenAt&, const OpenAt&) = default;
};
template <class P>
struct MoveFloating {
    P panel{};
    FloatRect rect{};
    friend bool operator==(const MoveFloating&, const MoveFloating&) = default;
};
// `path`: from the root, false for a split's first child, true for its second.
template <class P>
struct ResizeSplit {
    std::vector<bool> path;
    SplitSize size;
    friend bool operator==(const ResizeSplit&, const ResizeSplit&) = default;
};
template <class P>
struct SetStackOpen {
    P panel{};
    bool open = true;
    friend bool operator==(const SetStackOpen&, const SetStackOpen&) = default;
};
template <class P>
struct ResizeStack {
    P panel{};
    std::optional<float> height;
    friend bool operator==(const ResizeStack&, const ResizeStack&) = default;
};

}  // namespace actions

template <class P>
struct Action {
    std::variant<actions::Move<P>, actions::Float<P>, actions::Close<P>, actions::Activate<P>, actions::Open<P>,
                 actions::OpenAt<P>, actions::MoveFloating<P>, actions::ResizeSplit<P>, actions::SetStackOpen<P>,
                 actions::ResizeStack<P>>
        value;
    friend bool operator==(const Action&, const Action&) = default;
};

// ---- value checks ---------------------------------------------------------------------------

bool valid_rect(float x, float y, float width, float height);
inline bool valid_rect(const FloatRect& r) { return valid_rect(r[0], r[1], r[2], r[3]); }
bool valid_size(SplitSize size);
bool valid_height(std::optional<float> height);

// ---- the layout -------------------------------------------------------------------------------

template <class P>
struct Layout {
    std::optional<Node<P>> root;  // absent: nothing is docked
    std::vector<Floating<P>> floating;

    // The first broken limit, in the fixed order of the checks; walks without recursion.
    DockResult<> validate() const;
    // The panels of the tree depth-first, then of the windows.
    std::vector<P> panels() const;
    bool same_group(const P& a, const P& b) const;
    // The panel's entry, removed; none when the layout does not hold it.
    std::optional<StackEntry<P>> take(const P& panel);
    DockResult<> insert(const StackEntry<P>& entry, const P& anchor, const Placement<P>& placement);
    // Puts a removed panel back; the layout is unchanged on failure.
    DockResult<> restore(const P& panel, const Location<P>& location);

    // Without permission checks or the final validation, in place (callers work on a copy).
    DockResult<> apply_inner(const Action<P>& action);
    // A transaction: the layout changes only when the action is permitted, succeeds and
    // leaves a valid layout.
    DockResult<> apply_with_permissions(const Action<P>& action, const PermissionFn<P>& permissions);

    friend bool operator==(const Layout&, const Layout&) = default;
};

// The operations on a subtree; they search depth-first, the first child before the second,
// and run only on layouts that passed `validate` (they recurse).
template <class P>
struct Tree {
    struct Removal {
        std::optional<Node<P>> node;  // what takes the subtree's place
        std::optional<StackEntry<P>> entry;
    };

    static std::optional<P> first_panel(const Node<P>& node);
    static void node_members(const Node<P>& node, std::vector<P>& out);
    static std::optional<Location<P>> node_location(const Node<P>& node, const P& panel);
    static bool insert_node(Node<P>& node, const StackEntry<P>& entry, const P& anchor, const Placement<P>& placement);
    static Removal remove_node(Node<P> node, const P& panel);
    // Valid until the layout is next copied or changed: a copy shares the unchanged nodes.
    static StackEntry<P>* stack_entry_mut(Node<P>& node, const P& panel);
    static bool activate(Node<P>& node, const P& panel);
    static void restore_stack_kind(Node<P>& node, const P& panel);
    static bool restore_parent_size(Node<P>& node, const P& panel, SplitSize size);
    static bool restore_around_subtree(Node<P>& node, const P& panel, const std::unordered_set<P>& sibling, Zone zone,
                                       SplitSize size);
};

template <class P>
std::optional<P> first_panel(const Node<P>& node) {
    return Tree<P>::first_panel(node);
}
template <class P>
void node_members(const Node<P>& node, std::vector<P>& out) {
    Tree<P>::node_members(node, out);
}
template <class P>
std::optional<Location<P>> node_location(const Node<P>& node, const P& panel) {
    return Tree<P>::node_location(node, panel);
}
template <class P>
bool insert_node(Node<P>& node, const StackEntry<P>& entry, const P& anchor, const Placement<P>& placement) {
    return Tree<P>::insert_node(node, entry, anchor, placement);
}
template <class P>
typename Tree<P>::Removal remove_node(Node<P> node, const P& panel) {
    return Tree<P>::remove_node(std::move(node), panel);
}
template <class P>
StackEntry<P>* stack_entry_mut(Node<P>& node, const P& panel) {
    return Tree<P>::stack_entry_mut(node, panel);
}
template <class P>
bool activate(Node<P>& node, const P& panel) {
    return Tree<P>::activate(node, panel);
}

// Node builders, for layouts written out in code.
template <class P>
Node<P> tabs(std::vector<P> panels, std::size_t active = 0) {
    return {Tabs<P>{std::move(panels), active}};
}
template <class P>
Node<P> stack(std::vector<StackEntry<P>> entries) {
    return {Stack<P>{std::move(entries)}};
}
template <class P>
Node<P> split(SplitAxis axis, SplitSize size, Node<P> first, Node<P> second) {
    Node<P> out;
    auto& s = out.value.template emplace<Split<P>>();
    s.axis = axis;
    s.size = size;
    *s.first = std::move(first);
    *s.second = std::move(second);
    return out;
}

extern template struct Layout<std::string>;
extern template struct Tree<std::string>;

}  // namespace quarn::ui::docking::model
