// The workspace's checks and operations: validation that keeps the document view docked and
// alone, actions with the closed panels' places recorded, showing, hiding and revealing.

#include <algorithm>
#include <optional>

#include "zorva/ui/docking/docking.h"

namespace zorva::ui::docking {

namespace {

using model::DockError;

std::string dock_text(DockError e) { return std::string(model::message(e)); }

constexpr const char* NEEDS_DOCUMENT_VIEW = "The panel layout must contain its document view and bounded hidden panels";

// The result points into the layout's own list, so it holds only until that layout is changed.
// Null means the panel is docked or not shown.
const model::Floating<Panel>* window_of(const Layout& layout, Panel panel) {
    for (const auto& w : layout.floating)
        if (std::find(w.panels.begin(), w.panels.end(), panel) != w.panels.end()) return &w;
    return nullptr;
}

// The document view's rules over the tree: alone in its tab group, never in a stack.
std::optional<std::string> tree_complaint(const Node& root) {
    std::vector<const Node*> todo{&root};
    while (!todo.empty()) {
        const Node* node = todo.back();
        todo.pop_back();
        if (const auto* tabs = std::get_if<model::Tabs<Panel>>(&node->value)) {
            const bool has = std::find(tabs->panels.begin(), tabs->panels.end(), Panel::Canvas) != tabs->panels.end();
            if (has && tabs->panels.size() > 1) return "The document view cannot share a tab group";
        } else if (const auto* stack = std::get_if<model::Stack<Panel>>(&node->value)) {
            for (const auto& e : stack->entries)
                if (e.panel == Panel::Canvas) return "The document view cannot be collapsed";
        } else {
            // Whatever is neither tabs nor a stack is taken for a split; std::get would throw on a
            // further kind of node.
            const auto& s = std::get<model::Split<Panel>>(node->value);
            todo.push_back(&*s.second);
            todo.push_back(&*s.first);
        }
    }
    return std::nullopt;
}

// Where a panel of a floating window goes back: that window, beside its first other tab.
Location floating_location(const model::Floating<Panel>& window, Panel panel) {
    // For a window with tabs Library, Tools, Presets, closing Tools records Library as the anchor
    // and Presets as the tab to go before. Closing the last tab leaves the latter empty, and a
    // window's sole tab has no anchor, just the rectangle.
    Location at;
    at.floating = window.rect;
    const auto it = std::find(window.panels.begin(), window.panels.end(), panel);
    for (const Panel p : window.panels)
        if (p != panel) {
            at.anchor = p;
            break;
        }
    std::optional<Panel> before;
    if (it != window.panels.end() && it + 1 != window.panels.end()) before = *(it + 1);
    at.placement = Placement::tab(before);
    return at;
}

Placement fallback_placement(Panel panel) {
    return Placement::split(panel == Panel::Library ? model::Zone::Left : model::Zone::Right);
}

// The returned panel means something only when opens is true; Canvas is a mere filler for other
// actions.
Panel action_panel_opened(const Action& action, bool& opens) {
    opens = false;
    if (const auto* o = std::get_if<model::actions::Open<Panel>>(&action.value)) {
        opens = true;
        return o->panel;
    }
    if (const auto* o = std::get_if<model::actions::OpenAt<Panel>>(&action.value)) {
        opens = true;
        return o->panel;
    }
    return Panel::Canvas;
}

}  // namespace

bool Workspace::contains(Panel panel) const {
    const auto all = layout.panels();
    return std::find(all.begin(), all.end(), panel) != all.end();
}

// The layout's own rules come first, then the document view's, then each hidden panel's. Every
// change made through apply or set_visible ends with this check on a copy, so a rule added here
// also limits what those can do.
std::expected<void, std::string> Workspace::validate() const {
    if (auto v = layout.validate(); !v) return std::unexpected(dock_text(v.error()));
    if (!contains(Panel::Canvas) || hidden.size() > MAX_HIDDEN) return std::unexpected(NEEDS_DOCUMENT_VIEW);
    if (window_of(layout, Panel::Canvas)) return std::unexpected("The document view cannot float");
    if (layout.root)
        if (auto complaint = tree_complaint(*layout.root)) return std::unexpected(*complaint);
    for (std::size_t i = 0; i < hidden.size(); ++i) {
        const auto& [panel, location] = hidden[i];
        // Only the entries before this one are searched, so a repeated panel is reported at its
        // second entry and an entry never clashes with itself.
        const bool earlier = std::any_of(hidden.begin(), hidden.begin() + static_cast<std::ptrdiff_t>(i),
                                         [&](const HiddenPanel& h) { return h.first == panel; });
        if (panel == Panel::Canvas || contains(panel) || earlier)
            return std::unexpected("A hidden panel has an invalid or duplicate identity");
        // A tab or centre placement anchored on the canvas would put the panel in the canvas's own
        // tab group, which tree_complaint forbids. Splits at its sides are fine.
        if (location.anchor == Panel::Canvas) {
            const auto* zone = location.placement.as_split();
            if (location.placement.as_tab() || (zone && *zone == model::Zone::Center))
                return std::unexpected("A hidden panel cannot restore over the document view");
        }
        // Each place is tried on a fresh copy of the layout, so hidden panels do not affect one
        // another. A missing destination is tolerated because the neighbour may have been closed
        // since; set_visible then uses a fallback place.
        Layout trial = layout;
        if (auto restored = trial.restore(panel, location);
            !restored && restored.error() != DockError::DestinationMissing)
            return std::unexpected(dock_text(restored.error()));
    }
    return {};
}

// All the work is done on a copy that replaces this workspace only after the last check, so a
// failed action changes nothing.
std::expected<void, std::string> Workspace::apply(const Action& action) {
    if (auto v = validate(); !v) return v;
    Workspace copy = *this;
    if (const auto* close = std::get_if<model::actions::Close<Panel>>(&action.value)) {
        if (auto v = copy.layout.validate(); !v) return std::unexpected(dock_text(v.error()));
        // The place has to be read before the action runs, since afterwards the panel is no longer
        // in the layout. Having neither a window nor a docked place to record is reported as a
        // missing source.
        std::optional<Location> at;
        if (const auto* window = window_of(copy.layout, close->panel)) {
            at = floating_location(*window, close->panel);
        } else if (copy.layout.root) {
            at = model::node_location(*copy.layout.root, close->panel);
        }
        if (!at) return std::unexpected(dock_text(DockError::SourceMissing));
        // An older record of the same panel is dropped first, because validate refuses duplicates.
        std::erase_if(copy.hidden, [&](const HiddenPanel& h) { return h.first == close->panel; });
        copy.hidden.emplace_back(close->panel, std::move(*at));
    }
    bool opens = false;
    const Panel opened = action_panel_opened(action, opens);
    // An opened panel must leave the hidden list, or the final validate would find it both shown
    // and hidden and refuse the action.
    if (opens) std::erase_if(copy.hidden, [&](const HiddenPanel& h) { return h.first == opened; });
    if (auto r = copy.layout.apply_with_permissions(action, permissions); !r)
        return std::unexpected(dock_text(r.error()));
    if (auto v = copy.validate(); !v) return v;
    *this = std::move(copy);
    return {};
}

// Does nothing when the panel is already in the wanted state. Hiding goes through apply, which
// records the place; showing tries that place first and otherwise opens the panel beside the
// canvas, which a valid layout always contains.
std::expected<void, std::string> Workspace::set_visible(Panel panel, bool visible) {
    if (visible == contains(panel)) return {};
    if (!visible) return apply(Action{model::actions::Close<Panel>{panel}});
    if (auto v = validate(); !v) return v;
    Workspace copy = *this;
    std::optional<Location> saved;
    for (const auto& [p, location] : copy.hidden)
        if (p == panel) {
            saved = location;
            break;
        }
    std::erase_if(copy.hidden, [&](const HiddenPanel& h) { return h.first == panel; });
    bool restored = false;
    if (saved) {
        // If Tools and Presets shared a window, Tools was closed and Presets was then docked,
        // Tools has no window to rejoin.
        if (saved->floating && saved->anchor && !window_of(copy.layout, *saved->anchor)) {
            // Its window is gone: a window of its own at the saved rectangle.
            saved->anchor.reset();
            saved->placement = Placement::tab();
        }
        // A failure here is not returned to the caller; it only leads to the fallback below.
        restored = copy.layout.restore(panel, *saved).has_value();
    }
    if (!restored) {
        const Action open{model::actions::OpenAt<Panel>{panel, Panel::Canvas, fallback_placement(panel)}};
        if (auto r = copy.layout.apply_with_permissions(open, permissions); !r)
            return std::unexpected(dock_text(r.error()));
    }
    if (auto v = copy.validate(); !v) return v;
    *this = std::move(copy);
    return {};
}

// Showing alone may leave the panel behind another tab, so it is activated as well.
std::expected<void, std::string> Workspace::reveal(Panel panel) {
    if (auto shown = set_visible(panel, true); !shown) return shown;
    return apply(Action{model::actions::Activate<Panel>{panel}});
}

// Stricter than contains: a panel behind another tab, or collapsed in a stack, is in the layout
// but not exposed. The index checks also cover a group with no tabs.
bool Workspace::exposed(Panel panel) const {
    for (const auto& w : layout.floating)
        if (w.active < w.panels.size() && w.panels[w.active] == panel) return true;
    if (!layout.root) return false;
    std::vector<const Node*> todo{&*layout.root};
    while (!todo.empty()) {
        const Node* node = todo.back();
        todo.pop_back();
        if (const auto* tabs = std::get_if<model::Tabs<Panel>>(&node->value)) {
            if (tabs->active < tabs->panels.size() && tabs->panels[tabs->active] == panel) return true;
        } else if (const auto* stack = std::get_if<model::Stack<Panel>>(&node->value)) {
            for (const auto& e : stack->entries)
                if (e.panel == panel && e.open) return true;
        } else {
            const auto& s = std::get<model::Split<Panel>>(node->value);
            todo.push_back(&*s.second);
            todo.push_back(&*s.first);
        }
    }
    return false;
}

}  // namespace zorva::ui::docking
