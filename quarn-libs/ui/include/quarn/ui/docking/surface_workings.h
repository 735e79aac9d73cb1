/*
 * Draws one frame of a dock layout and returns what the user asked for as actions, leaving the
 * layout itself unchanged. `show_customized` checks its input, builds a `Renderer` for the frame
 * and walks the split tree with `node`, which hands leaves to `group` or `stack`. `group` lays out
 * the tab strip, body and overflow menu and adds a drop target to `targets_`. Drawing order
 * matters: later targets lie on top, so floating windows follow the tree and the drag steps follow
 * both.
 */
#pragma once
// The dock surface's workings: the frame, splits, tab groups, tabs, menus and bodies. With
// surface_stacks.h and surface_drag.h, for a unit instantiating the surface for its own ids.

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn/ui/docking/clamp_float.h"
#include "quarn/ui/docking/surface_renderer.h"
#include "quarn/ui/layout/resize.h"
#include "quarn/ui/tabs/fit.h"
#include "quarn/ui/tabs/tab.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"

namespace quarn::ui::docking::surface {

namespace detail {
inline constexpr float GRIP_WIDTH = 12, TAB_PADDING = 24, MIN_TAB = 40, OVERFLOW_BUTTON = 22, MENU_HEIGHT = 360;
// Offset right and down, in points, of a panel floated from its menu, applied before clamping.
inline constexpr float FLOAT_SHIFT = 24;
}  // namespace detail

template <class P>
Renderer<P>::Renderer(kit::Context& ctx, kit::Id area, const DockStyle& style, const TitleFn<P>& title,
                      const model::PermissionFn<P>& permissions, const LimitsFn<P>& limits, DockContent<P>& content,
                      const model::Layout<P>& layout, Rect content_area)
    : ctx_(ctx),
      ids_{area},
      style_(style),
      title_(title),
      permissions_(permissions),
      limits_(limits),
      content_(content),
      layout_(layout),
      content_area_(content_area),
      limits_of_{limits, permissions} {}

// Records a widget id twice: in this renderer and, at once, in the context's temporary storage.
// `show_customized` overwrites the stored set at the end of the frame, so ids no longer drawn drop
// out.
template <class P>
void Renderer<P>::own(kit::Id id) {
    owned_.add(id);
    ctx_.get_temp_mut_or<OwnedIds>(ids_.owned(), OwnedIds{}).add(id);
}

// Lays out a single row. An infinite `width` measures the natural length; the floor of 1 covers
// narrow tabs, where a 6-point tab less its 8-point margin would ask for -2.
template <class P>
kit::Galley Renderer<P>::text(std::string_view s, float width) const {
    return kit::Galley::layout(s, kit::TextLayout{.size = style_.font.size,
                                                  .family = style_.font.family,
                                                  .wrap_width = std::max(width, 1.0f),
                                                  .max_rows = 1});
}

// The `docking::` qualifier is needed, as this member's name would otherwise hide the free
// function.
template <class P>
SizeLimits Renderer<P>::node_limits(const model::Node<P>& node) const {
    return docking::node_limits(node, LimitsStyle{style_.split_gap, style_.header_height, style_.min_panel}, limits_of_);
}

// `path` names the route from the root, false for a first child and true for a second. It must
// come back as it was passed, since the callers go on using it.
template <class P>
void Renderer<P>::node(kit::Ui& ui, const model::Node<P>& node, Rect rect, std::vector<bool>& path) {
    using namespace layout::geometry;
    if (const auto* t = std::get_if<model::Tabs<P>>(&node.value)) {
        group(ui, t->panels, t->active, rect, nullptr);
        return;
    }
    if (const auto* st = std::get_if<model::Stack<P>>(&node.value)) {
        stack(ui, *st, rect);
        return;
    }
    const auto& s = std::get<model::Split<P>>(node.value);
    // First pass, with the stored size, to learn the available length and the wished first size;
    // the rectangles drawn come from the second pass below.
    const auto whole = split_rect(rect, s.axis, s.size, style_.split_gap, 0);
    if (!whole) return;
    const SizeLimits a = node_limits(*s.first), b = node_limits(*s.second);
    const bool across_x = s.axis == SplitAxis::Horizontal;
    // With 400 points available, a first minimum of 100, a second of 150 and no tight maximums,
    // the range is 100 to 250, so a stored size giving 300 is drawn at 250. The stored size stays
    // as it is until the divider is moved.
    const FirstRange range = first_range(whole->available, across_x ? a.min_width : a.min_height,
                                         across_x ? a.max_width : a.max_height, across_x ? b.min_width : b.min_height,
                                         across_x ? b.max_width : b.max_height);
    const float first_size = std::clamp(whole->first_size, range.low, range.high);
    const auto parts = split_rect(rect, s.axis, SplitSize::fixed_first(first_size), style_.split_gap, 0);
    if (!parts) return;
    path.push_back(false);
    this->node(ui, *s.first, parts->first, path);
    path.back() = true;
    this->node(ui, *s.second, parts->second, path);
    // Popped before the handle is built, so that its id and the resize action name this split and
    // not its second child.
    path.pop_back();

    // Shown after both children because its hit area reaches 3 points beyond the gap on both
    // sides, and `over` wins presses from widgets drawn before it.
    layout::resize::ResizeHandle handle;
    handle.value = layout::resize::SliderValue{first_size, range.low, range.high};
    handle.id = ids_.split(path);
    handle.label = style_.resize_label;
    handle.rect = parts->gap;
    handle.hover_color = handle.drag_color = handle.focus_color = style_.accent_color;
    handle.hit_margin = 3;
    handle.step = 8;
    handle.over = true;
    handle.axis = s.axis;
    const auto moved = handle.show(ui);
    own(handle.id);
    if (moved.delta != 0) {
        // Limits the resulting size rather than the movement: from 200 in a range of 100 to 250, a
        // delta of 80 gives 250 and passes on 50. `resized` gets `s.size` so that a ratio split
        // stays a ratio; its minimum is 0 because the range already holds the limits.
        const float target = std::clamp(first_size + moved.delta, range.low, range.high);
        if (const auto size = parts->resized(s.size, target - first_size, 0))
            emit({model::actions::ResizeSplit<P>{path, *size}});
    }
}

// `window` is null for a docked group and the window's rectangle for a floating one, which gains a
// move grip but refuses edge drops. An empty group or an `active` out of range draws nothing and
// registers no target.
template <class P>
void Renderer<P>::group(kit::Ui& ui, std::span<const P> panels, std::size_t active, Rect rect, const Rect* window) {
    using layout::geometry::sane;
    if (active >= panels.size() || !sane(rect)) return;
    const bool floating = window != nullptr;
    const P& shown = panels[active];
    // A lone panel with no permissions gets the whole rectangle, without strip, grip or border.
    // Its target refuses tabs, so docked it accepts edge drops alone, and floating it accepts
    // none.
    if (panels.size() == 1 && permissions_(shown) == model::Permissions{false, false, false, false}) {
        contents(ui, shown, rect);
        targets_.push_back({{{shown, targets::NO_RECT}}, rect, std::nullopt, !floating, false, shown});
        return;
    }
    // The strip never outgrows the group: in a group 20 points high with a 28-point header it
    // takes all 20, and `contents` then skips the empty body.
    const Rect strip{rect.min, {rect.max.x, rect.min.y + std::min(style_.header_height, rect.height())}};
    ui.painter().rect_filled(strip, 0, style_.strip_fill);
    float left = strip.min.x;
    if (floating) {
        move_grip(ui, panels, strip, *window);
        left += std::min(detail::GRIP_WIDTH, strip.width());
    }
    float header = content_.group_header_width(panels, shown, floating);
    // Must come before the clamp, which would let a NaN through into the rectangles below.
    if (!std::isfinite(header)) header = 0;
    header = std::clamp(header, 0.0f, std::max(strip.max.x - left, 0.0f));
    if (header > 0) {
        const Rect at{{strip.max.x - header, strip.min.y}, strip.max};
        kit::Ui child(ctx_, ui.painter(), at, ids_.header(shown));
        content_.group_header(child, panels, shown, floating);
    }

    std::vector<float> widths;
    widths.reserve(panels.size());
    for (const P& p : panels) {
        const std::string label = content_.label(ui, p, title_(p));
        widths.push_back(text(label, std::numeric_limits<float>::infinity()).size().x + detail::TAB_PADDING);
    }
    // A 300-point strip with a 60-point header leaves 240 for tabs when docked, and 228 when
    // floating, after the 12-point grip.
    const float room = std::max(strip.max.x - header - left, 0.0f);
    const tabs::TabFit fitted = tabs::fit(widths, active, room, detail::MIN_TAB, detail::OVERFLOW_BUTTON);
    targets::DropTarget<P> target{{}, rect, strip, !floating, permissions_(shown).tabbable, shown};
    float x = left;
    // Tabs sit end to end from `left`, and `x` finishes where the overflow button starts. Members
    // must be added in strip order, as a drop is inserted before the first tab whose centre lies
    // right of the pointer.
    for (const auto& [i, w] : fitted.visible) {
        const Rect r{{x, strip.min.y}, {x + w, strip.max.y}};
        x += w;
        tab(ui, panels[i], r, i == active, rect);
        target.members.emplace_back(panels[i], r);
    }
    if (!fitted.overflow.empty()) {
        overflow_button(ui, panels, active, fitted.overflow,
                        Rect{{x, strip.min.y}, {std::min(x + fitted.overflow_width, strip.max.x), strip.max.y}});
        // Hidden panels have no place in the strip but still count as members, so a drop can
        // recognise or anchor to them.
        for (const std::size_t i : fitted.overflow) target.members.emplace_back(panels[i], targets::NO_RECT);
    }
    targets_.push_back(std::move(target));
    contents(ui, shown, Rect{{rect.min.x, strip.max.y}, rect.max});
    // Stroked after the strip and body, whose fills would otherwise cover the border.
    ui.painter().rect_stroke(rect, 0, style_.stroke);
}

template <class P>
void Renderer<P>::overflow_button(kit::Ui& ui, std::span<const P> panels, std::size_t active,
                                  const std::vector<std::size_t>& hidden, Rect rect) {
    const kit::Id id = ids_.overflow(panels[active]);
    // Without room the button shrinks to an empty, hover-only rectangle. It is still owned and
    // registered under its id, but paints nothing and shows no popup.
    const bool sane = layout::geometry::sane(rect);
    const Rect at = sane ? rect : Rect{rect.min, rect.min};
    const kit::Response r = ui.interact(at, id, sane ? kit::Sense::click_only() : kit::Sense::hover());
    own(id);
    ctx_.register_widget({id, kit::Role::Button, style_.panels_label, std::nullopt, false, r.enabled, std::nullopt, at});
    if (!sane) return;
    if (r.hovered()) ui.painter().rect_filled(rect, 0, style_.active_tab_fill);
    const kit::Galley dots = text("…", std::numeric_limits<float>::infinity());
    ui.painter().with_clip_rect(rect).galley(
        {rect.center().x - dots.size().x / 2, rect.center().y - dots.size().y / 2}, dots, style_.text_color);
    const kit::Id menu = id.with("menu");
    if (r.clicked()) kit::Ui::toggle_popup(ctx_, menu);
    ui.popup_below(menu, r, [&](kit::Ui& list) {
        list.scroll_area("panels", detail::MENU_HEIGHT, [&](kit::Ui& rows) {
            for (const std::size_t i : hidden) {
                if (menu_label(rows, panels[i]).clicked()) {
                    emit({model::actions::Activate<P>{panels[i]}});
                    kit::close_current_menu();
                }
            }
        });
    });
}

// `caption` is the text drawn, which the content may have customized; `name` is the plain text
// registered for the widget. Padding applies on both sides, so a 50 by 14 text gives a 66 by 22
// entry.
template <class P>
kit::Response Renderer<P>::menu_entry(kit::Ui& ui, std::string_view caption, std::string_view name) {
    const kit::Galley g = text(caption, std::numeric_limits<float>::infinity());
    const kit::Vec2 pad{8, 4};
    auto [rect, r] = ui.allocate_exact_size(g.size() + pad * 2, kit::Sense::click_only());
    if (r.hovered()) ui.painter().rect_filled(rect, 2, style_.active_tab_fill);
    ui.painter().galley(rect.min + pad, g, style_.text_color);
    ctx_.register_widget({r.id, kit::Role::Button, std::string(name), std::nullopt, false, r.enabled, std::nullopt, rect});
    return r;
}

template <class P>
kit::Response Renderer<P>::menu_label(kit::Ui& ui, const P& panel) {
    const std::string title = title_(panel);
    return menu_entry(ui, content_.label(ui, panel, title), title);
}

template <class P>
kit::Response Renderer<P>::tab(kit::Ui& ui, const P& panel, Rect rect, bool selected, Rect group_rect) {
    const model::Permissions allowed = permissions_(panel);
    const std::string label = content_.label(ui, panel, title_(panel));
    const tabs::Tab t{ids_.tab(panel), label, kit::Stroke{1, style_.accent_color}, selected,
                      allowed.movable ? kit::Sense::click_and_drag() : kit::Sense::click_only()};
    const kit::Response r = t.show_at(ui, rect, [&](kit::Ui& u, const Rect& at, const kit::Response& resp, bool sel) {
        u.painter().rect_filled(at, 0, sel || resp.hovered() ? style_.active_tab_fill : style_.strip_fill);
        const kit::Galley g = text(label, at.width() - 8);
        u.painter().with_clip_rect(at).galley({at.center().x - g.size().x / 2, at.center().y - g.size().y / 2}, g,
                                              sel ? style_.text_color : style_.weak_text_color);
    });
    own(t.id);
    if (r.clicked() || r.activated()) emit({model::actions::Activate<P>{panel}});
    if (allowed.movable && r.drag_started()) start_tab_drag(panel, group_rect);
    ui.context_menu(r, [&](kit::Ui& menu) { tab_menu(menu, panel, group_rect); });
    return r;
}

// The content's own entries come first, then the built-in ones the panel's permissions allow.
// Choices are emitted as actions, so the layout being iterated does not change under the menu.
template <class P>
void Renderer<P>::tab_menu(kit::Ui& menu, const P& panel, Rect group_rect) {
    const model::Permissions allowed = permissions_(panel);
    content_.panel_menu(menu, panel);
    if (allowed.movable && allowed.floatable) {
        if (menu_entry(menu, content_.action_label(menu, style_.float_label), style_.float_label).clicked()) {
            const kit::Vec2 by{detail::FLOAT_SHIFT, detail::FLOAT_SHIFT};
            // A group from (100, 100) to (400, 300) gives (124, 124) to (424, 324), which is then
            // fitted to the content area.
            const Rect shifted{group_rect.min + by, group_rect.max + by};
            emit({model::actions::Float<P>{panel, to_float_rect(clamp_float(shifted, content_area_))}});
            kit::close_current_menu();
        }
    }
    if (allowed.movable) {
        menu.sub_menu(content_.action_label(menu, style_.move_label), [&](kit::Ui& sub) {
            sub.scroll_area("groups", detail::MENU_HEIGHT, [&](kit::Ui& rows) {
                for (const P& other : layout_.panels()) {
                    // Destinations are listed by panel, not by group, so neighbours in the same
                    // group appear too; the panel itself and those that refuse tabs do not.
                    if (other == panel || !permissions_(other).tabbable) continue;
                    if (menu_label(rows, other).clicked()) {
                        emit({model::actions::Move<P>{panel, other, model::Placement<P>::tab()}});
                        kit::close_current_menu();
                    }
                }
            });
        });
    }
    if (allowed.closable) {
        if (menu_entry(menu, content_.action_label(menu, style_.close_label), style_.close_label).clicked()) {
            emit({model::actions::Close<P>{panel}});
            kit::close_current_menu();
        }
    }
}

template <class P>
void Renderer<P>::contents(kit::Ui& ui, const P& panel, Rect rect) {
    // A body without a usable rectangle is not called for this frame, so content cannot count on
    // running each time.
    if (!layout::geometry::sane(rect)) return;
    ui.painter().rect_filled(rect, 0, style_.body_fill);
    // The id comes from the panel and not from its group, so it stays the same when the panel
    // moves elsewhere.
    kit::Ui child(ctx_, ui.painter(), rect, ids_.body(panel));
    content_.body(child, panel);
}

template <class P>
DockOutput<P> DockArea::show_customized(kit::Ui& ui, const model::Layout<P>& layout, const DockStyle& style,
                                        const TitleFn<P>& title, const model::PermissionFn<P>& permissions,
                                        const LimitsFn<P>& limits, DockContent<P>& content) const {
    kit::Context& ctx = ui.ctx();
    const Rect area{ui.cursor(), ui.max_rect().max};
    // Any invalid input cancels a running drag and returns no actions, before anything is drawn or
    // space is allocated.
    if (!layout.validate() || !style.valid() || !layout::geometry::sane(area) || !title || !permissions || !limits) {
        cancel_drag(ctx, id);
        return {};
    }
    Renderer<P> renderer(ctx, id, style, title, permissions, limits, content, layout, kit::screen_rect());
    // A layout without a root takes no space here, yet its floating windows are still drawn.
    if (layout.root) {
        std::vector<bool> path;
        renderer.node(ui, *layout.root, area, path);
        ui.allocate_space(area.size());
    }
    if (layout::geometry::sane(kit::screen_rect())) renderer.floating_windows();
    // Both drag steps wait until the tree and windows are drawn, when this frame's targets are
    // complete. They also precede the return, so actions they emit go out with this frame.
    renderer.finish_group_drag();
    renderer.follow_tab_drag();
    ctx.insert_temp(ChromeIds{id}.owned(), renderer.owned());
    return {std::move(renderer.actions())};
}

}  // namespace quarn::ui::docking::surface

#include "quarn/ui/docking/surface_drag.h"
#include "quarn/ui/docking/surface_stacks.h"
