// The regions of the photo's metadata as boxes on the loupe: outline, resize handles, the
// remove cross, the name label with its pointer, the suggested name and the name field.

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/faces.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

using i18n::tr;
using kit::Color32;
using nlohmann::json;

using kit::WHITE;
constexpr Color32 HANDLE_HOT{120, 190, 255, 255};

// The box being resized: its region, its rectangle so far (stored orientation) and the
// orientation it was made under.
struct RegionDrag {
    std::size_t index = 0;
    geom::Rect rect;
    geom::Orientation orientation = geom::Orientation::Normal;
};

kit::Id drag_key() { return kit::Id::of("region-drag"); }

Color32 black(std::uint8_t alpha) { return {0, 0, 0, alpha}; }

Color32 label_fill(std::uint8_t alpha) { return Color32::from_rgba_unmultiplied(56, 56, 56, alpha); }

// The handles' places on the box, in order, and the pointer each shows.
constexpr std::array<std::array<float, 2>, 8> HANDLE_AT = {
    {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}}};
constexpr std::array<kit::CursorIcon, 8> HANDLE_CURSOR = {
    kit::CursorIcon::ResizeNwSe, kit::CursorIcon::ResizeVertical, kit::CursorIcon::ResizeNeSw,
    kit::CursorIcon::ResizeHorizontal, kit::CursorIcon::ResizeNwSe, kit::CursorIcon::ResizeVertical,
    kit::CursorIcon::ResizeNeSw, kit::CursorIcon::ResizeHorizontal};

bool near_box(std::optional<Pos2> pointer, Rect box, float by) { return pointer && box.expand(by).contains(*pointer); }

// The label's box beside `box`, inside `clip`, and whether it lies above.
std::pair<Rect, bool> label_box(Rect box, Vec2 text, Rect clip) {
    const Vec2 size{text.x + 28, text.y + 14};
    float left = box.center().x - size.x / 2;
    left = std::min(left, clip.max.x - size.x);
    left = std::max(left, clip.min.x);
    const float above_top = box.min.y - 5 - size.y;
    if (above_top >= clip.min.y) return {Rect::from_min_size({left, above_top}, size), true};
    return {Rect::from_min_size({left, box.max.y + 5}, size), false};
}

// The action one region asked for this frame.
struct Resize {
    std::size_t index;
    geom::Rect rect;
};
struct Name {
    std::size_t index;
    std::string name;
};
struct SetUpStep {};
struct Remove {
    std::size_t index;
};
using Action = std::variant<std::monostate, Resize, Name, SetUpStep, Remove>;

}  // namespace

std::optional<RegionLabel> region_label(const meta::Region& region, const faces::Hint* hint, bool any_drag) {
    if (region.name) return RegionLabel{*region.name, 235, {225, 225, 225, 255}};
    if (region.kind.tag() != meta::RegionKind::Tag::Face) return std::nullopt;
    if (hint && hint->suggestion) return RegionLabel{hint->suggestion->name + "?", 200, {185, 185, 185, 255}};
    // Not translated: the label is a hint that reads the same everywhere.
    if (!any_drag) return RegionLabel{"Add name", 190, {150, 150, 150, 255}, true};
    return std::nullopt;
}

Rect region_on_screen(const CanvasMap& map, geom::Orientation orientation, const geom::Rect& stored) {
    const geom::Rect r = geom::map_norm_rect(orientation, stored);
    const Pos2 a = map.screen(r.x0, r.y0), b = map.screen(r.x1, r.y1);
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

geom::Rect region_from_screen(const CanvasMap& map, geom::Orientation orientation, Rect box) {
    const auto [ax, ay] = map.norm(box.min.x, box.min.y);
    const auto [bx, by] = map.norm(box.max.x, box.max.y);
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const geom::Rect shown{unit(std::min(ax, bx)), unit(std::min(ay, by)), unit(std::max(ax, bx)), unit(std::max(ay, by))};
    return geom::map_norm_rect(geom::inverse(orientation), shown);
}

Rect resized_region(Rect box, std::uint8_t handle, Pos2 to) {
    const auto [fx, fy] = HANDLE_AT[handle & 7u];
    Rect r = box;
    if (fx == 0) r.min.x = std::min(to.x, box.max.x - REGION_MIN_SIDE);
    if (fx == 1) r.max.x = std::max(to.x, box.min.x + REGION_MIN_SIDE);
    if (fy == 0) r.min.y = std::min(to.y, box.max.y - REGION_MIN_SIDE);
    if (fy == 1) r.max.y = std::max(to.y, box.min.y + REGION_MIN_SIDE);
    return r;
}

void face_boxes(ZorvaApp& app, kit::Ui& ui, kit::Painter& painter, const CanvasMap& map,
                const catalog::model::Photo& photo) {
    kit::Context& ctx = ui.ctx();
    auto& editor = app.state.runtime.library.face_editor;
    const auto& regions = photo.meta.regions;
    // 1. The field belongs to one photo and one of its regions.
    if (editor && (editor->photo != photo.id.value || editor->index >= regions.size())) editor.reset();
    const faces::SharedHints hints = faces::hints_for(app, photo.id);
    std::shared_ptr<const std::vector<std::string>> names;
    faces::Setup setup = faces::Setup::Ready;
    if (editor) {
        names = app.caches.person_names(app.session.library.catalog);
        setup = faces::setup(app, ctx);
    }
    // 2. The box being resized.
    const geom::Orientation orientation = photo.develop->orientation;
    std::optional<RegionDrag> drag;
    if (const auto* held = ctx.get_temp<RegionDrag>(drag_key())) drag = *held;
    const bool any_drag = drag.has_value();

    const Rect clip = painter.clip_rect();
    const auto pointer = ctx.input().pointer();
    Action action;

    // 3. Each region in list order.
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const meta::Region& region = regions[i];
        const bool dragged = drag && drag->index == i;
        const geom::Rect stored = dragged ? drag->rect : region.rect;
        // a–b. The box and its outline.
        const Rect r = region_on_screen(map, dragged ? drag->orientation : orientation, stored);
        painter.rect_stroke(r.expand(1), 0, {1, black(190)});
        painter.rect_stroke(r, 0, {1, WHITE});

        // c–d. The handles.
        if (dragged || (!any_drag && near_box(pointer, r, 8))) {
            for (std::uint8_t n = 0; n < 8; ++n) {
                const Pos2 at = r.min + Vec2{r.width() * HANDLE_AT[n][0], r.height() * HANDLE_AT[n][1]};
                const Rect square = Rect::from_center_size(at, {14, 14});
                const kit::Response h =
                    ui.interact(square, kit::Id::of("region-handle").with(i).with(n), kit::Sense::drag_only().above());
                ctx.register_widget({h.id, kit::Role::Button, std::string(tr("Resize region")), std::nullopt, false, true,
                                     std::nullopt, square});
                const bool hot = h.hovered() || h.dragged();
                painter.rect_filled(Rect::from_center_size(at, {7, 7}), 0, hot ? HANDLE_HOT : WHITE);
                painter.rect_stroke(Rect::from_center_size(at, {7, 7}), 0, {1, black(220)});
                if (hot) ctx.set_cursor(HANDLE_CURSOR[n]);
                if ((h.drag_started() || h.dragged()) && pointer) {
                    const Rect moved = resized_region(r, n, *pointer);
                    ctx.insert_temp(drag_key(), RegionDrag{i, region_from_screen(map, orientation, moved), orientation});
                    ctx.request_repaint();
                }
                if (h.drag_stopped()) {
                    const auto* held = ctx.get_temp<RegionDrag>(drag_key());
                    if (held && held->index == i) action = Resize{i, held->rect};
                    ctx.remove_temp(drag_key());
                }
            }
        }

        // e. The remove cross.
        if (near_box(pointer, r, 3)) {
            const Pos2 c{r.max.x - 13, r.min.y + 13};
            const Rect button = Rect::from_center_size(c, {16, 16});
            const kit::Response x = ui.interact(button, kit::Id::of("region-x").with(i), kit::Sense::click_only().above());
            ctx.register_widget({x.id, kit::Role::Button, std::string(tr("Remove region")), std::nullopt, false, true,
                                 std::nullopt, button});
            widgets::register_widget(ctx, fmt::format("regionRemove:{}", i), button);
            painter.rect_filled(button, 2, black(x.hovered() ? 235 : 190));
            painter.rect_stroke(button, 2, {1, Color32::from_rgba_unmultiplied(120, 120, 120, 120)});
            const kit::Stroke cross{1.4f, x.hovered() ? WHITE : Color32{210, 210, 210, 255}};
            painter.line_segment(c + Vec2{-3.5f, -3.5f}, c + Vec2{3.5f, 3.5f}, cross);
            painter.line_segment(c + Vec2{-3.5f, 3.5f}, c + Vec2{3.5f, -3.5f}, cross);
            ui.on_hover_text(x, tr("Remove this face box (undo with Edit ▸ Undo)"));
            if (x.clicked()) action = Remove{i};
        }

        // f–g. The label.
        const faces::Hint* hint = nullptr;
        if (hints)
            if (const auto it = hints->find(i); it != hints->end()) hint = &it->second;
        const auto label = region_label(region, hint, any_drag);
        if (!label) continue;
        const kit::Galley text = kit::Galley::layout(label->text, {.size = 13});
        const auto [box, above] = label_box(r, text.size(), clip);
        const bool editing = editor && editor->index == i;
        if (label->hover_only && !editing && !near_box(pointer, r, 3) && !near_box(pointer, r.union_with(box), 3)) continue;
        const Color32 fill = label_fill(label->alpha);
        painter.rect_filled(box, 3, fill);
        painter.rect_stroke(box, 3, {1, black(160)});
        painter.galley(box.min + Vec2{14, 7}, text, label->colour);
        if (box.width() >= 18) {
            const float x = std::clamp(r.center().x, box.min.x + 9, box.max.x - 9);
            const float base = above ? box.max.y - 1 : box.min.y + 1;
            const Pos2 tip{x, above ? r.min.y - 1 : r.max.y + 1};
            const std::array<Pos2, 3> pointer_shape{Pos2{x - 5, base}, Pos2{x + 5, base}, tip};
            painter.convex_polygon(pointer_shape, fill);
        }

        // h. A face's label opens its name field.
        if (region.kind.tag() == meta::RegionKind::Tag::Face && !any_drag) {
            const kit::Response l = ui.interact(box, kit::Id::of("region-label").with(i), kit::Sense::click_only().above());
            const std::string hover(tr("Click to name this face"));
            ctx.register_widget({l.id, kit::Role::Button, hover, std::nullopt, false, true, std::nullopt, box});
            widgets::register_widget(ctx, fmt::format("regionLabel:{}", i), box);
            ui.on_hover_text(l, hover);
            if (l.clicked()) {
                std::string prefill = region.name ? *region.name : hint && hint->suggestion ? hint->suggestion->name : "";
                editor = state::FaceEditor{std::move(prefill), photo.id.value, i, true};
            }
        }

        // i. The name field of this region.
        if (editor && editor->index == i) {
            const std::span<const faces::Candidate> candidates =
                hint ? std::span<const faces::Candidate>(hint->candidates) : std::span<const faces::Candidate>();
            const std::span<const std::string> known = names ? std::span<const std::string>(*names) : std::span<const std::string>();
            const auto outcome = faces::name_editor(ctx, *editor, candidates, known, setup, {box.min.x, box.max.y + 8});
            if (const auto* commit = std::get_if<faces::editor::Commit>(&outcome)) {
                action = Name{i, commit->name};
            } else if (std::holds_alternative<faces::editor::Cancel>(outcome)) {
                editor.reset();
            } else if (std::holds_alternative<faces::editor::SetUp>(outcome)) {
                action = SetUpStep{};
            }
        }
    }

    // 4–5. One action a frame, for the active photo.
    const std::uint64_t id = photo.id.value;
    if (const auto* resize = std::get_if<Resize>(&action)) {
        const geom::Rect& q = resize->rect;
        app.run_for_user("photo.setRegion", {{"id", id},
                                                {"index", resize->index},
                                                {"rect", {{"x0", q.x0}, {"y0", q.y0}, {"x1", q.x1}, {"y1", q.y1}}}});
    } else if (const auto* name = std::get_if<Name>(&action)) {
        app.run_for_user("faces.setName", {{"id", id}, {"index", name->index}, {"name", name->name}});
        app.state.runtime.library.face_editor.reset();
        faces::take_step(app, ctx, setup);
    } else if (std::holds_alternative<SetUpStep>(action)) {
        app.state.runtime.library.face_editor.reset();
        faces::take_step(app, ctx, setup);
    } else if (const auto* remove = std::get_if<Remove>(&action)) {
        app.run_for_user("photo.removeRegion", {{"id", id}, {"index", remove->index}});
    }
}

}  // namespace zorva::ui::panels::detail
