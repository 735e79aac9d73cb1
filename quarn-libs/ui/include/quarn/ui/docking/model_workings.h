/*
 * Edits and checks a docking layout: a binary tree of splits whose leaves are tab groups or
 * stacks, plus a list of floating windows with tabs. The guarded ways in, apply_with_permissions
 * and restore, validate the layout, change a copy, validate that and only then replace the
 * original, so a failed call leaves the layout as it was. The inner steps, apply_inner, take and
 * insert, edit in place and can stop halfway, so they rely on that copy. Validating first also
 * bounds the tree's depth, on which the recursive helpers depend. Group lookups read through const
 * nodes to find a path and then write along that path alone, which keeps the other subtrees shared
 * between copies.
 */
#pragma once
// The workings of the layout model (model.h): included by the unit that instantiates it for
// a panel id type.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "quarn/ui/docking/model.h"

namespace quarn::ui::docking::model {

namespace detail {

// The first match wins. A missing panel gives nullopt, so a caller must test the result or know
// beforehand that the panel is there.
template <class P>
std::optional<std::size_t> index_of(const std::vector<P>& panels, const P& panel) {
    const auto it = std::find(panels.begin(), panels.end(), panel);
    if (it == panels.end()) return std::nullopt;
    return static_cast<std::size_t>(it - panels.begin());
}

// Matches on the panel id alone; an entry's open state and height play no part.
template <class P>
std::optional<std::size_t> entry_index(const std::vector<StackEntry<P>>& entries, const P& panel) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].panel == panel) return i;
    return std::nullopt;
}

// Takes the panel at `i` out of a tab list; the active tab stays the panel it was, or, when
// the removed one was active (or `active` was out of range), the one that took its place.
template <class P>
void erase_tab(std::vector<P>& panels, std::size_t& active, std::size_t i) {
    // Taken before the erase, because `active` has to be judged against the old list.
    const std::size_t before = panels.size();
    panels.erase(panels.begin() + static_cast<std::ptrdiff_t>(i));
    // With A B C D and active 2, removing index 0 moves active to 1, which is still C, and
    // removing index 3 leaves it at 2.
    if (active < before && active != i) {
        if (active > i) --active;
    } else {
        // With four tabs and active 3, removing 3 gives min(3, 2) = 2, the new last tab. An
        // emptied list gets 0, the one value validate accepts for an empty tab group.
        active = panels.empty() ? 0 : std::min(i, panels.size() - 1);
    }
}

// Where a tab or stack placement puts a panel in a group of `panels` ids.
template <class P, class IdAt>
std::size_t group_position(std::size_t count, IdAt id_at, const P& anchor, const Placement<P>& placement) {
    // Reads ids through `id_at`, so that plain tab lists and stack entries share one search.
    auto find = [&](const P& p) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < count; ++i)
            if (id_at(i) == p) return i;
        return std::nullopt;
    };
    if (const TabPlacement<P>* tab = placement.as_tab()) {
        // In A B C with `before` set to B the result is 1, and inserting there puts the panel
        // ahead of B. A `before` that isn't in the group falls through to the end of the list.
        if (tab->before) {
            if (auto at = find(*tab->before)) return *at;
        }
        return count;
    }
    // Center: right after the anchor.
    const auto at = find(anchor);
    // Both callers deal with the side zones beforehand, so a split placement that gets here means
    // Center. An anchor at index 0 of three gives 1.
    return at ? *at + 1 : count;
}

inline bool is_side(const Zone z) { return z != Zone::Center; }

// Wraps `old` and a new one-tab group in a split. `size` goes to the split unchanged whichever
// child is the new one, so a size read from a split fits again when the panel returns to the same
// side. `old` is taken by value so that a caller can move a node in and assign the result back to
// that same node.
template <class P>
Node<P> beside(Node<P> old, const P& panel, Zone zone, SplitSize size) {
    const SplitAxis axis = zone == Zone::Left || zone == Zone::Right ? SplitAxis::Horizontal : SplitAxis::Vertical;
    Node<P> fresh = tabs<P>({panel}, 0);
    if (zone == Zone::Left || zone == Zone::Top) return split<P>(axis, size, std::move(fresh), std::move(old));
    return split<P>(axis, size, std::move(old), std::move(fresh));
}

// The panels seen by a walk, by address and hash: open addressing over pointers into the
// layout, so that recording one copies and allocates nothing, and a panel is hashed once.
template <class P>
class SeenPanels {
public:
    // The slot count must stay a power of two, since `place` uses size - 1 as a bit mask; `grow`
    // keeps this by doubling.
    SeenPanels() : slots_(64) {}
    // False when an equal panel was seen before.
    bool insert(const P& panel) {
        // Keeps the table at most half full, so a probe always meets an empty slot and ends. With
        // 64 slots the 33rd panel triggers growth, as 33 * 2 = 66 exceeds 64.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        // Only the address is stored, so the layout must not change while this set is in use.
        if (!place(slots_, {std::hash<P>{}(panel), &panel})) return false;
        ++count_;
        return true;
    }

private:
    // A null `panel` marks a free slot; the hash is kept so that growing needn't compute it again.
    struct Slot {
        std::size_t hash = 0;
        const P* panel = nullptr;
    };
    // Linear probing with wrap-around. The loop has no exit of its own for a full table and counts
    // on the load limit in `insert`.
    static bool place(std::vector<Slot>& slots, Slot entry) {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = entry.hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (!slot.panel) {
                slot = entry;
                return true;
            }
            // The cheap hash comparison comes first, so panels are compared only when their hashes
            // agree.
            if (slot.hash == entry.hash && *slot.panel == *entry.panel) return false;
        }
    }
    // Every slot is placed anew, because the wider mask can send the same hash elsewhere. The
    // entries are already distinct, so the result of `place` needs no check.
    void grow() {
        std::vector<Slot> next(slots_.size() * 2);
        for (const Slot& s : slots_)
            if (s.panel) place(next, s);
        slots_.swap(next);
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// Whether `found(group)` holds for a tab group or stack of the tree (depth first, without
// recursion) or for a floating window's tabs; `found` takes a Tabs, a Stack or a Floating.
template <class P, class Found>
bool any_group(const Layout<P>& layout, Found found) {
    if (layout.root) {
        std::vector<const Node<P>*> pending{&*layout.root};
        while (!pending.empty()) {
            const Node<P>* node = pending.back();
            pending.pop_back();
            if (const auto* s = std::get_if<Split<P>>(&node->value)) {
                // The second child is pushed first so that the first child is popped, and visited,
                // first.
                pending.push_back(&*s->second);
                pending.push_back(&*s->first);
            } else if (const auto* t = std::get_if<Tabs<P>>(&node->value)) {
                if (found(*t)) return true;
            } else if (found(std::get<Stack<P>>(node->value))) {
                return true;
            }
        }
    }
    for (const auto& w : layout.floating)
        if (found(w)) return true;
    return false;
}

// These overloads cover the three kinds of group, so one generic lambda can serve any_group for
// tabs, windows and stacks alike.
template <class P>
bool group_has(const Tabs<P>& g, const P& p) {
    return index_of(g.panels, p).has_value();
}
template <class P>
bool group_has(const Floating<P>& g, const P& p) {
    return index_of(g.panels, p).has_value();
}
template <class P>
bool group_has(const Stack<P>& g, const P& p) {
    return entry_index(g.entries, p).has_value();
}

// Whether the layout holds `panel`, in its tree or a window.
template <class P>
bool holds(const Layout<P>& layout, const P& panel) {
    return any_group(layout, [&](const auto& g) { return group_has(g, panel); });
}

// The steps from `node` to the first group, depth first, that `hit` picks (const: nothing
// shared is copied on the way).
template <class P, class Hit>
bool path_to(const Node<P>& node, const Hit& hit, std::vector<bool>& path) {
    if (const auto* s = std::get_if<Split<P>>(&node.value)) {
        // A step is false for the first child and true for the second, the same coding walk and
        // ResizeSplit use. A group that is the first child of the root's second child gets the
        // path {true, false}.
        path.push_back(false);
        if (path_to(*s->first, hit, path)) return true;
        path.back() = true;
        if (path_to(*s->second, hit, path)) return true;
        // A failed search leaves `path` as it was on entry, so the caller can go on to try its
        // other child.
        path.pop_back();
        return false;
    }
    return hit(node);
}

// The node at the end of `path`, written through on the way: only these nodes stop being
// shared with copies of the layout.
template <class P>
Node<P>& walk(Node<P>& node, const std::vector<bool>& path) {
    Node<P>* at = &node;
    for (const bool second : path) {
        // std::get throws if a step starts at a group, so the path must come from path_to on this
        // same tree.
        auto& s = std::get<Split<P>>(at->value);
        at = second ? &*s.second : &*s.first;
    }
    return *at;
}

// The first group of the subtree (depth first) that `hit` picks, made writable; null when none.
template <class P, class Hit>
Node<P>* find_group(Node<P>& node, const Hit& hit) {
    std::vector<bool> path;
    // The whole search runs on the const view, and non-const access starts only once a match is
    // certain. A miss therefore unshares nothing.
    if (!path_to(std::as_const(node), hit, path)) return nullptr;
    return &walk(node, path);
}

// Gives false for a split even when the panel lies somewhere below it, since the searches want the
// group itself.
template <class P>
bool group_holds(const Node<P>& node, const P& panel) {
    if (const auto* t = std::get_if<Tabs<P>>(&node.value)) return group_has(*t, panel);
    if (const auto* st = std::get_if<Stack<P>>(&node.value)) return group_has(*st, panel);
    return false;
}

// Which subtrees a removal must change (those holding the panel or an empty group), in
// preorder, with each subtree's node count: the removal then writes through those only.
struct RemovalMarks {
    // Node count of the subtree that starts at each preorder index, its own root included.
    std::vector<std::uint32_t> size;
    // Same indexing as `size`; false means the whole subtree can be left alone.
    std::vector<bool> touched;
};

// Appends one record per node in preorder, and prune_marked finds its way by those indexes. The
// tree must not change between the two calls.
template <class P>
bool mark_removal(const Node<P>& node, const P& panel, RemovalMarks& marks) {
    const std::size_t i = marks.size.size();
    // The slot is reserved before the children are visited, so that a parent comes ahead of its
    // subtree; the real values are filled in at the end.
    marks.size.push_back(0);
    marks.touched.push_back(false);
    bool touched = false;
    if (const auto* s = std::get_if<Split<P>>(&node.value)) {
        // Both children are visited into separate variables rather than joined by ||, which would
        // skip the second one and leave its records out.
        const bool first = mark_removal(*s->first, panel, marks);
        const bool second = mark_removal(*s->second, panel, marks);
        touched = first || second;
    } else if (const auto* t = std::get_if<Tabs<P>>(&node.value)) {
        touched = t->panels.empty() || group_has(*t, panel);
    } else {
        const auto& st = std::get<Stack<P>>(node.value);
        touched = st.entries.empty() || group_has(st, panel);
    }
    // For a split of A and a split of B and C the sizes come out as 5, 1, 3, 1, 1.
    marks.size[i] = static_cast<std::uint32_t>(marks.size.size() - i);
    marks.touched[i] = touched;
    return touched;
}

// Returns true when the subtree at `node` is empty and its parent should drop it. `i` must be the
// preorder index of `node` in `marks`. `removed` is shared by the whole recursion and receives the
// panel's entry.
template <class P>
bool prune_marked(Node<P>& node, std::size_t i, const RemovalMarks& marks, const P& panel,
                  std::optional<StackEntry<P>>& removed) {
    if (!marks.touched[i]) return false;
    if (auto* s = std::get_if<Split<P>>(&node.value)) {
        // The first child follows its parent directly and the second starts after the first
        // child's whole subtree. With sizes 5, 1, 3, 1, 1 the root's children are at 1 and 1 + 1 =
        // 2.
        const std::size_t first_at = i + 1, second_at = first_at + marks.size[first_at];
        // The mark is tested before the child is dereferenced as writable, so an unmarked child
        // stays shared.
        const bool first_empty = marks.touched[first_at] && prune_marked(*s->first, first_at, marks, panel, removed);
        const bool second_empty =
            marks.touched[second_at] && prune_marked(*s->second, second_at, marks, panel, removed);
        if (first_empty && second_empty) return true;
        if (first_empty || second_empty) {
            // The surviving child is owned by the split being replaced, so it is moved to a local
            // first; assigning it straight over `node` would destroy the source during the
            // assignment.
            Node<P> kept = std::move(first_empty ? *s->second : *s->first);
            node = std::move(kept);
        }
        return false;
    }
    if (auto* t = std::get_if<Tabs<P>>(&node.value)) {
        if (t->panels.empty()) return true;
        const auto at = index_of(t->panels, panel);
        // Once an entry has been removed, a further occurrence of the panel is left where it is.
        if (!at || removed) return false;
        erase_tab(t->panels, t->active, *at);
        // Tabs carry no open state or height, so the entry is made up as open with no height.
        removed = StackEntry<P>{panel, true, std::nullopt};
        return t->panels.empty();
    }
    auto& entries = std::get<Stack<P>>(node.value).entries;
    if (entries.empty()) return true;
    const auto at = entry_index(entries, panel);
    if (!at || removed) return false;
    // A stack entry moves out whole, so its open state and height go along if it is inserted into
    // another stack.
    removed = std::move(entries[*at]);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*at));
    return entries.empty();
}

// Takes `panel` out of the subtree in place; whether the subtree is now empty (to be dropped).
// Empty groups met on the way are pruned too.
template <class P>
bool prune(Node<P>& node, const P& panel, std::optional<StackEntry<P>>& removed) {
    // Marking reads the tree through const access. When the panel is absent and no group is empty,
    // the root's mark is false and nothing gets written.
    RemovalMarks marks;
    mark_removal(std::as_const(node), panel, marks);
    return prune_marked(node, 0, marks, panel, removed);
}

}  // namespace detail

// ---- validate and panels ------------------------------------------------------------------------

template <class P>
DockResult<> Layout<P>::validate() const {
    if (floating.size() > MAX_WINDOWS) return std::unexpected(DockError::TooLarge);
    detail::SeenPanels<P> seen;
    std::size_t occurrences = 0;
    // Counts panels over the tree and the windows together. The limit is tested before the insert,
    // so at the limit even a duplicate is reported as TooLarge.
    auto record = [&](const P& p) -> DockResult<> {
        if (occurrences == MAX_PANELS) return std::unexpected(DockError::TooLarge);
        if (!seen.insert(p)) return std::unexpected(DockError::DuplicatePanel);
        ++occurrences;
        return {};
    };
    if (root) {
        // An explicit stack rather than recursion, because the depth of the tree is exactly what
        // hasn't been checked yet.
        std::vector<std::pair<const Node<P>*, std::size_t>> pending;
        // Each split takes one entry off and puts two on, and a node deeper than MAX_DEPTH ends
        // the walk, so at most MAX_DEPTH + 1 entries wait at once.
        pending.reserve(2 * MAX_DEPTH);
        pending.emplace_back(&*root, 1);
        std::size_t visited = 0;
        while (!pending.empty()) {
            // Copied out rather than bound by reference, as pop_back destroys the entry.
            const auto [node, depth] = pending.back();
            pending.pop_back();
            ++visited;
            if (depth > MAX_DEPTH || visited > MAX_NODES) return std::unexpected(DockError::TooLarge);
            if (const auto* s = std::get_if<Split<P>>(&node->value)) {
                if (!valid_size(s->size)) return std::unexpected(DockError::BadGeometry);
                pending.emplace_back(&*s->second, depth + 1);
                pending.emplace_back(&*s->first, depth + 1);
            } else if (const auto* t = std::get_if<Tabs<P>>(&node->value)) {
                if (t->panels.size() > MAX_GROUP_PANELS) return std::unexpected(DockError::TooLarge);
                // An empty tab group is allowed as long as active is 0. Otherwise active must be a
                // real index: with three panels 2 passes and 3 fails.
                if ((!t->panels.empty() || t->active != 0) && t->active >= t->panels.size())
                    return std::unexpected(DockError::ActiveOutOfBounds);
                for (const P& p : t->panels)
                    if (auto r = record(p); !r) return r;
            } else {
                const auto& st = std::get<Stack<P>>(node->value);
                if (st.entries.size() > MAX_GROUP_PANELS) return std::unexpected(DockError::TooLarge);
                for (const auto& e : st.entries) {
                    if (!valid_height(e.height)) return std::unexpected(DockError::BadGeometry);
                    if (auto r = record(e.panel); !r) return r;
                }
            }
        }
    }
    for (const auto& w : floating) {
        // Unlike a tab group in the tree, a floating window may not be empty.
        if (!valid_rect(w.rect) || w.panels.empty()) return std::unexpected(DockError::BadGeometry);
        if (w.panels.size() > MAX_GROUP_PANELS) return std::unexpected(DockError::TooLarge);
        if (w.active >= w.panels.size()) return std::unexpected(DockError::ActiveOutOfBounds);
        for (const P& p : w.panels)
            if (auto r = record(p); !r) return r;
    }
    return {};
}

template <class P>
std::vector<P> Layout<P>::panels() const {
    // Lists the tree first, depth first, then the windows in order. It doesn't validate, so the
    // limits on nodes, windows and panels keep the work bounded even for a layout that would fail
    // validation; whatever lies beyond them is left out and duplicates are kept.
    std::vector<P> out;
    auto add = [&](const P& p) {
        if (out.size() < MAX_PANELS) out.push_back(p);
    };
    if (root) {
        std::vector<const Node<P>*> pending{&*root};
        std::size_t visited = 0;
        while (!pending.empty() && visited < MAX_NODES) {
            const Node<P>* node = pending.back();
            pending.pop_back();
            ++visited;
            if (const auto* s = std::get_if<Split<P>>(&node->value)) {
                pending.push_back(&*s->second);
                pending.push_back(&*s->first);
            } else if (const auto* t = std::get_if<Tabs<P>>(&node->value)) {
                for (const P& p : t->panels) add(p);
            } else {
                for (const auto& e : std::get<Stack<P>>(node->value).entries) add(e.panel);
            }
        }
    }
    const std::size_t windows = std::min(floating.size(), MAX_WINDOWS);
    for (std::size_t i = 0; i < windows; ++i)
        for (const P& p : floating[i].panels) add(p);
    return out;
}

template <class P>
bool Layout<P>::same_group(const P& a, const P& b) const {
    // Both panels must be in one and the same tab group, stack or window; being on two sides of a
    // split doesn't count. A panel that the layout holds shares a group with itself.
    return detail::any_group(*this, [&](const auto& g) { return detail::group_has(g, a) && detail::group_has(g, b); });
}

// ---- take and insert ------------------------------------------------------------------------------

template <class P>
std::optional<StackEntry<P>> Layout<P>::take(const P& panel) {
    std::optional<StackEntry<P>> removed;
    // An emptied tree becomes no root at all, which is the state Open and restore require before
    // they place a panel without an anchor.
    if (root && detail::prune(*root, panel, removed)) root.reset();
    // A panel found in the tree is done with here; the windows are searched only when the tree
    // didn't hold it.
    if (removed) return removed;
    for (auto& w : floating) {
        if (const auto i = detail::index_of(w.panels, panel)) {
            detail::erase_tab(w.panels, w.active, *i);
            removed = StackEntry<P>{panel, true, std::nullopt};
            break;
        }
    }
    // Runs after the loop, since erasing windows inside it would invalidate the iteration. It
    // drops the window whose last tab was just taken, because validate rejects empty windows.
    std::erase_if(floating, [](const Floating<P>& w) { return w.panels.empty(); });
    return removed;
}

template <class P>
DockResult<> Layout<P>::insert(const StackEntry<P>& entry, const P& anchor, const Placement<P>& placement) {
    // Expects the panel to be out of the layout already, and doesn't check for it. Windows are
    // searched for the anchor before the tree.
    for (auto& w : floating) {
        if (!detail::index_of(w.panels, anchor)) continue;
        // A window holds just one list of tabs, so there is nothing in it to split.
        if (const Zone* z = placement.as_split(); z && detail::is_side(*z))
            return std::unexpected(DockError::UnsupportedPlacement);
        const std::size_t at = detail::group_position<P>(
            w.panels.size(), [&](std::size_t i) -> const P& { return w.panels[i]; }, anchor, placement);
        w.panels.insert(w.panels.begin() + static_cast<std::ptrdiff_t>(at), entry.panel);
        // The inserted panel becomes the visible tab. A window stores ids only, so the entry's
        // open state and height end here.
        w.active = at;
        return {};
    }
    if (!root || !Tree<P>::insert_node(*root, entry, anchor, placement))
        return std::unexpected(DockError::DestinationMissing);
    return {};
}

// ---- restore ---------------------------------------------------------------------------------------

template <class P>
DockResult<> Layout<P>::restore(const P& panel, const Location<P>& location) {
    // Besides refusing a bad layout, this bounds the depth for the recursive tree functions called
    // below.
    if (auto v = validate(); !v) return v;
    if (detail::holds(*this, panel)) return std::unexpected(DockError::DuplicatePanel);
    if (location.size && !valid_size(*location.size)) return std::unexpected(DockError::BadGeometry);
    if (location.stack && !valid_height(location.stack->second)) return std::unexpected(DockError::BadGeometry);

    Layout copy = *this;
    // Dereferences the anchor, so it may be called only in branches where one is known to be set.
    const auto open_at = [&]() {
        return copy.apply_inner(Action<P>{actions::OpenAt<P>{panel, *location.anchor, location.placement}});
    };
    if (location.floating) {
        if (!valid_rect(*location.floating)) return std::unexpected(DockError::BadGeometry);
        if (!location.anchor) {
            copy.floating.push_back(Floating<P>{{panel}, 0, *location.floating});
        } else if (std::any_of(copy.floating.begin(), copy.floating.end(),
                               [&](const Floating<P>& w) { return detail::index_of(w.panels, *location.anchor); })) {
            // Here the panel joins the anchor's window, which keeps its own rectangle; the stored
            // one is used only when a new window is opened.
            if (auto r = open_at(); !r) return r;
        } else {
            return std::unexpected(DockError::DestinationMissing);
        }
    } else if (!location.anchor) {
        // With neither an anchor nor a window, the panel can only become the root of an empty
        // tree.
        if (copy.root) return std::unexpected(DockError::DestinationMissing);
        copy.root = tabs<P>({panel}, 0);
    } else {
        if (!detail::holds(copy, *location.anchor)) return std::unexpected(DockError::DestinationMissing);
        const Zone* zone = location.placement.as_split();
        // Without a recorded sibling set, or when the panel goes into a group, the anchor alone
        // decides where it lands.
        if (!zone || *zone == Zone::Center || location.sibling.empty()) {
            if (auto r = open_at(); !r) return r;
            // Has an effect only if the panel ended up alone beside something. It must come before
            // restore_stack_kind, because it recognises the panel by its one-tab group.
            if (location.size && copy.root) Tree<P>::restore_parent_size(*copy.root, panel, *location.size);
        } else {
            if (location.sibling.size() > MAX_PANELS) return std::unexpected(DockError::TooLarge);
            const std::unordered_set<P> sibling(location.sibling.begin(), location.sibling.end());
            // A smaller set means the list had duplicates, which would spoil the comparison by
            // count in restore_around_subtree. The anchor has to be one of the siblings.
            if (sibling.size() != location.sibling.size() || !sibling.contains(*location.anchor))
                return std::unexpected(DockError::UnsupportedPlacement);
            if (!copy.root || !Tree<P>::restore_around_subtree(*copy.root, panel, sibling, *zone,
                                                                location.size.value_or(SplitSize::ratio(0.5f))))
                return std::unexpected(DockError::DestinationMissing);
        }
    }
    if (location.stack && copy.root) {
        // A split placement always makes a tab group, so a panel that used to be alone in a stack
        // needs its group turned back into one before its entry can be looked up.
        Tree<P>::restore_stack_kind(*copy.root, panel);
        // Null when the panel landed among other tabs or in a window; the stored open state and
        // height then have nowhere to go and are dropped.
        if (StackEntry<P>* e = Tree<P>::stack_entry_mut(*copy.root, panel)) {
            e->open = location.stack->first;
            e->height = location.stack->second;
        }
    }
    // The insertion can push the copy past a limit, such as the depth or the size of a group, so
    // it is checked again before it replaces the layout.
    if (auto v = copy.validate(); !v) return v;
    *this = std::move(copy);
    return {};
}

// ---- actions -----------------------------------------------------------------------------------------

template <class P>
DockResult<> Layout<P>::apply_inner(const Action<P>& action) {
    // Everything below changes this layout directly. A Move whose insert fails has already taken
    // the panel out, so callers run this on a copy that they can discard.
    const auto fail = [](DockError e) -> DockResult<> { return std::unexpected(e); };
    const auto holds = [&](const P& p) { return detail::holds(*this, p); };
    return std::visit(
        [&]<class A>(const A& a) -> DockResult<> {
            if constexpr (std::is_same_v<A, actions::Move<P>>) {
                // Taking the panel out would remove its own anchor.
                if (a.panel == a.anchor) return fail(DockError::UnsupportedPlacement);
                if (!holds(a.anchor)) return fail(DockError::DestinationMissing);
                if (const TabPlacement<P>* tab = a.placement.as_tab(); tab && tab->before) {
                    // Putting a panel ahead of itself changes nothing within its group, so that is
                    // a success with no work. In another group the position doesn't exist.
                    if (*tab->before == a.panel) {
                        if (same_group(a.panel, a.anchor)) return {};
                        return fail(DockError::UnsupportedPlacement);
                    }
                    // Checked here because group_position would quietly append when `before` is
                    // missing from the anchor's group.
                    if (!same_group(*tab->before, a.anchor)) return fail(DockError::DestinationMissing);
                }
                // Removal comes first, so the insert position is worked out on the shortened list.
                // In tabs A B C, moving A before C with anchor B leaves B C, finds C at 1 and
                // gives B A C.
                auto entry = take(a.panel);
                if (!entry) return fail(DockError::SourceMissing);
                return insert(*entry, a.anchor, a.placement);
            } else if constexpr (std::is_same_v<A, actions::Float<P>>) {
                // Tested before the panel is taken, so that a bad rectangle changes nothing.
                if (!valid_rect(a.rect)) return fail(DockError::BadGeometry);
                if (!take(a.panel)) return fail(DockError::SourceMissing);
                floating.push_back(Floating<P>{{a.panel}, 0, a.rect});
                return {};
            } else if constexpr (std::is_same_v<A, actions::Close<P>>) {
                if (!take(a.panel)) return fail(DockError::SourceMissing);
                return {};
            } else if constexpr (std::is_same_v<A, actions::Activate<P>>) {
                if (root && Tree<P>::activate(*root, a.panel)) return {};
                for (auto& w : floating) {
                    if (const auto i = detail::index_of(w.panels, a.panel)) {
                        w.active = *i;
                        return {};
                    }
                }
                return fail(DockError::SourceMissing);
            } else if constexpr (std::is_same_v<A, actions::Open<P>>) {
                // Opening a panel that is already present just brings it forward where it is, and
                // the anchor is ignored.
                if (holds(a.panel)) return apply_inner(Action<P>{actions::Activate<P>{a.panel}});
                if (!a.anchor) {
                    if (root) return fail(DockError::DestinationMissing);
                    root = tabs<P>({a.panel}, 0);
                    return {};
                }
                for (auto& w : floating) {
                    if (detail::index_of(w.panels, *a.anchor)) {
                        w.panels.push_back(a.panel);
                        w.active = w.panels.size() - 1;
                        return {};
                    }
                }
                if (!root || !Tree<P>::insert_node(*root, StackEntry<P>{a.panel, true, std::nullopt}, *a.anchor,
                                                   Placement<P>::tab()))
                    return fail(DockError::DestinationMissing);
                return {};
            } else if constexpr (std::is_same_v<A, actions::OpenAt<P>>) {
                // A panel already in the layout is moved instead, so it never appears twice.
                if (holds(a.panel)) return apply_inner(Action<P>{actions::Move<P>{a.panel, a.anchor, a.placement}});
                if (const TabPlacement<P>* tab = a.placement.as_tab(); tab && tab->before) {
                    if (!same_group(*tab->before, a.anchor)) return fail(DockError::DestinationMissing);
                }
                return insert(StackEntry<P>{a.panel, true, std::nullopt}, a.anchor, a.placement);
            } else if constexpr (std::is_same_v<A, actions::MoveFloating<P>>) {
                if (!valid_rect(a.rect)) return fail(DockError::BadGeometry);
                for (auto& w : floating) {
                    if (detail::index_of(w.panels, a.panel)) {
                        w.rect = a.rect;
                        return {};
                    }
                }
                return fail(DockError::SourceMissing);
            } else if constexpr (std::is_same_v<A, actions::ResizeSplit<P>>) {
                // Limits the walk before it starts, as the path comes straight from the action.
                if (a.path.size() > MAX_PATH_STEPS) return fail(DockError::TooLarge);
                if (!valid_size(a.size)) return fail(DockError::BadGeometry);
                if (!root) return fail(DockError::DestinationMissing);
                Node<P>* node = &*root;
                // An empty path means the root itself. Each step must start at a split and the
                // path must also end at one; a path that runs into a group gives
                // DestinationMissing.
                for (const bool second : a.path) {
                    auto* s = std::get_if<Split<P>>(&node->value);
                    if (!s) return fail(DockError::DestinationMissing);
                    node = second ? &*s->second : &*s->first;
                }
                auto* s = std::get_if<Split<P>>(&node->value);
                if (!s) return fail(DockError::DestinationMissing);
                s->size = a.size;
                return {};
            } else if constexpr (std::is_same_v<A, actions::SetStackOpen<P>>) {
                // Finds entries in stacks of the tree only, so a panel in a tab group or a window
                // is reported as SourceMissing.
                StackEntry<P>* e = root ? Tree<P>::stack_entry_mut(*root, a.panel) : nullptr;
                if (!e) return fail(DockError::SourceMissing);
                e->open = a.open;
                return {};
            } else {
                // The last branch takes whatever is left, and this stops the build if an action
                // type is added without a branch of its own.
                static_assert(std::is_same_v<A, actions::ResizeStack<P>>);
                if (!valid_height(a.height)) return fail(DockError::BadGeometry);
                StackEntry<P>* e = root ? Tree<P>::stack_entry_mut(*root, a.panel) : nullptr;
                if (!e) return fail(DockError::SourceMissing);
                e->height = a.height;
                return {};
            }
        },
        action.value);
}

template <class P>
DockResult<> Layout<P>::apply_with_permissions(const Action<P>& action, const PermissionFn<P>& permissions) {
    if (auto v = validate(); !v) return v;
    // True when the panel would share a group with the anchor, by a tab placement or by Center.
    // Only then does the anchor have a say.
    const auto joins = [](const Placement<P>& pl) {
        const Zone* z = pl.as_split();
        return !z || *z == Zone::Center;
    };
    // Decided before the action is tried, so a forbidden action on a panel that isn't in the
    // layout gives NotPermitted rather than SourceMissing.
    const bool allowed = std::visit(
        [&]<class A>(const A& a) -> bool {
            if constexpr (std::is_same_v<A, actions::Move<P>> || std::is_same_v<A, actions::OpenAt<P>>) {
                if (!permissions(a.panel).movable) return false;
                // Moving beside an anchor needs only a movable panel; joining its group also needs
                // the anchor to be tabbable.
                return !joins(a.placement) || permissions(a.anchor).tabbable;
            } else if constexpr (std::is_same_v<A, actions::Float<P>>) {
                return permissions(a.panel).floatable && permissions(a.panel).movable;
            } else if constexpr (std::is_same_v<A, actions::Close<P>>) {
                return permissions(a.panel).closable;
            } else if constexpr (std::is_same_v<A, actions::Open<P>>) {
                return !a.anchor || permissions(*a.anchor).tabbable;
            } else if constexpr (std::is_same_v<A, actions::MoveFloating<P>>) {
                return permissions(a.panel).movable;
            } else {
                // Activating, resizing a split and opening or resizing a stack entry need no
                // permission.
                return true;
            }
        },
        action.value);
    if (!allowed) return std::unexpected(DockError::NotPermitted);
    // Nodes stay shared with the original until they are written, so this doesn't duplicate the
    // whole tree.
    Layout copy = *this;
    if (auto r = copy.apply_inner(action); !r) return r;
    if (auto v = copy.validate(); !v) return v;
    *this = std::move(copy);
    return {};
}

// ---- the tree operations ----------------------------------------------------------------------------

template <class P>
std::optional<P> Tree<P>::first_panel(const Node<P>& node) {
    if (const auto* s = std::get_if<Split<P>>(&node.value)) {
        // An empty first child isn't the end of the search; the second child is tried next.
        if (auto p = first_panel(*s->first)) return p;
        return first_panel(*s->second);
    }
    if (const auto* t = std::get_if<Tabs<P>>(&node.value)) {
        if (t->panels.empty()) return std::nullopt;
        return t->panels.front();
    }
    const auto& entries = std::get<Stack<P>>(node.value).entries;
    if (entries.empty()) return std::nullopt;
    return entries.front().panel;
}

// Appends in depth-first order and doesn't clear `out`, so a caller that reuses a vector must
// empty it first.
template <class P>
void Tree<P>::node_members(const Node<P>& node, std::vector<P>& out) {
    if (const auto* s = std::get_if<Split<P>>(&node.value)) {
        node_members(*s->first, out);
        node_members(*s->second, out);
    } else if (const auto* t = std::get_if<Tabs<P>>(&node.value)) {
        out.insert(out.end(), t->panels.begin(), t->panels.end());
    } else {
        for (const auto& e : std::get<Stack<P>>(node.value).entries) out.push_back(e.panel);
    }
}

template <class P>
std::optional<Location<P>> Tree<P>::node_location(const Node<P>& node, const P& panel) {
    // The neighbours of entry `i` of a group of `count` ids.
    const auto in_group = [&](std::size_t count, auto id_at, std::size_t i) {
        Location<P> loc;
        // The anchor is the first other member. In A B C, leaving A gives anchor B placed before
        // B, while leaving C gives anchor A with no `before`, which means the end. A panel alone
        // in its group gets no anchor, and the enclosing split supplies one.
        for (std::size_t k = 0; k < count; ++k) {
            if (k != i) {
                loc.anchor = id_at(k);
                break;
            }
        }
        loc.placement = Placement<P>::tab(i + 1 < count ? std::optional<P>(id_at(i + 1)) : std::nullopt);
        return loc;
    };
    if (const auto* t = std::get_if<Tabs<P>>(&node.value)) {
        const auto i = detail::index_of(t->panels, panel);
        if (!i) return std::nullopt;
        return in_group(t->panels.size(), [&](std::size_t k) { return t->panels[k]; }, *i);
    }
    if (const auto* st = std::get_if<Stack<P>>(&node.value)) {
        const auto i = detail::entry_index(st->entries, panel);
        if (!i) return std::nullopt;
        Location<P> loc = in_group(st->entries.size(), [&](std::size_t k) { return st->entries[k].panel; }, *i);
        // Kept even when the stack had just this entry, so that restore can rebuild the stack
        // around the panel.
        loc.stack = StackState{st->entries[*i].open, st->entries[*i].height};
        return loc;
    }
    const auto& s = std::get<Split<P>>(node.value);
    bool in_first = true;
    auto loc = node_location(*s.first, panel);
    if (!loc) {
        in_first = false;
        loc = node_location(*s.second, panel);
    }
    // Once an anchor is set, the outer splits pass the location up unchanged, so it describes the
    // nearest surroundings that hold another panel.
    if (!loc || loc->anchor) return loc;
    const Node<P>& other = in_first ? *s.second : *s.first;
    auto anchor = first_panel(other);
    // A sibling without panels can't serve as a landmark, so the search goes on at the next split
    // up.
    if (!anchor) return loc;
    loc->anchor = std::move(anchor);
    loc->size = s.size;
    loc->sibling.clear();
    // The full membership is stored because the anchor names just one group. For A to the left of
    // a split of B and C the anchor is B, and the siblings B and C tell restore to wrap that whole
    // split instead of B's group.
    node_members(other, loc->sibling);
    const bool horizontal = s.axis == SplitAxis::Horizontal;
    // The reverse of the mapping in `beside`: the first child of a horizontal split is Left and
    // the second Right, with Top and Bottom for a vertical one.
    loc->placement =
        Placement<P>::split(horizontal ? (in_first ? Zone::Left : Zone::Right) : (in_first ? Zone::Top : Zone::Bottom));
    return loc;
}

// Returns false, with the tree unchanged, when no group holds the anchor.
template <class P>
bool Tree<P>::insert_node(Node<P>& root, const StackEntry<P>& entry, const P& anchor, const Placement<P>& placement) {
    Node<P>* target = detail::find_group(root, [&](const Node<P>& n) { return detail::group_holds(n, anchor); });
    if (!target) return false;
    Node<P>& node = *target;
    if (const Zone* z = placement.as_split(); z && detail::is_side(*z)) {
        // The anchor's whole group becomes one half of the new split, not just the anchor's tab.
        // The node is moved into the parameter of `beside` before the result is assigned over it.
        node = detail::beside(std::move(node), entry.panel, *z, SplitSize::ratio(0.5f));
        return true;
    }
    if (auto* t = std::get_if<Tabs<P>>(&node.value)) {
        const std::size_t at = detail::group_position<P>(
            t->panels.size(), [&](std::size_t i) -> const P& { return t->panels[i]; }, anchor, placement);
        t->panels.insert(t->panels.begin() + static_cast<std::ptrdiff_t>(at), entry.panel);
        t->active = at;
        return true;
    }
    auto& entries = std::get<Stack<P>>(node.value).entries;
    const std::size_t at = detail::group_position<P>(
        entries.size(), [&](std::size_t i) -> const P& { return entries[i].panel; }, anchor, placement);
    // A stack keeps the entire entry, with its open state and height, where a tab group takes just
    // the id.
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
    return true;
}

// Works on its own copy of the node, so the caller's tree stays as it was. An unset `node` in the
// result means the tree became empty, and an unset `entry` means the panel wasn't found.
template <class P>
typename Tree<P>::Removal Tree<P>::remove_node(Node<P> node, const P& panel) {
    Removal out;
    if (!detail::prune(node, panel, out.entry)) out.node = std::move(node);
    return out;
}

// The pointer leads into the stack's vector, so it is good only until entries are added to or
// removed from that stack.
template <class P>
StackEntry<P>* Tree<P>::stack_entry_mut(Node<P>& node, const P& panel) {
    Node<P>* target = detail::find_group(node, [&](const Node<P>& n) {
        const auto* st = std::get_if<Stack<P>>(&n.value);
        return st && detail::group_has(*st, panel);
    });
    if (!target) return nullptr;
    auto& entries = std::get<Stack<P>>(target->value).entries;
    return &entries[*detail::entry_index(entries, panel)];
}

template <class P>
bool Tree<P>::activate(Node<P>& node, const P& panel) {
    Node<P>* target = detail::find_group(node, [&](const Node<P>& n) { return detail::group_holds(n, panel); });
    if (!target) return false;
    if (auto* t = std::get_if<Tabs<P>>(&target->value)) {
        t->active = *detail::index_of(t->panels, panel);
    } else {
        // A stack has no single active entry: this opens the panel's entry and leaves the others
        // as they are.
        auto& entries = std::get<Stack<P>>(target->value).entries;
        entries[*detail::entry_index(entries, panel)].open = true;
    }
    return true;
}

template <class P>
void Tree<P>::restore_stack_kind(Node<P>& node, const P& panel) {
    if (auto* s = std::get_if<Split<P>>(&node.value)) {
        restore_stack_kind(*s->first, panel);
        restore_stack_kind(*s->second, panel);
    } else if (auto* t = std::get_if<Tabs<P>>(&node.value)) {
        // Converts only a group that holds this panel and nothing else, since turning a shared tab
        // group into a stack would change its other panels as well.
        if (t->panels.size() == 1 && t->panels.front() == panel)
            node = stack<P>({StackEntry<P>{panel, true, std::nullopt}});
    }
}

template <class P>
bool Tree<P>::restore_parent_size(Node<P>& node, const P& panel, SplitSize size) {
    auto* s = std::get_if<Split<P>>(&node.value);
    if (!s) return false;
    // Looks for a tab group with just this panel, which is what `beside` creates; a stack doesn't
    // match.
    const auto alone = [&](const Node<P>& child) {
        const auto* t = std::get_if<Tabs<P>>(&child.value);
        return t && t->panels.size() == 1 && t->panels.front() == panel;
    };
    // The children are inspected through const access, so testing them doesn't unshare them.
    if (alone(*std::as_const(s->first)) || alone(*std::as_const(s->second))) {
        s->size = size;
        return true;
    }
    return restore_parent_size(*s->first, panel, size) || restore_parent_size(*s->second, panel, size);
}

// Finds the subtree whose panels are exactly `sibling` and puts the panel beside it. It returns
// false when no such subtree is left, for example after one of its panels was moved away.
template <class P>
bool Tree<P>::restore_around_subtree(Node<P>& node, const P& panel, const std::unordered_set<P>& sibling, Zone zone,
                                     SplitSize size) {
    std::vector<P> members;
    node_members(node, members);
    // Equal counts together with every member being in the set prove equality, given that the
    // validated layout has no duplicates. For siblings B and C a root holding B, C and D fails on
    // 3 against 2, and the search goes down.
    if (members.size() == sibling.size() &&
        std::all_of(members.begin(), members.end(), [&](const P& p) { return sibling.contains(p); })) {
        // The node is tested before its children, so the outermost match is the one that gets
        // wrapped.
        node = detail::beside(std::move(node), panel, zone, size);
        return true;
    }
    auto* s = std::get_if<Split<P>>(&node.value);
    if (!s) return false;
    return restore_around_subtree(*s->first, panel, sibling, zone, size) ||
           restore_around_subtree(*s->second, panel, sibling, zone, size);
}

}  // namespace quarn::ui::docking::model
