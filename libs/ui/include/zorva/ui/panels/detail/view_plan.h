#pragma once
// Where the loupe puts the active photo this frame, worked out before anything is drawn or
// asked for: the canvas and panes, the output size and the aspects, the rectangle the zoom and
// pan ask for and the one drawn while the glide runs. Plain values, so the requests, the
// drawing and the pointer read the same rectangles.

#include <optional>

#include "zorva/ui/panels/detail/geometry.h"

namespace zorva::ui::state {
struct UiState;
}

namespace zorva::ui::panels::detail {

// The canvas of this frame, and whether the crop tool has it.
struct LoupeLayout {
    CanvasLayout lay;
    bool crop_mode = false;
};
LoupeLayout loupe_layout(Rect area, const state::UiState& state);

struct LoupePlan {
    CanvasLayout lay;
    bool crop_mode = false;
    OutputSize out;
    double aspect = 1;        // the frame's
    double shown_aspect = 1;  // the one drawn (a stale texture's when it differs)
    float ppp = 1;
    Rect pane;                // the main (after) pane
    Vec2 first_shift;         // from the main pane to the first
    Rect target;              // where the zoom and pan put the image
    Rect drawn;               // where it is drawn this frame

    bool two() const { return lay.two_panes(); }
    Rect canvas() const { return lay.canvas; }
    Rect first_pane() const { return lay.panes.front(); }
    Rect first_drawn() const { return two() ? Rect{drawn.min + first_shift, drawn.max + first_shift} : drawn; }
    Rect first_target() const { return two() ? Rect{target.min + first_shift, target.max + first_shift} : target; }
};

// The plan of a photo whose frame renders at `out`, the shown texture's aspect (none before
// the first render) and pixels per point; `drawn` starts at the target.
LoupePlan loupe_plan(const LoupeLayout& layout, const state::UiState& state, OutputSize out,
                     std::optional<double> texture_aspect, float ppp);
// The target again after a gesture changed the zoom or pan, drawn there at once.
void refit(LoupePlan& plan, const state::UiState& state);

}  // namespace zorva::ui::panels::detail
