#pragma once
// One frame's drawing of the dock surface: the state it gathers while it walks the layout
// (drop targets, the ids of its own widgets, the actions) and its steps. It lives only
// during DockArea::show_customized. The steps are defined in surface_workings.h (the frame,
// splits, groups, tabs and bodies), surface_stacks.h (stacks and floating windows) and
// surface_drag.h (dragging tabs and windows).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn/ui/docking/limits.h"
#include "quarn/ui/docking/surface.h"
#include "quarn/ui/docking/targets.h"

namespace quarn::ui::docking::surface {

template <class P>
class Renderer {
public:
    Renderer(kit::Context& ctx, kit::Id area, const DockStyle& style, const TitleFn<P>& title,
             const model::PermissionFn<P>& permissions, const LimitsFn<P>& limits, DockContent<P>& content,
             const model::Layout<P>& layout, Rect content_area);

    void node(kit::Ui& ui, const model::Node<P>& node, Rect rect, std::vector<bool>& path);
    // `window`: the floating window's rectangle when the group is one.
    void group(kit::Ui& ui, std::span<const P> panels, std::size_t active, Rect rect, const Rect* window);
    kit::Response tab(kit::Ui& ui, const P& panel, Rect rect, bool selected, Rect group_rect);
    void contents(kit::Ui& ui, const P& panel, Rect rect);
    kit::Response menu_label(kit::Ui& ui, const P& panel);
    SizeLimits node_limits(const model::Node<P>& node) const;
    void stack(kit::Ui& ui, const model::Stack<P>& stack, Rect rect);
    void floating_windows();
    // After the floating windows: a window drag, then a tab drag, continued or finished.
    void finish_group_drag();
    void follow_tab_drag();

    std::vector<model::Action<P>>& actions() { return actions_; }
    const OwnedIds& owned() const { return owned_; }

private:
    void own(kit::Id id);
    void overflow_button(kit::Ui& ui, std::span<const P> panels, std::size_t active, const std::vector<std::size_t>& hidden,
                         Rect rect);
    void tab_menu(kit::Ui& ui, const P& panel, Rect group_rect);
    void move_grip(kit::Ui& ui, std::span<const P> panels, Rect strip, const Rect& window);
    void resize_corner(kit::Ui& ui, const model::Floating<P>& window, Rect rect, const SizeLimits& limits,
                       kit::Id layer);
    void start_tab_drag(const P& panel, Rect group_rect);
    void drop_preview(const P& panel, const Drag<P>& drag, Pos2 pointer,
                      const std::optional<targets::ResolvedDrop<P>>& drop);
    std::optional<model::FloatRect> float_rect(const Drag<P>& drag, Pos2 pointer) const;
    bool in_floating(const P& panel) const;
    bool in_layout(const P& panel) const;
    kit::Galley text(std::string_view s, float width) const;
    kit::Response menu_entry(kit::Ui& ui, std::string_view caption, std::string_view name);
    void emit(model::Action<P> action) { actions_.push_back(std::move(action)); }

    kit::Context& ctx_;
    ChromeIds ids_;
    const DockStyle& style_;
    const TitleFn<P>& title_;
    const model::PermissionFn<P>& permissions_;
    const LimitsFn<P>& limits_;
    DockContent<P>& content_;
    const model::Layout<P>& layout_;
    Rect content_area_;  // the window's drawable area
    LimitsOf<P> limits_of_;
    std::vector<targets::DropTarget<P>> targets_;
    OwnedIds owned_;
    std::vector<model::Action<P>> actions_;
};

inline model::FloatRect to_float_rect(const Rect& r) { return {r.min.x, r.min.y, r.width(), r.height()}; }
inline Rect from_float_rect(const model::FloatRect& r) { return {{r[0], r[1]}, {r[0] + r[2], r[1] + r[3]}}; }

}  // namespace quarn::ui::docking::surface
