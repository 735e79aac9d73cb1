// Bytes to a layout, an action and a location in their JSON forms (one a line), then through
// validate, apply_with_permissions, restore and resolve_drop. Nothing may crash, the layout
// stays valid whenever it was, and the layout's text reads as the record layer alone reads it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quarn/ui/docking/json.h"
#include "quarn/ui/docking/model.h"
#include "quarn/ui/docking/targets.h"
#include "quarn/ui/layout/geometry.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace {

using namespace quarn::ui::docking;
using Id = std::string;
using quarn::ui::layout::geometry::Rect;

std::string_view line(std::string_view& rest) {
    const auto end = rest.find('\n');
    const std::string_view out = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return out;
}

// The drop targets a surface would register: each group of the tree over a rectangle of a
// 1,000 x 800 area, then the floating windows.
void targets_of(const model::Node<Id>& node, Rect rect, std::vector<targets::DropTarget<Id>>& out) {
    if (const auto* s = std::get_if<model::Split<Id>>(&node.value)) {
        const auto parts = quarn::ui::layout::geometry::split_rect(rect, s->axis, s->size, 4, 0);
        if (!parts) return;
        targets_of(*s->first, parts->first, out);
        targets_of(*s->second, parts->second, out);
        return;
    }
    targets::DropTarget<Id> t;
    t.rect = rect;
    t.header = Rect{rect.min, {rect.max.x, rect.min.y + 26}};
    float x = rect.min.x;
    const auto add = [&](const Id& p) {
        t.members.emplace_back(p, Rect{{x, rect.min.y}, {x + 60, rect.min.y + 26}});
        x += 60;
    };
    if (const auto* g = std::get_if<model::Tabs<Id>>(&node.value)) {
        for (const Id& p : g->panels) add(p);
        if (g->active < g->panels.size()) t.panel = g->panels[g->active];
    } else {
        for (const auto& e : std::get<model::Stack<Id>>(node.value).entries) add(e.panel);
        if (!t.members.empty()) t.panel = t.members.front().first;
    }
    out.push_back(std::move(t));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view layout_text = line(rest);
    auto layout = model::from_dock_text<model::Layout<Id>>(layout_text);
    {
        // The quick read of the written form answers as the record layer does.
        std::string padded(layout_text);
        padded.append(zorva::json::TEXT_PADDING, '\0');
        const auto plain = model::detail::from_dock_text_by_records<model::Layout<Id>>(
            std::string_view(padded.data(), layout_text.size()));
        if (plain.has_value() != layout.has_value()) std::abort();
        if (plain ? zorva::json::to_text(*plain) != zorva::json::to_text(*layout)
                  : plain.error().message() != layout.error().message())
            std::abort();
    }
    if (!layout) return 0;
    const auto action = zorva::json::from_text<model::Action<Id>>(line(rest));
    const auto location = zorva::json::from_text<model::Location<Id>>(line(rest));
    // Permissions from the input's bytes: each panel's first byte picks its flags.
    const std::uint8_t salt = size ? data[size - 1] : 0;
    const model::PermissionFn<Id> permissions = [salt](const Id& p) {
        const std::uint8_t bits = static_cast<std::uint8_t>((p.empty() ? 0 : p[0]) ^ salt);
        return model::Permissions{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    };

    const bool valid = layout->validate().has_value();
    (void)layout->panels();
    if (action) {
        const model::Layout<Id> before = valid ? *layout : model::Layout<Id>{};
        const auto r = layout->apply_with_permissions(*action, permissions);
        if (valid && !layout->validate()) std::abort();
        if (r && !valid) std::abort();
        if (valid && !r && !(*layout == before)) std::abort();  // a refusal changes nothing
        // Its JSON form reads back.
        (void)zorva::json::from_text<model::Action<Id>>(zorva::json::to_text(*action));
    }
    if (valid && layout->root) {
        const Id panel = location && location->anchor ? *location->anchor : Id("x");
        if (auto loc = model::node_location(*layout->root, panel)) {
            model::Layout<Id> copy = *layout;
            if (copy.take(panel) && !copy.restore(panel, *loc) && !copy.validate()) std::abort();
        }
    }
    if (location) {
        const Id panel = "restored";
        if (layout->restore(panel, *location) && !layout->validate()) std::abort();
    }
    if (layout->validate()) {
        std::vector<targets::DropTarget<Id>> drop_targets;
        if (layout->root) targets_of(*layout->root, Rect{{0, 0}, {1000, 800}}, drop_targets);
        for (const auto& w : layout->floating) {
            targets::DropTarget<Id> t;
            t.rect = Rect{{w.rect[0], w.rect[1]}, {w.rect[0] + w.rect[2], w.rect[1] + w.rect[3]}};
            t.split_allowed = false;
            for (const Id& p : w.panels) t.members.emplace_back(p, targets::NO_RECT);
            t.panel = w.panels[w.active];
            drop_targets.push_back(std::move(t));
        }
        const float px = size > 2 ? data[0] * 4.0f : 500, py = size > 2 ? data[1] * 3.2f : 400;
        (void)targets::resolve_drop(drop_targets, Id(size > 3 ? "x" : "p0"), {px, py});
        const std::string text = zorva::json::to_text(*layout);
        const auto back = model::from_dock_text<model::Layout<Id>>(text);
        // A valid layout's text reads back equal (it holds no NaN).
        if (!back || !(*back == *layout)) std::abort();
    }
    return 0;
}
