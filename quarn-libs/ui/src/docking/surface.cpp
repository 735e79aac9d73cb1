/*
 * Takes a default dock style from the current ImGui colours, derives widget ids from paths in the
 * split tree and withdraws a drag in progress. The ids collected in OwnedIds let cancel_drag tell
 * this area's drags from others. The dock area's templates are instantiated here for string ids.
 */
#include "quarn/ui/docking/surface_workings.h"

#include <imgui.h>

namespace quarn::ui::docking::surface {

DockStyle DockStyle::from_ui(kit::Ui&) {
    DockStyle s;
    s.stroke = {1, kit::style_color(ImGuiCol_Border)};
    s.body_fill = kit::style_color(ImGuiCol_WindowBg);
    s.strip_fill = kit::style_color(ImGuiCol_TitleBg);
    s.active_tab_fill = kit::style_color(ImGuiCol_TabActive);
    s.accent_color = kit::style_color(ImGuiCol_NavHighlight);
    s.text_color = kit::style_color(ImGuiCol_Text);
    s.weak_text_color = kit::style_color(ImGuiCol_TextDisabled);
    return s;
}

// Gap, minimum panel size and stroke width may be 0; the header height and font size may not.
bool DockStyle::valid() const {
    const auto usable = [](float v) { return std::isfinite(v) && v >= 0 && v <= 4096; };
    return usable(header_height) && usable(split_gap) && usable(min_panel) && usable(stroke.width) && usable(font.size) &&
           header_height > 0 && font.size > 0;
}

// The limit is tested before the insert, so an id past MAX_OWNED enters neither the set nor the
// list, and the two keep the same members.
void OwnedIds::add(kit::Id id) {
    if (ids_.size() >= MAX_OWNED || !set_.insert(id).second) return;
    ids_.push_back(id);
}

kit::Id with_path(kit::Id id, const std::vector<bool>& path) {
    // The length first: paths of different lengths never share a prefix's id.
    id = id.with(static_cast<std::uint64_t>(path.size()));
    // A false step adds 1 and a true step 2: the path false, true extends the id with 2 (its
    // length), 1, 2.
    for (const bool second : path) id = id.with(std::uint64_t{second ? 2u : 1u});
    return id;
}

void cancel_drag(kit::Context& ctx, kit::Id area) {
    const ChromeIds ids{area};
    ctx.remove_temp(ids.drag());
    ctx.remove_temp(ids.group_drag());
    if (const OwnedIds* owned = ctx.get_temp<OwnedIds>(ids.owned())) {
        // A drag of a widget outside this area goes on. The owned ids are removed only after this
        // test, which needs them.
        const kit::Id dragged = ctx.dragged();
        if (!dragged.is_none() && owned->contains(dragged)) ctx.stop_drag();
    }
    ctx.remove_temp(ids.owned());
}

template DockOutput<std::string> DockArea::show_customized<std::string>(
    kit::Ui&, const model::Layout<std::string>&, const DockStyle&, const TitleFn<std::string>&,
    const model::PermissionFn<std::string>&, const LimitsFn<std::string>&, DockContent<std::string>&) const;
template bool DockArea::chrome_has_focus<std::string>(kit::Context&, const model::Layout<std::string>&) const;

}  // namespace quarn::ui::docking::surface
