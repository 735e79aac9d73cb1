/*
 * Works out the least and greatest size of a dock subtree from the bottom up, asking the callbacks
 * about panels at the leaves. Tabs share one area, so the strictest limits count; stack entries
 * add up in height; a split adds its children along its axis. Where limits conflict the minimum
 * wins, and summed extents are capped at `MAX_EXTENT`.
 */
#pragma once
// The size limits of a layout subtree, composed from its panels' limits: what the dock's
// renderer gives a split's children. Recurses once per node: for validated layouts.

#include <algorithm>
#include <functional>
#include <variant>

#include "quarn/ui/docking/model.h"
#include "quarn/ui/layout/geometry.h"

namespace quarn::ui::docking {

using layout::geometry::SizeLimits;

// The style values the limits depend on, in points.
struct LimitsStyle {
    float split_gap = 4;       // between a split's children
    float header_height = 26;  // a tab strip
    float min_panel = 40;      // the least extent of a panel
};

// Both must hold a callable, as calling an empty `std::function` throws. `permissions` is asked
// only for groups of a single panel.
template <class P>
struct LimitsOf {
    std::function<SizeLimits(const P&)> panel;
    std::function<model::Permissions(const P&)> permissions;
};

template <class P>
SizeLimits node_limits(const model::Node<P>& node, const LimitsStyle& style, const LimitsOf<P>& of) {
    constexpr float MAX = layout::geometry::MAX_EXTENT;
    if (const auto* t = std::get_if<model::Tabs<P>>(&node.value)) {
        if (t->panels.empty()) return {0, style.header_height, MAX, MAX};
        SizeLimits out{0, 0, MAX, MAX};
        for (const P& p : t->panels) {
            const SizeLimits l = of.panel(p);
            out.min_width = std::max(out.min_width, l.min_width);
            out.min_height = std::max(out.min_height, l.min_height);
            out.max_width = std::min(out.max_width, l.max_width);
            out.max_height = std::min(out.max_height, l.max_height);
        }
        out.min_width = std::max(out.min_width, style.min_panel);
        out.min_height = std::max(out.min_height, style.min_panel);
        // Panels of one group can disagree: with a maximum of 200 on one and a minimum of 300 on
        // another, the maximum becomes 300.
        out.max_width = std::max(out.max_width, out.min_width);
        out.max_height = std::max(out.max_height, out.min_height);
        // A lone panel that allows nothing is drawn without a tab strip.
        const bool bare = t->panels.size() == 1 && of.permissions(t->panels.front()) == model::Permissions{false, false, false, false};
        if (!bare) {
            // Both bounds move by the strip's height, so their order holds: a minimum of 40
            // becomes 66 with the default style.
            out.min_height = std::min(out.min_height + style.header_height, MAX);
            out.max_height = std::min(out.max_height + style.header_height, MAX);
        }
        return out;
    }
    if (const auto* st = std::get_if<model::Stack<P>>(&node.value)) {
        if (st->entries.empty()) return {0, 0, MAX, MAX};
        // The panels' own maximum heights are not used, so a stack may grow up to `MAX`.
        SizeLimits out{style.min_panel, 0, MAX, MAX};
        float height = 0;
        for (const auto& e : st->entries) {
            const SizeLimits l = of.panel(e.panel);
            out.min_width = std::max(out.min_width, l.min_width);
            out.max_width = std::min(out.max_width, l.max_width);
            // A closed entry costs only its header. With the default style, an open entry of
            // minimum height 100 and a closed one need 126 + 26 = 152.
            height += style.header_height + (e.open ? std::max(l.min_height, style.min_panel) : 0.0f);
        }
        out.max_width = std::max(out.max_width, out.min_width);
        out.min_height = std::min(height, MAX);
        return out;
    }
    const auto& s = std::get<model::Split<P>>(node.value);
    const SizeLimits a = node_limits(*s.first, style, of), b = node_limits(*s.second, style, of);
    SizeLimits out;
    if (s.axis == model::SplitAxis::Horizontal) {
        // Along the axis the children and the gap add up: minimum widths 40 and 60 give 104.
        // Across it the larger minimum and the smaller maximum hold.
        out = {a.min_width + b.min_width + style.split_gap, std::max(a.min_height, b.min_height),
               a.max_width + b.max_width + style.split_gap, std::min(a.max_height, b.max_height)};
    } else {
        out = {std::max(a.min_width, b.min_width), a.min_height + b.min_height + style.split_gap,
               std::min(a.max_width, b.max_width), a.max_height + b.max_height + style.split_gap};
    }
    // Across the axis one child's maximum may be below the other's minimum, so it is raised first;
    // capping both at the same `MAX` then keeps their order.
    out.max_width = std::max(out.max_width, out.min_width);
    out.max_height = std::max(out.max_height, out.min_height);
    out.min_width = std::min(out.min_width, MAX);
    out.min_height = std::min(out.min_height, MAX);
    out.max_width = std::min(out.max_width, MAX);
    out.max_height = std::min(out.max_height, MAX);
    return out;
}

}  // namespace quarn::ui::docking
