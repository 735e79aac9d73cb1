// A "ui.set" request's side widths: the keys kept within their panels' limits, and each width
// the request names carried to the panel's place in the workspace.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "zorva/ui/docking/docking.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::docking {

namespace {

// NaN would pass through std::clamp unchanged, so non-finite widths take the fallback instead.
// With 200, 480 and 268, a width of 600 gives 480 and NaN gives 268.
float width_within(float width, float low, float high, float fallback) {
    return std::isfinite(width) ? std::clamp(width, low, high) : fallback;
}

// Looks at this node alone and does not descend: a split gives false even when the panel lies
// somewhere below it.
bool group_holds(const Node& node, Panel panel) {
    if (const auto* tabs = std::get_if<model::Tabs<Panel>>(&node.value))
        return std::find(tabs->panels.begin(), tabs->panels.end(), panel) != tabs->panels.end();
    if (const auto* stack = std::get_if<model::Stack<Panel>>(&node.value))
        return std::any_of(stack->entries.begin(), stack->entries.end(),
                           [&](const auto& e) { return e.panel == panel; });
    return false;
}

// The horizontal split with the panel's group as a child, depth-first, first children first:
// its path and whether the group is its second child.
std::optional<std::pair<std::vector<bool>, bool>> side_split(const Node& root, Panel panel) {
    struct Item {
        const Node* node;
        std::vector<bool> path;
    };
    // In a path, false means the first child and true the second. In the standard arrangement
    // Library is found at the root with an empty path and false, and Tools one level down with
    // path {true} and true.
    std::vector<Item> todo{{&root, {}}};
    while (!todo.empty()) {
        Item item = std::move(todo.back());
        todo.pop_back();
        const auto* s = std::get_if<model::Split<Panel>>(&item.node->value);
        if (!s) continue;
        if (s->axis == SplitAxis::Horizontal) {
            if (group_holds(*s->first, panel)) return std::pair{item.path, false};
            if (group_holds(*s->second, panel)) return std::pair{item.path, true};
        }
        // The second child is pushed before the first because the list is popped from its back,
        // which makes the first child the next one visited.
        auto second = item.path;
        second.push_back(true);
        auto first = std::move(item.path);
        first.push_back(false);
        todo.push_back({&*s->second, std::move(second)});
        todo.push_back({&*s->first, std::move(first)});
    }
    return std::nullopt;
}

// Looks for the panel among the hidden ones, then in floating windows, then in the docked tree,
// and stops at the first match. A panel found in none of them, or not directly under a horizontal
// split, leaves the workspace as it is and counts as success.
std::expected<void, std::string> carry_width(Workspace& w, Panel panel, float width) {
    for (auto& [p, location] : w.hidden) {
        if (p != panel) continue;
        if (location.floating) (*location.floating)[2] = width;
        // A panel restored to the right becomes the second child of its split and one restored to
        // the left the first, so the fixed size has to name the matching side.
        if (const auto* zone = location.placement.as_split()) {
            if (*zone == model::Zone::Right) location.size = SplitSize::fixed_second(width);
            if (*zone == model::Zone::Left) location.size = SplitSize::fixed_first(width);
        }
        return {};
    }
    for (const auto& window : w.layout.floating)
        if (std::find(window.panels.begin(), window.panels.end(), panel) != window.panels.end()) {
            const auto r = window.rect;
            // A successful apply replaces the whole workspace, including the window list being
            // walked here, so the loop must be left at once.
            return w.apply(Action{model::actions::MoveFloating<Panel>{panel, {r[0], r[1], width, r[3]}}});
        }
    if (!w.layout.root) return {};
    const auto found = side_split(*w.layout.root, panel);
    if (!found) return {};
    const SplitSize size = found->second ? SplitSize::fixed_second(width) : SplitSize::fixed_first(width);
    return w.apply(Action{model::actions::ResizeSplit<Panel>{found->first, size}});
}

}  // namespace

// The widths are taken from the state; params only tells which keys were named. Both are brought
// into range on each call, even without a workspace, but only a named one is carried into the
// layout.
std::expected<void, std::string> set_widths(state::UiState& state, const nlohmann::json& params) {
    state.left_width = width_within(state.left_width, 200.0f, 480.0f, 268.0f);
    state.right_width = width_within(state.right_width, 250.0f, 520.0f, 270.0f);
    if (!state.docking) return {};
    // Checked first because carry_width writes a hidden panel's place directly, without the checks
    // that apply makes.
    if (auto valid = state.docking->validate(); !valid) return valid;
    const bool named_object = params.is_object();
    if (named_object && params.contains("leftWidth"))
        if (auto r = carry_width(*state.docking, Panel::Library, state.left_width); !r) return r;
    if (named_object && params.contains("rightWidth"))
        if (auto r = carry_width(*state.docking, Panel::Tools, state.right_width); !r) return r;
    return {};
}

}  // namespace zorva::ui::docking
