#pragma once
// Dragging in the dock surface: a tab (or stack header) dragged onto a drop target, with the
// preview of where it lands, and a floating window dragged by its grip; both cancelled by
// Escape or by the window losing focus. And which widgets are the dock's own, for keyboard
// focus. Included by surface_workings.h.

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "quarn/ui/docking/surface_renderer.h"

namespace quarn::ui::docking::surface {

template <class P>
bool Renderer<P>::in_floating(const P& panel) const {
    return std::any_of(layout_.floating.begin(), layout_.floating.end(), [&](const model::Floating<P>& w) {
        return std::find(w.panels.begin(), w.panels.end(), panel) != w.panels.end();
    });
}

template <class P>
bool Renderer<P>::in_layout(const P& panel) const {
    const std::vector<P> all = layout_.panels();
    return std::find(all.begin(), all.end(), panel) != all.end();
}

template <class P>
void Renderer<P>::start_tab_drag(const P& panel, Rect group_rect) {
    const auto origin = ctx_.input().press_origin(kit::Button::primary);
    if (!origin || !std::isfinite(origin->x) || !std::isfinite(origin->y) || !layout::geometry::sane(group_rect)) return;
    const kit::Vec2 offset{std::clamp(origin->x - group_rect.min.x, 0.0f, group_rect.width()),
                           std::clamp(origin->y - group_rect.min.y, 0.0f, group_rect.height())};
    ctx_.insert_temp(ids_.drag(), Drag<P>{*origin, group_rect, offset, panel});
}

template <class P>
std::optional<model::FloatRect> Renderer<P>::float_rect(const Drag<P>& drag, Pos2 pointer) const {
    if (!permissions_(drag.panel).floatable) return std::nullopt;
    const Pos2 at = pointer - drag.offset;
    return to_float_rect(clamp_float(Rect::from_min_size(at, drag.source.size()), content_area_));
}

template <class P>
void Renderer<P>::follow_tab_drag() {
    const Drag<P>* kept = ctx_.get_temp<Drag<P>>(ids_.drag());
    if (!kept) return;
    const Drag<P> drag = *kept;
    kit::Input& input = ctx_.input();
    const auto pointer = input.pointer();
    const bool held = input.any_down();
    const bool released = std::any_of(input.pointer_events().begin(), input.pointer_events().end(),
                                      [](const kit::PointerEvent& e) { return !e.pressed && e.button == kit::Button::primary; });
    const bool escape = input.consume_key({}, GLFW_KEY_ESCAPE);
    if (escape || !ctx_.window_focused() || !in_layout(drag.panel) || (!held && !released)) {
        cancel_drag(ctx_, ids_.area);
        return;
    }
    if (!pointer || !std::isfinite(pointer->x) || !std::isfinite(pointer->y)) {
        if (released) cancel_drag(ctx_, ids_.area);
        return;
    }
    const auto drop = targets::resolve_drop(targets_, drag.panel, *pointer);
    if (released) {
        cancel_drag(ctx_, ids_.area);
        if (std::hypot(pointer->x - drag.origin.x, pointer->y - drag.origin.y) < 2) return;
        std::optional<model::Action<P>> action;
        if (drop) {
            action = model::Action<P>{model::actions::Move<P>{drag.panel, drop->anchor, drop->placement}};
        } else if (const auto rect = float_rect(drag, *pointer)) {
            if (!layout::geometry::contains_inclusive(drag.source, *pointer) || in_floating(drag.panel))
                action = model::Action<P>{model::actions::Float<P>{drag.panel, *rect}};
        }
        // Tried on a copy: a move the permissions refuse is dropped.
        if (action) {
            model::Layout<P> trial = layout_;
            if (trial.apply_with_permissions(*action, permissions_)) emit(std::move(*action));
        }
        return;
    }
    drop_preview(drag.panel, drag, *pointer, drop);
}

template <class P>
void Renderer<P>::drop_preview(const P&, const Drag<P>& drag, Pos2 pointer,
                               const std::optional<targets::ResolvedDrop<P>>& drop) {
    kit::Painter painter = kit::foreground_painter();
    const kit::Stroke outline{2, style_.accent_color};
    if (drop) {
        const Rect r = drop->preview.shrink(1);
        if (r.is_positive()) {
            painter.rect_filled(r, 0, style_.accent_color.multiply(0.15f));
            painter.rect_stroke(r, 0, outline);
        }
        if (drop->marker && drop->placement.as_tab()) painter.rect_filled(*drop->marker, 0, style_.accent_color);
        return;
    }
    if (const auto rect = float_rect(drag, pointer)) painter.rect_stroke(from_float_rect(*rect), 0, outline);
}

template <class P>
void Renderer<P>::finish_group_drag() {
    const GroupDrag<P>* kept = ctx_.get_temp<GroupDrag<P>>(ids_.group_drag());
    if (!kept) return;
    const GroupDrag<P> drag = *kept;
    const bool found = std::any_of(layout_.floating.begin(), layout_.floating.end(), [&](const model::Floating<P>& w) {
        return std::find(w.panels.begin(), w.panels.end(), drag.panel) != w.panels.end() &&
               std::all_of(w.panels.begin(), w.panels.end(), [&](const P& p) { return permissions_(p).movable; });
    });
    if (!found) {
        ctx_.remove_temp(ids_.group_drag());
        return;
    }
    const model::Action<P> back{model::actions::MoveFloating<P>{drag.panel, to_float_rect(drag.rect)}};
    if (ctx_.input().consume_key({}, GLFW_KEY_ESCAPE)) {
        ctx_.remove_temp(ids_.group_drag());
        emit(back);
        return;
    }
    if (ctx_.window_focused() && ctx_.input().any_down()) return;
    ctx_.remove_temp(ids_.group_drag());
    if (!ctx_.window_focused()) emit(back);
}

template <class P>
bool DockArea::chrome_has_focus(kit::Context& ctx, const model::Layout<P>& layout) const {
    const kit::Id focused = ctx.focused();
    if (focused.is_none() || !layout.validate() || !ctx.drawn_recently(focused)) return false;
    const ChromeIds ids{id};
    for (const auto& w : layout.floating) {
        for (const P& p : w.panels)
            if (ids.tab(p) == focused || ids.overflow(p) == focused) return true;
        if (!w.panels.empty() && (ids.move_group(w.panels.front()) == focused || ids.resize(w.panels.front()) == focused))
            return true;
    }
    if (!layout.root) return false;
    std::vector<std::pair<const model::Node<P>*, std::vector<bool>>> pending{{&*layout.root, {}}};
    while (!pending.empty()) {
        auto [node, path] = std::move(pending.back());
        pending.pop_back();
        if (const auto* t = std::get_if<model::Tabs<P>>(&node->value)) {
            for (const P& p : t->panels)
                if (ids.tab(p) == focused || ids.overflow(p) == focused) return true;
            if (!t->panels.empty() && ids.move_group(t->panels.front()) == focused) return true;
        } else if (const auto* st = std::get_if<model::Stack<P>>(&node->value)) {
            for (const auto& e : st->entries)
                if (ids.tab(e.panel) == focused || ids.collapse(e.panel) == focused || ids.stack_resize(e.panel) == focused)
                    return true;
        } else {
            const auto& s = std::get<model::Split<P>>(node->value);
            if (ids.split(path) == focused) return true;
            auto first = path, second = path;
            first.push_back(false);
            second.push_back(true);
            pending.emplace_back(&*s.second, std::move(second));
            pending.emplace_back(&*s.first, std::move(first));
        }
    }
    return false;
}

}  // namespace quarn::ui::docking::surface
