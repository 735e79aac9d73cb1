#pragma once
// The loupe's render requests, once per frame before anything is painted: the main render at
// the size the plan asks for, the quick first picture while it is missing, the before and
// hover renders, neighbour prefetches and zoomed-region renders; the plan held while the user
// zooms; and when the "Rendering…" pill is due. The loupe only requests and releases: the
// render bridge owns slots, textures and queued jobs.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/pipeline/visualize.h"
#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/view_plan.h"
#include "zorva/ui/render/region.h"
#include "zorva/ui/render/slot.h"

namespace zorva::ui::render {
class Renderer;
struct Tex;
}
namespace zorva::ui::state {
struct UiState;
}

namespace zorva::ui::panels::detail {

// What the frame knows when it asks: the active photo, its sizes and the rectangles.
struct FrameRequest {
    catalog::model::PhotoId photo;
    OutputSize output;
    double aspect = 1;          // the frame's
    double display_aspect = 1;  // the one drawn (a stale texture's when it differs)
    Rect canvas;
    std::vector<Rect> panes;  // the last is the main pane
    Rect drawn, target;       // the main image: animated and where the glide ends
    Rect first_drawn, first_target;  // the first pane's (the main's with one pane)
    float ppp = 1;
    bool crop_mode = false;
    bool navigated = false;
    bool backslash = false;  // held down
    double now = 0;          // GUI seconds
    double frame_seconds = 1.0 / 60;  // the last frame's duration
};

// A frame's request from its plan: the sizes and rectangles; the pointer and clock fields as
// they are by default.
FrameRequest frame_request(const LoupePlan& plan, catalog::model::PhotoId photo);

// One region view of this frame: built, requested and drawn in the same frame.
struct WindowView {
    render::Slot slot = render::Slot::region();
    Rect drawn, target, clip;
    bool before = false;
};

struct Requested {
    std::optional<std::string> hover_label;  // a hover job was asked for
    std::vector<std::pair<WindowView, region::RegionView>> regions;
    bool dragging = false;  // a slider drag runs
    region::Plan plan;
};

// The visualization drawn into the main render, by the open right panel and its switches.
pipeline::visualize::Overlay overlay_of(const state::UiState& state, const develop::settings::DevelopSettings& settings,
                                        std::optional<std::uint32_t> selected_mask);
bool allows_regions(const pipeline::visualize::Overlay& overlay);

// The before view shows in a one-pane mode: "original", or Backslash held.
bool before_view(state::BeforeAfter mode, bool backslash);

// What the region planner reads of a frame: the source, displayed and canvas sides in
// physical pixels, the display's largest texture, the drag's render scale.
region::PlanInputs plan_inputs(const FrameRequest& frame, std::optional<float> drag_scale, std::uint64_t max_texture,
                               bool region_allowed);

// Sends this frame's requests to the render bridge and keeps the loupe's request state.
Requested request_renders(const LoupeScope& scope, const FrameRequest& frame);

// After drawing: whether the same jobs have been pending for more than half a second (kept in
// the toolkit's memory "loupe-rendering"). `source` is the label of the picture drawn.
bool rendering_due(const LoupeScope& scope, const Requested& requested, std::string_view source, state::BeforeAfter mode,
                   bool backslash, double now);

// The region textures that show: each pair's texture in `renderer` where its window lies on the
// drawn image, by the windows the loupe's region textures show (`shown`, by before and job key).
struct RegionDraw {
    WindowView view;
    Rect rect;
    const render::Tex* tex = nullptr;
};
std::vector<RegionDraw> region_draws(const render::Renderer& renderer,
                                     const std::map<std::pair<bool, std::uint64_t>, region::RegionView>& shown,
                                     const Requested& requested, catalog::model::PhotoId active);

// The size of a render with a long side `side` at an aspect, each side at least 8.
std::pair<std::uint64_t, std::uint64_t> sized(double side, double aspect);

}  // namespace zorva::ui::panels::detail
