#pragma once
// Drop targets of a tab drag: which zone of a group the pointer is over, the preview of a
// zone, and the move a drop makes, answered from the topmost target under the pointer only.

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "quarn/ui/docking/model.h"
#include "quarn/ui/layout/geometry.h"

namespace quarn::ui::docking::targets {

using layout::geometry::Pos2;
using layout::geometry::Rect;
using model::Placement;
using model::Zone;

inline constexpr std::size_t MAX_TARGETS = 4096;
inline constexpr std::size_t MAX_MEMBERS = 4096;

// A rectangle that contains nothing: an overflowed tab's place in `DropTarget::members`.
inline constexpr Rect NO_RECT{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                              {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}};

// One drawn tab group or stack entry, registered in drawing order.
template <class P>
struct DropTarget {
    // The visible tabs with their rectangles in strip order, then the overflowed panels
    // with NO_RECT.
    std::vector<std::pair<P, Rect>> members;
    Rect rect;                  // tab strip and body
    std::optional<Rect> header; // the tab strip, when drawn
    bool split_allowed = true;  // an edge drop may split it (not in floating windows)
    bool tab_allowed = true;    // other panels may join it as tabs
    P panel{};                  // the group's active panel
};

template <class P>
struct ResolvedDrop {
    P anchor{};
    Placement<P> placement;
    Rect preview;
    std::optional<Rect> marker;  // the insertion bar of a tab drop
};

// The zone of a sane `rect` under `pointer` (edges inside): `Center` over the top
// `header_height` points, else the nearest edge within the outer quarter; ties go Left,
// Right, Top, Bottom.
std::optional<Zone> drop_zone(const Rect& rect, float header_height, Pos2 pointer);
// The whole rectangle for `Center`, the half on that side for an edge.
std::optional<Rect> zone_rect(const Rect& rect, Zone zone);

// The drop of `dragged` at `pointer` on the topmost target under it; targets below that one
// are never tried.
template <class P>
std::optional<ResolvedDrop<P>> resolve_drop(const std::vector<DropTarget<P>>& targets, const P& dragged, Pos2 pointer) {
    using layout::geometry::contains_inclusive;
    using layout::geometry::sane;
    if (targets.empty() || targets.size() > MAX_TARGETS) return std::nullopt;
    const DropTarget<P>* target = nullptr;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        if (sane(it->rect) && contains_inclusive(it->rect, pointer)) {
            target = &*it;
            break;
        }
    }
    if (!target || target->members.size() > MAX_MEMBERS) return std::nullopt;
    P anchor = target->panel;
    if (anchor == dragged) {
        const auto other = std::find_if(target->members.begin(), target->members.end(),
                                        [&](const auto& m) { return !(m.first == dragged); });
        if (other == target->members.end()) return std::nullopt;
        anchor = other->first;
    }
    if (target->header && sane(*target->header) && contains_inclusive(*target->header, pointer)) {
        if (!target->tab_allowed) return std::nullopt;
        const Rect& header = *target->header;
        std::optional<P> before;
        float x = header.min.x;
        bool found = false;
        for (const auto& [panel, r] : target->members) {
            if (sane(r) && (r.min.x + r.max.x) * 0.5f > pointer.x) {
                before = panel;
                x = r.min.x;
                found = true;
                break;
            }
        }
        if (!found) {
            for (const auto& [panel, r] : target->members)
                if (sane(r)) x = std::max(x, r.max.x);
            x = std::min(std::max(x, header.min.x), header.max.x);
        }
        ResolvedDrop<P> out{anchor, Placement<P>::tab(std::move(before)), target->rect, std::nullopt};
        out.marker = Rect{{std::max(x - 1, header.min.x), header.min.y}, {std::min(x + 1, header.max.x), header.max.y}};
        return out;
    }
    Zone zone = Zone::Center;
    if (target->split_allowed) {
        const auto z = drop_zone(target->rect, 0, pointer);
        if (!z) return std::nullopt;
        zone = *z;
    }
    if (zone == Zone::Center) {
        const bool member = std::any_of(target->members.begin(), target->members.end(),
                                        [&](const auto& m) { return m.first == dragged; });
        if (!target->tab_allowed || member) return std::nullopt;
    }
    const auto preview = zone_rect(target->rect, zone);
    if (!preview) return std::nullopt;
    return ResolvedDrop<P>{anchor, Placement<P>::split(zone), *preview, std::nullopt};
}

}  // namespace quarn::ui::docking::targets
