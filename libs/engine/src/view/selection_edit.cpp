/*
 * Edits a Selection, a list of ids with an optional active photo, by single choice, toggle or
 * range, and ranks a photo as 2 for active, 1 for selected or 0 for neither. New ids go at the
 * end, and edits keep the active photo among the ids.
 */
#include "zorva/engine/view/selection_edit.h"

#include <algorithm>
#include <unordered_set>

namespace zorva::engine::view {

using catalog::model::PhotoId;

Selection single(PhotoId photo) { return Selection{{photo}, photo}; }

bool contains(const Selection& selection, PhotoId photo) {
    return std::ranges::find(selection.ids, photo) != selection.ids.end();
}

void toggle(Selection& sel, PhotoId id) {
    const auto at = std::ranges::find(sel.ids, id);
    if (at == sel.ids.end()) {
        sel.ids.push_back(id);
        sel.active = id;
        return;
    }
    sel.ids.erase(at);
    // Removing the active photo makes the last remaining id active, or none when the list is
    // empty.
    if (sel.active == id) sel.active = sel.ids.empty() ? std::nullopt : std::optional(sel.ids.back());
}

void extend_to(Selection& sel, std::span<const PhotoId> order, PhotoId end) {
    // Works in both directions: with order 1 to 5, active 4 and end 2, it covers 2, 3 and 4.
    // Without an active photo only end is added.
    const PhotoId anchor = sel.active.value_or(end);
    const auto a = std::ranges::find(order, anchor);
    const auto b = std::ranges::find(order, end);
    // If either end is not in order there is no range, so end alone is selected.
    if (a == order.end() || b == order.end()) {
        sel = single(end);
        return;
    }
    const auto first = std::min(a, b), last = std::max(a, b);
    // The visible list holds each photo once, so only the ids selected before can repeat.
    const std::unordered_set<PhotoId> have(sel.ids.begin(), sel.ids.end());
    sel.ids.reserve(sel.ids.size() + static_cast<std::size_t>(last - first) + 1);
    for (auto it = first; it <= last; ++it)
        if (!have.contains(*it)) sel.ids.push_back(*it);
    sel.active = end;
}

int state_of(std::optional<PhotoId> active, bool selected, PhotoId photo) {
    if (active == photo) return 2;
    return selected ? 1 : 0;
}

int state_of(const Selection& selection, PhotoId photo) {
    return state_of(selection.active, contains(selection, photo), photo);
}

}  // namespace zorva::engine::view
