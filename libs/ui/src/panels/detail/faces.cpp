// The regions of the photo's metadata as boxes on the loupe: outline, resize handles, the
// remove cross, the name label with its pointer, the suggested name and the name field.

#include <algorithm>
#include <cmath>
#include <span>
#include <tuple>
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

// What the frame reads for every box: the drag, the pointer, the name field and its names.
struct BoxesFrame {
    const CanvasMap& map;
    geom::Orientation orientation = geom::Orientation::Normal;
    std::optional<RegionDrag> drag;
    std::optional<Pos2> pointer;
    Rect clip;
    faces::SharedHints hints;
    std::shared_ptr<const std::vector<std::string>> names;
    faces::Setup setup = faces::Setup::Ready;
};

// Where one box and its parts lie this frame, and which of them show.
struct BoxPlan {
    std::size_t index = 0;
    Rect rect;
    bool handles = false;  // the box is resized, or the pointer is near it while none is
    bool cross = false;
    const faces::Hint* hint = nullptr;
    std::optional<RegionLabel> label;
    std::optional<kit::Galley> label_text;
    Rect label_rect;
    bool label_above = false;
    bool label_shown = false;
};

BoxPlan plan_box(const BoxesFrame& f, const meta::Region& region, std::size_t i, bool editing) {
    BoxPlan p{.index = i};
    const bool dragged = f.drag && f.drag->index == i;
    p.rect = region_on_screen(f.map, dragged ? f.drag->orientation : f.orientation, dragged ? f.drag->rect : region.rect);
    p.handles = dragged || (!f.drag && near_box(f.pointer, p.rect, 8));
    p.cross = near_box(f.pointer, p.rect, 3);
    if (f.hints)
        if (const auto it = f.hints->find(i); it != f.hints->end()) p.hint = &it->second;
    p.label = region_label(region, p.hint, f.drag.has_value());
    if (!p.label) return p;
    p.label_text = kit::Galley::layout(p.label->text, {.size = 13});
    std::tie(p.label_rect, p.label_above) = label_box(p.rect, p.label_text->size(), f.clip);
    p.label_shown = !p.label->hover_only || editing || p.cross || near_box(f.pointer, p.rect.union_with(p.label_rect), 3);
    return p;
}

// The eight handles: drawn, their pointer shapes, and the resize they drag.
void box_handles(kit::Ui& ui, kit::Painter& painter, const BoxesFrame& f, const BoxPlan& p, Action& action) {
    kit::Context& ctx = ui.ctx();
    const Rect r = p.rect;
    for (std::uint8_t n = 0; n < 8; ++n) {
        const Pos2 at = r.min + Vec2{r.width() * HANDLE_AT[n][0], r.height() * HANDLE_AT[n][1]};
        const Rect square = Rect::from_center_size(at, {14, 14});
        const kit::Response h = ui.interact(square, kit::Id::of("region-handle").with(p.index).with(n),
                                            kit::Sense::drag_only().above());
        ctx.register_widget({h.id, kit::Role::Button, std::string(tr("Resize region")), std::nullopt, false, true,
                             std::nullopt, square});
        const bool hot = h.hovered() || h.dragged();
        painter.rect_filled(Rect::from_center_size(at, {7, 7}), 0, hot ? HANDLE_HOT : WHITE);
        painter.rect_stroke(Rect::from_center_size(at, {7, 7}), 0, {1, black(220)});
        if (hot) ctx.set_cursor(HANDLE_CURSOR[n]);
        if ((h.drag_started() || h.dragged()) && f.pointer) {
            const Rect moved = resized_region(r, n, *f.pointer);
            ctx.insert_temp(drag_key(), RegionDrag{p.index, region_from_screen(f.map, f.orientation, moved), f.orientation});
            ctx.request_repaint();
        }
        if (h.drag_stopped()) {
            const auto* held = ctx.get_temp<RegionDrag>(drag_key());
            if (held && held->index == p.index) action = Resize{p.index, held->rect};
            ctx.remove_temp(drag_key());
        }
    }
}

// The remove cross in the box's top-right corner.
void box_cross(kit::Ui& ui, kit::Painter& painter, const BoxPlan& p, Action& action) {
    kit::Context& ctx = ui.ctx();
    const Pos2 c{p.rect.max.x - 13, p.rect.min.y + 13};
    const Rect button = Rect::from_center_size(c, {16, 16});
    const kit::Response x = ui.interact(button, kit::Id::of("region-x").with(p.index), kit::Sense::click_only().above());
    ctx.register_widget({x.id, kit::Role::Button, std::string(tr("Remove region")), std::nullopt, false, true,
                         std::nullopt, button});
    widgets::register_widget(ctx, fmt::format("regionRemove:{}", p.index), button);
    painter.rect_filled(button, 2, black(x.hovered() ? 235 : 190));
    painter.rect_stroke(button, 2, {1, Color32::from_rgba_unmultiplied(120, 120, 120, 120)});
    const kit::Stroke cross{1.4f, x.hovered() ? WHITE : Color32{210, 210, 210, 255}};
    painter.line_segment(c + Vec2{-3.5f, -3.5f}, c + Vec2{3.5f, 3.5f}, cross);
    painter.line_segment(c + Vec2{-3.5f, 3.5f}, c + Vec2{3.5f, -3.5f}, cross);
    ui.on_hover_text(x, tr("Remove this face box (undo with Edit ▸ Undo)"));
    if (x.clicked()) action = Remove{p.index};
}

// The label with its pointer towards the box.
void draw_box_label(kit::Painter& painter, const BoxPlan& p) {
    const Rect box = p.label_rect;
    const Color32 fill = label_fill(p.label->alpha);
    painter.rect_filled(box, 3, fill);
    painter.rect_stroke(box, 3, {1, black(160)});
    painter.galley(box.min + Vec2{14, 7}, *p.label_text, p.label->colour);
    if (box.width() < 18) return;
    const float x = std::clamp(p.rect.center().x, box.min.x + 9, box.max.x - 9);
    const float base = p.label_above ? box.max.y - 1 : box.min.y + 1;
    const Pos2 tip{x, p.label_above ? p.rect.min.y - 1 : p.rect.max.y + 1};
    const std::array<Pos2, 3> pointer_shape{Pos2{x - 5, base}, Pos2{x + 5, base}, tip};
    painter.convex_polygon(pointer_shape, fill);
}

// A face's label opens its name field, filled with its name or suggestion.
void label_opens_field(const FaceBoxTools& tools, kit::Ui& ui, const BoxPlan& p, const meta::Region& region,
                       const catalog::model::Photo& photo) {
    kit::Context& ctx = ui.ctx();
    const Rect box = p.label_rect;
    const kit::Response l = ui.interact(box, kit::Id::of("region-label").with(p.index), kit::Sense::click_only().above());
    const std::string hover(tr("Click to name this face"));
    ctx.register_widget({l.id, kit::Role::Button, hover, std::nullopt, false, true, std::nullopt, box});
    widgets::register_widget(ctx, fmt::format("regionLabel:{}", p.index), box);
    ui.on_hover_text(l, hover);
    if (!l.clicked()) return;
    std::string prefill = region.name ? *region.name : p.hint && p.hint->suggestion ? p.hint->suggestion->name : "";
    tools.editor = state::FaceEditor{std::move(prefill), photo.id.value, p.index, true};
}

// The name field under the label: a name, a cancel or the set-up's next step.
void name_field(const FaceBoxTools& tools, kit::Context& ctx, const BoxesFrame& f, const BoxPlan& p, Action& action) {
    auto& editor = tools.editor;
    const auto* hint = p.hint;
    const std::span<const faces::Candidate> candidates =
        hint ? std::span<const faces::Candidate>(hint->candidates) : std::span<const faces::Candidate>();
    const std::span<const std::string> known = f.names ? std::span<const std::string>(*f.names) : std::span<const std::string>();
    const auto outcome = faces::name_editor(ctx, *editor, candidates, known, f.setup, {p.label_rect.min.x, p.label_rect.max.y + 8});
    if (const auto* commit = std::get_if<faces::editor::Commit>(&outcome)) {
        action = Name{p.index, commit->name};
    } else if (std::holds_alternative<faces::editor::Cancel>(outcome)) {
        editor.reset();
    } else if (std::holds_alternative<faces::editor::SetUp>(outcome)) {
        action = SetUpStep{};
    }
}

// One region: its box, handles, cross, label and name field, in that order.
void one_box(const FaceBoxTools& tools, kit::Ui& ui, kit::Painter& painter, const BoxesFrame& f, const meta::Region& region,
             std::size_t i, const catalog::model::Photo& photo, Action& action) {
    const auto& editor = tools.editor;
    const BoxPlan p = plan_box(f, region, i, editor && editor->index == i);
    painter.rect_stroke(p.rect.expand(1), 0, {1, black(190)});
    painter.rect_stroke(p.rect, 0, {1, WHITE});
    if (p.handles) box_handles(ui, painter, f, p, action);
    if (p.cross) box_cross(ui, painter, p, action);
    if (!p.label || !p.label_shown) return;
    draw_box_label(painter, p);
    if (region.kind.tag() == meta::RegionKind::Tag::Face && !f.drag) label_opens_field(tools, ui, p, region, photo);
    if (editor && editor->index == i) name_field(tools, ui.ctx(), f, p, action);
}

// One action a frame, for the active photo.
void run_action(const FaceBoxTools& tools, kit::Context& ctx, const Action& action, const catalog::model::Photo& photo,
                faces::Setup setup) {
    const std::uint64_t id = photo.id.value;
    if (const auto* resize = std::get_if<Resize>(&action)) {
        const geom::Rect& q = resize->rect;
        tools.run("photo.setRegion", {{"id", id},
                                      {"index", resize->index},
                                      {"rect", {{"x0", q.x0}, {"y0", q.y0}, {"x1", q.x1}, {"y1", q.y1}}}});
    } else if (const auto* name = std::get_if<Name>(&action)) {
        tools.run("faces.setName", {{"id", id}, {"index", name->index}, {"name", name->name}});
        tools.editor.reset();
        tools.take_step(ctx, setup);
    } else if (std::holds_alternative<SetUpStep>(action)) {
        tools.editor.reset();
        tools.take_step(ctx, setup);
    } else if (const auto* remove = std::get_if<Remove>(&action)) {
        tools.run("photo.removeRegion", {{"id", id}, {"index", remove->index}});
    }
}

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

FaceBoxTools face_box_tools(ZorvaApp& app, catalog::model::PhotoId photo) {
    return {app.state().runtime.library.face_editor,
            [&app, photo] { return faces::hints_for(app, photo); },
            [&app] { return app.caches().person_names(app.session().library.catalog); },
            [&app](kit::Context& ctx) { return faces::setup(app, ctx); },
            [&app](kit::Context& ctx, faces::Setup state) { faces::take_step(app, ctx, state); },
            [&app](std::string_view id, json params) { (void)app.run_for_user(id, std::move(params)); }};
}

void face_boxes(const FaceBoxTools& tools, kit::Ui& ui, kit::Painter& painter, const CanvasMap& map,
                const catalog::model::Photo& photo) {
    kit::Context& ctx = ui.ctx();
    auto& editor = tools.editor;
    const auto& regions = photo.meta.regions;
    // The field belongs to one photo and one of its regions.
    if (editor && (editor->photo != photo.id.value || editor->index >= regions.size())) editor.reset();
    BoxesFrame f{.map = map, .orientation = photo.develop->orientation};
    f.hints = tools.hints();
    if (editor) {
        f.names = tools.names();
        f.setup = tools.setup(ctx);
    }
    if (const auto* held = ctx.get_temp<RegionDrag>(drag_key())) f.drag = *held;
    f.clip = painter.clip_rect();
    f.pointer = ctx.input().pointer();
    Action action;
    for (std::size_t i = 0; i < regions.size(); ++i) one_box(tools, ui, painter, f, regions[i], i, photo, action);
    run_action(tools, ctx, action, photo, f.setup);
}

}  // namespace zorva::ui::panels::detail
