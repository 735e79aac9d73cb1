#pragma once
// The dock surface's stacks (entries one below the other, each with a header and a body that
// collapses, resized in pairs by the dividers between them) and floating windows (a tab group
// in a layer of its own, moved by its grip and sized by its corner). Included by
// surface_workings.h.

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "quarn/ui/docking/surface_renderer.h"

namespace quarn::ui::docking::surface {

template <class P>
void Renderer<P>::stack(kit::Ui& ui, const model::Stack<P>& st, Rect rect) {
    if (!layout::geometry::sane(rect) || st.entries.empty()) return;
    const std::size_t n = st.entries.size();
    const float height = rect.height();
    const float header = std::min(style_.header_height, height / static_cast<float>(n));
    const float bodies = std::max(height - std::min(static_cast<float>(n) * style_.header_height, height), 0.0f);
    const auto weight = [&](const model::StackEntry<P>& e) {
        return e.open ? std::max(e.height.value_or(style_.min_panel), 1.0f) : 0.0f;
    };
    double total = 0;
    for (const auto& e : st.entries) total += weight(e);

    struct Band {
        Rect rect;
        std::size_t entry;
    };
    std::vector<Band> dividers;
    float top = rect.min.y;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& e = st.entries[i];
        const float body =
            total > 0 && e.open ? static_cast<float>(static_cast<double>(bodies) * weight(e) / total) : 0.0f;
        const float bottom = std::min(top + header + body, rect.max.y);
        const Rect head{{rect.min.x, top}, {rect.max.x, std::min(top + header, bottom)}};
        const Rect entry{{rect.min.x, top}, {rect.max.x, bottom}};
        tab(ui, e.panel, head, e.open, entry);

        const float side = std::min(18.0f, head.width());
        const Rect button{{head.max.x - side, head.min.y}, head.max};
        const kit::Id id = ids_.collapse(e.panel);
        const bool usable = layout::geometry::sane(button);
        const kit::Response r =
            ui.interact(usable ? button : Rect{button.min, button.min}, id,
                        usable ? kit::Sense::click_only().above() : kit::Sense::hover());
        own(id);
        ctx_.register_widget({id, kit::Role::CheckBox, title_(e.panel), std::nullopt, e.open, r.enabled, std::nullopt, button});
        if (usable) {
            const kit::Galley sign = text(e.open ? "\u2212" : "+", std::numeric_limits<float>::infinity());
            ui.painter().with_clip_rect(button).galley(
                {button.center().x - sign.size().x / 2, button.center().y - sign.size().y / 2}, sign, style_.text_color);
            if (r.clicked() || r.activated()) emit({model::actions::SetStackOpen<P>{e.panel, !e.open}});
        }
        if (e.open) contents(ui, e.panel, Rect{{rect.min.x, head.max.y}, {rect.max.x, bottom}});
        targets_.push_back({{{e.panel, head}}, entry, head, true, permissions_(e.panel).tabbable, e.panel});
        if (bodies > 0 && e.open)
            dividers.push_back({Rect{{rect.min.x, std::max(bottom - 1, rect.min.y)}, {rect.max.x, std::min(bottom + 1, rect.max.y)}}, i});
        top = bottom;
    }

    if (!(total > 0)) return;
    const double scale = static_cast<double>(bodies) / total;
    for (const Band& band : dividers) {
        const std::size_t i = band.entry;
        if (i + 1 >= n) continue;
        std::size_t j = i + 1;
        while (j < n && !st.entries[j].open) ++j;
        if (j >= n) continue;
        const auto& upper = st.entries[i];
        const auto& lower = st.entries[j];
        const double w1 = weight(upper), w2 = weight(lower), pair = w1 + w2;
        const float pair_points = static_cast<float>(scale * pair);
        const SizeLimits l1 = limits_(upper.panel), l2 = limits_(lower.panel);
        const float m1 = std::max(l1.min_height, style_.min_panel), m2 = std::max(l2.min_height, style_.min_panel);
        const float big1 = std::max(l1.max_height, m1), big2 = std::max(l2.max_height, m2);
        const auto range = layout::geometry::first_range(pair_points, m1, big1, m2, big2);
        const float value = static_cast<float>(scale * w1);

        layout::resize::ResizeHandle handle;
        handle.value = layout::resize::SliderValue{value, range.low, range.high};
        handle.id = ids_.stack_resize(upper.panel);
        handle.label = style_.resize_label;
        handle.rect = band.rect;
        handle.hover_color = handle.drag_color = handle.focus_color = style_.accent_color;
        handle.hit_margin = 3;
        handle.step = 8;
    handle.over = true;
        handle.axis = layout::geometry::SplitAxis::Vertical;
        const auto moved = handle.show(ui);
        own(handle.id);
        if (moved.delta == 0 || !(scale > 0)) continue;
        const double target = std::clamp(double{value} + moved.delta, double{range.low}, double{range.high});
        const double lowest = std::max(pair - 1'000'000.0, 1.0), highest = std::min(pair - 1, 1'000'000.0);
        if (lowest > highest) continue;
        const double upper_weight = std::clamp(w1 + (target - value) / scale, lowest, highest);
        emit({model::actions::ResizeStack<P>{upper.panel, static_cast<float>(upper_weight)}});
        emit({model::actions::ResizeStack<P>{lower.panel, static_cast<float>(pair - upper_weight)}});
    }
}

template <class P>
void Renderer<P>::move_grip(kit::Ui& ui, std::span<const P> panels, Rect strip, const Rect& window) {
    const Rect grip{strip.min, {strip.min.x + std::min(detail::GRIP_WIDTH, strip.width()), strip.max.y}};
    const kit::Id id = ids_.move_group(panels.front());
    const kit::Response r = ui.interact(grip, id, kit::Sense{false, true, true});
    own(id);
    ctx_.register_widget({id, kit::Role::Button, style_.move_label, std::nullopt, false, r.enabled, std::nullopt, grip});
    if (r.dragged()) {
        ctx_.set_cursor(kit::CursorIcon::Grabbing);
    } else if (r.hovered()) {
        ctx_.set_cursor(kit::CursorIcon::Grab);
    }
    const Pos2 c = grip.center();
    ui.painter().line_segment({c.x, c.y - 5}, {c.x, c.y + 5}, style_.stroke);
    const bool all_movable = std::all_of(panels.begin(), panels.end(), [&](const P& p) { return permissions_(p).movable; });
    if (!all_movable) return;
    if (r.drag_started()) ctx_.insert_temp(ids_.group_drag(), GroupDrag<P>{window, panels.front()});
    if (!r.dragged() || !ctx_.get_temp<GroupDrag<P>>(ids_.group_drag())) return;
    if (ctx_.input().key_pressed(GLFW_KEY_ESCAPE) || !ctx_.window_focused()) return;
    const kit::Vec2 d = r.drag_delta();
    if (d.x == 0 && d.y == 0) return;
    const Rect moved = clamp_float(Rect{window.min + d, window.max + d}, content_area_);
    emit({model::actions::MoveFloating<P>{panels.front(), to_float_rect(moved)}});
}

template <class P>
void Renderer<P>::resize_corner(kit::Ui& ui, const model::Floating<P>& window, Rect rect, const SizeLimits& limits,
                                kit::Id layer) {
    const float side = std::min({12.0f, rect.width(), rect.height()});
    const Rect corner{{rect.max.x - side, rect.max.y - side}, rect.max};
    const kit::Id id = layer.with("resize");
    const kit::Response r = ui.interact(corner, id, kit::Sense{false, true, true}.above());
    own(id);
    ctx_.register_widget({id, kit::Role::Unknown, style_.window_resize_label, std::nullopt, false, r.enabled, std::nullopt, corner});
    if (r.drag_started()) ctx_.request_focus(id);
    if (r.hovered() || r.dragged()) ctx_.set_cursor(kit::CursorIcon::ResizeNwSe);
    kit::Vec2 d = r.dragged() ? r.drag_delta() : kit::Vec2{};
    const bool focused = ctx_.focused() == id;
    if (focused) {
        kit::Input& input = ctx_.input();
        if (input.consume_key({}, GLFW_KEY_LEFT)) d.x -= 8;
        if (input.consume_key({}, GLFW_KEY_RIGHT)) d.x += 8;
        if (input.consume_key({}, GLFW_KEY_UP)) d.y -= 8;
        if (input.consume_key({}, GLFW_KEY_DOWN)) d.y += 8;
    }
    if (d.x != 0 || d.y != 0) {
        float height = std::max(rect.height() + d.y, std::max(limits.min_height, style_.header_height + 20));
        height = std::min({height, limits.max_height, content_area_.height()});
        float width = std::max(rect.width() + d.x, std::max(limits.min_width, 40.0f));
        width = std::min({width, limits.max_width, content_area_.width()});
        emit({model::actions::MoveFloating<P>{window.panels.front(), {rect.min.x, rect.min.y, width, height}}});
    }
    if (r.hovered() || r.dragged() || focused)
        ui.painter().line_segment({corner.min.x, corner.max.y}, {corner.max.x, corner.min.y}, {2, style_.accent_color});
}

template <class P>
void Renderer<P>::floating_windows() {
    const auto& windows = layout_.floating;
    std::vector<std::pair<std::optional<std::size_t>, std::size_t>> order;
    order.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        std::optional<std::size_t> at;
        if (!windows[i].panels.empty()) at = kit::layer_order(ids_.floating(windows[i].panels.front()));
        order.emplace_back(at, i);
    }
    // Windows without a layer yet go after all others, in their order in the layout.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
        return a.first && *a.first < *b.first;
    });
    for (const auto& [unused, i] : order) {
        const model::Floating<P>& w = windows[i];
        if (w.panels.empty()) continue;
        model::Node<P> as_group;
        as_group.value = model::Tabs<P>{w.panels, w.active};
        const SizeLimits l = node_limits(as_group);
        const float width = std::clamp(w.rect[2], l.min_width, std::max(l.max_width, l.min_width));
        const float height = std::clamp(w.rect[3], l.min_height, std::max(l.max_height, l.min_height));
        const Rect r = clamp_float(Rect{{w.rect[0], w.rect[1]}, {w.rect[0] + width, w.rect[1] + height}}, content_area_);
        if (!layout::geometry::sane(r)) continue;
        const kit::Id layer = ids_.floating(w.panels.front());
        kit::floating_layer(ctx_, layer, r, [&](kit::Ui& ui) {
            ui.allocate_space(r.size());
            group(ui, w.panels, w.active, r, &r);
            resize_corner(ui, w, r, l, layer);
        });
    }
}

}  // namespace quarn::ui::docking::surface
