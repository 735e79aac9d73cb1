#pragma once
// The loupe frame's steps after its plan, in the order a frame runs them: the areas that take
// the pointer first (view_pointer.cpp), the picture and what lies over it (view_draw.cpp), and
// the answers to the pointer (view_pointer.cpp). Each reads the plan; none works it out again.

#include <optional>
#include <string>
#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/requests.h"
#include "zorva/ui/panels/detail/view_plan.h"

namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::pipeline::geometry {
struct Frame;
}
namespace zorva::ui::panels::grid {
struct MenuScope;
}
namespace zorva::ui::kit {
class Painter;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::detail {

// The filter pill's text and place, when a filter is set.
struct FilterPill {
    std::string text;
    Rect rect;
};

// The areas over the canvas that answer the pointer, taken before anything is drawn, and
// whether a wheel, pinch or trackpad gesture moved the image this frame.
struct LoupeInput {
    std::optional<FilterPill> pill;
    std::optional<kit::Response> pill_response;
    std::optional<Navigator> nav;
    std::optional<kit::Response> nav_response;
    kit::Response canvas;
    bool navigated = false;
};
// Takes them in that order (the pill's and navigator's presses come first) and refits the
// plan after a gesture.
LoupeInput take_pointer(const ViewScope& scope, kit::Ui& ui, LoupePlan& plan);

// What the picture step drew: the label of its source ("render", "thumb", ...) and whether
// the one-pane before view shows.
struct PictureShown {
    std::string_view source = "none";
    bool before_on = false;
};
// The soft proof's paper, the picture by before/after mode, the split, the zoomed regions and
// the clipping warning.
PictureShown draw_picture(const LoupeScope& scope, kit::Painter& painter, const LoupePlan& plan, const Requested& requested,
                          catalog::model::PhotoId photo, bool backslash);
// What lies over the picture: the layout image, the information overlay and the filter pill.
void draw_marks(const LoupeScope& scope, kit::Ui& ui, kit::Painter& painter, const LoupePlan& plan, const LoupeInput& input,
                const catalog::model::Photo& photo);
// Then the face boxes, the focus point and a geometry drag's guide grid.
void draw_overlays(const LoupeScope& scope, kit::Ui& ui, kit::Painter& painter, const LoupePlan& plan, const CanvasMap& map,
                   const catalog::model::Photo& photo);
// The navigator's picture and viewport; its background, for the pills to keep clear of.
std::optional<Rect> draw_navigator(const ViewScope& scope, kit::Ui& ui, kit::Painter& painter, const LoupeInput& input,
                                   catalog::model::PhotoId photo);
// The render-state pills and the preview-only notice.
void draw_notices(const LoupeScope& scope, kit::Ui& ui, kit::Painter& painter, const LoupePlan& plan, const Requested& requested,
                  const PictureShown& shown, std::optional<Rect> avoid, const catalog::model::Photo& photo,
                  bool backslash);

// The filter pill's hover text, and a click on it clears the filters.
void answer_filter_pill(const ViewScope& scope, kit::Ui& ui, const LoupeInput& input);
// The pointer's shape, the open tool or else click zoom and drag pan.
void answer_canvas(const LoupeScope& scope, kit::Ui& ui, const LoupePlan& plan, const LoupeInput& input,
                   const pipeline::geometry::Frame& frame, const CanvasMap& map, const catalog::model::Photo& photo,
                   catalog::model::PhotoId id);
// A click or drag on the navigator pans to its place.
void answer_navigator(const ViewScope& scope, kit::Ui& ui, const LoupeInput& input);
// The canvas's context menu: the zoom commands, then the photo's own menu.
void canvas_menu(const grid::MenuScope& scope, kit::Ui& ui, const kit::Response& canvas, catalog::model::PhotoId photo);

}  // namespace zorva::ui::panels::detail
