#pragma once
// Where the crop tool's frame lies on screen, worked out before it is drawn: the turned crop's
// corners, its handles and guide lines, and what a point on screen lands on. Plain values,
// so drawing, the pointer's shape and the drags read one answer.

#include <cstdint>
#include <optional>
#include <vector>

#include "zorva/geom/crop.h"
#include "zorva/ui/panels/detail/crop.h"
#include "zorva/ui/state/enums.h"

namespace zorva::ui::panels::detail {

struct CropPlan {
    CanvasMap map;
    CropQuad quad;                            // the crop's corners on screen
    std::array<Pos2, 9> handles;              // corners 0 … 3, edge midpoints 4 … 7, the box 8
    std::vector<std::vector<Pos2>> guides;    // the composition guides' lines on screen
    geom::crop::CropGeometry crop;            // normalised, turned by its angle in degrees
    double width = 1, height = 1;             // the photo's pixels
    bool flip_h = false, flip_v = false;
};

// The plan of a crop on the loupe's frame (built without the crop) under its canvas map.
CropPlan crop_plan(const CanvasMap& map, const pipeline::geometry::Frame& frame, const geom::crop::CropGeometry& crop,
                   state::CropOverlay guides, std::uint8_t guides_orientation);

// What a point on screen lands on: a handle within reach (0 … 7), and whether it lies inside
// `rect` read in the frame straightened by `angle` (the plan's own crop when left out).
struct CropHit {
    std::optional<std::uint8_t> handle;
    bool inside = false;
};
CropHit crop_hit(const CropPlan& plan, Pos2 p);
CropHit crop_hit(const CropPlan& plan, Pos2 p, const geom::Rect& rect, double angle);
// A point on screen in the straightened frame of a crop turned by `angle`.
geom::Point straightened(const CropPlan& plan, Pos2 p, double angle);

// The darkening around the crop, its outline, the guides and the handles; each handle is
// registered as "cropHandle:<i>".
void draw_crop(kit::Context& ctx, kit::Painter& painter, const CropPlan& plan);

}  // namespace zorva::ui::panels::detail
