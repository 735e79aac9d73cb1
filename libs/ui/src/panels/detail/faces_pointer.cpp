// A face box's parts taken by the pointer and answered: resize drags, the remove cross, the
// label that opens the name field, the field itself, and the one command a frame they ask for.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/detail/face_steps.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail::face_box {

using i18n::tr;

// A part that the plan doesn't show stays empty in the result, and the drawing and the answers
// skip it on that account.
BoxInput take_box_pointer(kit::Ui& ui, const BoxPlan& p) {
    kit::Context& ctx = ui.ctx();
    BoxInput in;
    for (std::uint8_t n = 0; n < 8 && p.handles; ++n) {
        const Rect square = Rect::from_center_size(p.handle_at[n], {14, 14});
        // The id is made of the region's index and the handle's number, so a handle keeps it from
        // frame to frame while a drag goes on.
        in.handles[n] = ui.interact(square, kit::Id::of("region-handle").with(p.index).with(n), kit::Sense::drag_only().above());
        ctx.register_widget({in.handles[n]->id, kit::Role::Button, std::string(tr("Resize region")), std::nullopt, false, true,
                             std::nullopt, square});
    }
    if (p.cross) {
        in.cross = ui.interact(p.cross_button, kit::Id::of("region-x").with(p.index), kit::Sense::click_only().above());
        ctx.register_widget({in.cross->id, kit::Role::Button, std::string(tr("Remove region")), std::nullopt, false, true,
                             std::nullopt, p.cross_button});
        widgets::register_widget(ctx, fmt::format("regionRemove:{}", p.index), p.cross_button);
    }
    if (p.label_opens) {
        in.label = ui.interact(p.label_rect, kit::Id::of("region-label").with(p.index), kit::Sense::click_only().above());
        ctx.register_widget({in.label->id, kit::Role::Button, std::string(tr("Click to name this face")), std::nullopt, false,
                             true, std::nullopt, p.label_rect});
        widgets::register_widget(ctx, fmt::format("regionLabel:{}", p.index), p.label_rect);
    }
    return in;
}

void answer_handles(kit::Context& ctx, const BoxesFrame& f, const BoxPlan& p, const BoxInput& in, Action& action) {
    for (std::uint8_t n = 0; n < 8; ++n) {
        if (!in.handles[n]) continue;
        const kit::Response& h = *in.handles[n];
        if (h.hovered() || h.dragged()) ctx.set_cursor(HANDLE_CURSOR[n]);
        if ((h.drag_started() || h.dragged()) && f.pointer) {
            // The plan's rectangle is already the held one once a drag runs, so each frame moves
            // the edge on from the last.
            const Rect moved = resized_region(p.rect, n, *f.pointer);
            ctx.insert_temp(drag_key(), RegionDrag{p.index, region_from_screen(f.map, f.orientation, moved), f.orientation});
            // This frame's box was planned and drawn before the drag changed, so the new rectangle
            // needs another frame to show.
            ctx.request_repaint();
        }
        if (h.drag_stopped()) {
            // Until the release the new rectangle lives only in the context's temporary store, so
            // a whole drag asks for one command. It is copied into the action before the entry is
            // removed, as the pointer refers to that entry.
            const auto* held = ctx.get_temp<RegionDrag>(drag_key());
            if (held && held->index == p.index) action = Resize{p.index, held->rect};
            ctx.remove_temp(drag_key());
        }
    }
}

void answer_cross(kit::Ui& ui, const BoxPlan& p, const BoxInput& in, Action& action) {
    if (!in.cross) return;
    ui.on_hover_text(*in.cross, tr("Remove this face box (undo with Edit ▸ Undo)"));
    // The action is one slot shared by the boxes: a later answer in the frame replaces an earlier
    // one.
    if (in.cross->clicked()) action = Remove{p.index};
}

void label_opens_field(const FaceBoxTools& tools, kit::Ui& ui, const BoxPlan& p, const kit::Response& label,
                       const meta::Region& region, const catalog::model::Photo& photo) {
    ui.on_hover_text(label, tr("Click to name this face"));
    if (!label.clicked()) return;
    // The stored name comes first, then the suggestion without the label's question mark, else an
    // empty field.
    std::string prefill = region.name ? *region.name : p.hint && p.hint->suggestion ? p.hint->suggestion->name : "";
    tools.editor = state::FaceEditor{std::move(prefill), photo.id.value, p.index, true};
}

// The caller must have checked that the editor is open for this box, since it is dereferenced here
// unchecked.
void name_field(const FaceBoxTools& tools, kit::Context& ctx, const BoxesFrame& f, const BoxPlan& p, Action& action) {
    auto& editor = tools.editor;
    const auto* hint = p.hint;
    const std::span<const faces::Candidate> candidates =
        hint ? std::span<const faces::Candidate>(hint->candidates) : std::span<const faces::Candidate>();
    // The names are read at the frame's start and only if the field was open by then, so on the
    // frame of the opening click this list is empty.
    const std::span<const std::string> known = f.names ? std::span<const std::string>(*f.names) : std::span<const std::string>();
    const auto outcome = faces::name_editor(ctx, *editor, candidates, known, f.setup, {p.label_rect.min.x, p.label_rect.max.y + 8});
    // A commit leaves the editor open for run_action to close, while a cancel closes it here and
    // asks for no command.
    if (const auto* commit = std::get_if<faces::editor::Commit>(&outcome)) {
        action = Name{p.index, commit->name};
    } else if (std::holds_alternative<faces::editor::Cancel>(outcome)) {
        editor.reset();
    } else if (std::holds_alternative<faces::editor::SetUp>(outcome)) {
        action = SetUpStep{};
    }
}

// Called once the loop over the boxes is done, so no command runs while regions are still being
// walked by index. An empty action matches no branch and does nothing.
void run_action(const FaceBoxTools& tools, kit::Context& ctx, const Action& action, const catalog::model::Photo& photo,
                faces::Setup setup) {
    const std::uint64_t id = photo.id.value;
    if (const auto* resize = std::get_if<Resize>(&action)) {
        // The rectangle goes out in the stored orientation, as fractions from 0 to 1.
        const geom::Rect& q = resize->rect;
        tools.run("photo.setRegion", {{"id", id},
                                      {"index", resize->index},
                                      {"rect", {{"x0", q.x0}, {"y0", q.y0}, {"x1", q.x1}, {"y1", q.y1}}}});
    } else if (const auto* name = std::get_if<Name>(&action)) {
        tools.run("faces.setName", {{"id", id}, {"index", name->index}, {"name", name->name}});
        tools.editor.reset();
        // The set-up state is the one read at the frame's start, before the name was sent.
        tools.take_step(ctx, setup);
    } else if (std::holds_alternative<SetUpStep>(action)) {
        tools.editor.reset();
        tools.take_step(ctx, setup);
    } else if (const auto* remove = std::get_if<Remove>(&action)) {
        tools.run("photo.removeRegion", {{"id", id}, {"index", remove->index}});
    }
}

}  // namespace zorva::ui::panels::detail::face_box
