/*
 * Works out where the loupe's picture sits for a frame: the layout is made first, the plan is
 * built from it, and refit runs again whenever zoom or pan changes.
 */
#include "zorva/ui/panels/detail/view_plan.h"

#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::detail {

LoupeLayout loupe_layout(Rect area, const state::UiState& st) {
    const bool crop_mode = st.right == state::RightPanel::Crop && !st.fullscreen;
    return {layout(area, st.filmstrip, st.fullscreen, crop_mode, st.before_after), crop_mode};
}

LoupePlan loupe_plan(const LoupeLayout& layout, const state::UiState& st, OutputSize out,
                     std::optional<double> texture_aspect, float ppp) {
    LoupePlan p;
    p.lay = layout.lay;
    p.crop_mode = layout.crop_mode;
    p.out = out;
    p.aspect = aspect_of(out);
    p.shown_aspect = display_aspect(out, texture_aspect, layout.crop_mode);
    p.ppp = ppp;
    p.pane = p.lay.panes.back();
    // Zero with one pane, where front and back are the same; panes must not be empty.
    p.first_shift = p.lay.panes.front().center() - p.pane.center();
    refit(p, st);
    return p;
}

void refit(LoupePlan& p, const state::UiState& st) {
    // Needs pane, out, shown_aspect and ppp already set.
    p.target = fit_rect(p.pane, st.zoom, p.out.width, p.shown_aspect, p.ppp, st.pan[0], st.pan[1]);
    p.drawn = p.target;
}

}  // namespace zorva::ui::panels::detail
