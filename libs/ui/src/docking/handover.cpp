// The workspace and the UI state's panel keys kept in step: the starting workspace, following
// the visibility keys, publishing the keys back, and ending a drag whose layout was replaced.

#include "zorva/ui/docking/handover.h"

#include <algorithm>
#include <cmath>

#include "quarn/ui/docking/surface.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::docking {

// Holds the app's state by reference, so writes through a const DockScope reach the app. It
// converts from the app implicitly, which lets callers pass `app` where a scope is expected.
DockScope::DockScope(ZorvaApp& app) : state(app.state()), kit(app.kit()) {}

namespace {

// The finite test comes first because `std::clamp` cannot order NaN. For the left panel 600
// becomes 480 and 100 becomes 200, while NaN and infinity both become the fallback 268.
float kept_within(float width, float low, float high, float fallback) {
    return std::isfinite(width) ? std::clamp(width, low, high) : fallback;
}

float left_width_of(float w) { return kept_within(w, 200, 480, 268); }
float right_width_of(float w) { return kept_within(w, 250, 520, 270); }

// The width a side panel has from its place: its window's, or the fixed size of the split
// that separates it on the named side; none otherwise.
std::optional<float> side_width(const Layout& layout, Panel panel) {
    // Floating windows are searched before the split tree. Rectangles are [x, y, width, height],
    // so index 2 is the width.
    for (const auto& w : layout.floating)
        if (std::find(w.panels.begin(), w.panels.end(), panel) != w.panels.end()) return w.rect[2];
    if (!layout.root) return std::nullopt;
    const auto at = model::node_location(*layout.root, panel);
    if (!at || !at->size) return std::nullopt;
    const auto* zone = at->placement.as_split();
    if (!zone) return std::nullopt;
    // The fixed size must belong to the panel's own side: a left panel needs the first part fixed,
    // a right one the second. Any other pairing says nothing about this panel's width.
    if (*zone == model::Zone::Left && at->size->kind == SizeKind::FixedFirst) return at->size->value;
    if (*zone == model::Zone::Right && at->size->kind == SizeKind::FixedSecond) return at->size->value;
    return std::nullopt;
}

}  // namespace

// Puts the stored widths into the standard layout, kept within their ranges: 300 for the left
// gives a first part of 300, and 600 for the right gives a second part of 520. The right width
// belongs to a split nested in the root's second part; where the layout has no such split, that
// step is skipped.
Workspace adjusted_default(const state::UiState& state) {
    Workspace w = Workspace::standard();
    if (auto* root = w.layout.root ? std::get_if<model::Split<Panel>>(&w.layout.root->value) : nullptr) {
        root->size = SplitSize::fixed_first(left_width_of(state.left_width));
        if (auto* second = std::get_if<model::Split<Panel>>(&root->second->value))
            second->size = SplitSize::fixed_second(right_width_of(state.right_width));
    }
    return w;
}

Workspace starting_workspace(const state::UiState& state) {
    if (state.docking) return *state.docking;
    return adjusted_default(state);
}

// Stops at the first refusal and keeps the changes already made, so callers pass a working copy
// and not the workspace in the state.
std::expected<void, std::string> follow_visibility(Workspace& workspace, const state::UiState& state) {
    if (auto r = workspace.set_visible(Panel::Library, state.left_panel); !r) return r;
    if (auto r = workspace.set_visible(Panel::Tools, state.right != state::RightPanel::None); !r) return r;
    return workspace.set_visible(Panel::Presets, state.presets);
}

// The reverse of `follow_visibility`: the keys are taken from what the workspace contains.
void publish_visibility(state::UiState& state, const Workspace& workspace) {
    state.left_panel = workspace.contains(Panel::Library);
    state.presets = workspace.contains(Panel::Presets);
    const bool tools = workspace.contains(Panel::Tools);
    if (!tools) {
        state.right = state::RightPanel::None;
    } else if (state.right == state::RightPanel::None) {
        // The workspace knows only that Tools is shown, not which right panel, so Edit is chosen
        // when the key was None; another choice is kept.
        state.right = state::RightPanel::Edit;
    }
    // An invalid layout still updates the visibility keys above, but its widths are not read.
    if (!workspace.layout.validate()) return;
    // When no width can be derived, for instance because the panel is closed, the stored one stays
    // and serves the next default layout.
    if (auto w = side_width(workspace.layout, Panel::Library)) state.left_width = left_width_of(*w);
    if (auto w = side_width(workspace.layout, Panel::Tools)) state.right_width = right_width_of(*w);
}

// Two absent workspaces are equal, and one absent differs from any present one. Floating windows
// are compared by position, so the same windows in another order count as a change.
bool same_arrangement(const std::optional<Workspace>& a, const std::optional<Workspace>& b) {
    if (!a || !b) return !a && !b;
    if (a->layout.root != b->layout.root || a->hidden != b->hidden) return false;
    const auto& fa = a->layout.floating;
    const auto& fb = b->layout.floating;
    if (fa.size() != fb.size()) return false;
    for (std::size_t i = 0; i < fa.size(); ++i) {
        // The rectangles compare as values: a window moved by a hair is another arrangement.
        if (fa[i].panels != fb[i].panels || fa[i].active != fb[i].active) return false;
        for (std::size_t k = 0; k < 4; ++k)
            if (!(fa[i].rect[k] == fb[i].rect[k])) return false;
    }
    return true;
}

// Call it while the state still holds the old workspace: once `next` is stored the two compare
// equal, and a drag begun on the old layout would go on over the new one.
void cancel_replaced_gesture(const DockScope& scope, const std::optional<Workspace>& next) {
    if (same_arrangement(scope.state.docking, next)) return;
    quarn::ui::docking::surface::cancel_drag(scope.kit, kit::Id::of(DOCK_AREA_ID));
}

}  // namespace zorva::ui::docking
