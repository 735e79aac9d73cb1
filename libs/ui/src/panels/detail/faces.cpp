// The regions of the photo's metadata as boxes on the loupe, one box after another: planned,
// its parts taken by the pointer, drawn, then answered; one command a frame.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/detail/face_steps.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::detail {

namespace {

using namespace face_box;
using nlohmann::json;

// One region: planned, its parts taken by the pointer, drawn, then answered; the name field
// (a widget of its own) last.
void one_box(const FaceBoxTools& tools, kit::Ui& ui, kit::Painter& painter, const BoxesFrame& f, const meta::Region& region,
             std::size_t i, const catalog::model::Photo& photo, Action& action) {
    const BoxPlan p = plan_box(f, region, i, tools.editor && tools.editor->index == i);
    const BoxInput in = take_box_pointer(ui, p);
    draw_box(painter, p, in);
    answer_handles(ui.ctx(), f, p, in, action);
    answer_cross(ui, p, in, action);
    if (!p.label || !p.label_shown) return;
    if (in.label) label_opens_field(tools, ui, p, *in.label, region, photo);
    // A click on the label opened the field this frame: it shows at once.
    if (tools.editor && tools.editor->index == i) name_field(tools, ui.ctx(), f, p, action);
}

}  // namespace

FaceBoxTools face_box_tools(const LoupeScope& scope, catalog::model::PhotoId photo) {
    // The tools outlive the call: they hold the scope's references, not the scope.
    return {scope.state.runtime.library.face_editor,
            [scope, photo] { return faces::hints_for(scope, scope.faces, photo); },
            [scope] { return scope.caches.person_names(scope.session.library.catalog); },
            [scope](kit::Context& ctx) { return faces::setup(scope, scope.faces, ctx); },
            [scope](kit::Context& ctx, faces::Setup state) { faces::take_step(scope, scope.faces, ctx, state); },
            [scope](std::string_view id, json params) { (void)scope.commands.run_for_user(id, std::move(params)); }};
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
